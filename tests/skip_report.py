#!/usr/bin/env python3
"""The last lines of ./x test: every test that was skipped, with the reason it gave, and every
part of the run that was left out. Reads the JUnit reports CTest wrote into REPORT_DIR
(one per leg: linux.xml, windows.xml, sanitizers-*.xml) and REPORT_DIR/left-out.txt.

    skip_report.py REPORT_DIR
"""
import pathlib
import re
import sys
import xml.etree.ElementTree as ElementTree

# A GoogleTest skip prints "file:line: Skipped", then the message, then "[  SKIPPED ] ...".
GTEST_SKIPPED = re.compile(r":\d+: Skipped$")
# The test scripts say "SKIP: why" (or "skipped: why") before they exit with 77.
SCRIPT_SKIPPED = re.compile(r"^(?:SKIP|skipped):\s*(.*)$", re.IGNORECASE)


def reason(output):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if GTEST_SKIPPED.search(line):
            message = []
            for following in lines[i + 1:]:
                if following.startswith("["):  # "[  SKIPPED ]" or the next test
                    break
                if following.strip():
                    message.append(following.strip())
            return " ".join(message) or "(no reason given)"
        found = SCRIPT_SKIPPED.match(line.strip())
        if found:
            return found.group(1) or "(no reason given)"
    remaining = [line.strip() for line in lines if line.strip()]
    return remaining[-1] if remaining else "(no reason given)"


def main():
    reports = pathlib.Path(sys.argv[1])
    ran = 0
    skipped = []
    for report in sorted(reports.glob("*.xml")):
        for case in ElementTree.parse(report).getroot().iter("testcase"):
            ran += 1
            if case.find("skipped") is None:
                continue
            output = case.findtext("system-out") or ""
            skipped.append(f"{report.stem}: {case.get('name')}: {reason(output)}")
    left_out_file = reports / "left-out.txt"
    left_out = left_out_file.read_text().splitlines() if left_out_file.exists() else []

    print()
    if skipped:
        print(f"test: skipped {len(skipped)} of {ran} tests:")
        for line in skipped:
            print(f"  {line}")
    else:
        print(f"test: none of the {ran} tests was skipped")
    for line in left_out:
        print(f"test: left out: {line}")


if __name__ == "__main__":
    main()
