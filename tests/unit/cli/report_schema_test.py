#!/usr/bin/env python3
"""The JSON records of kestrel-cli, read by a JSON reader that is not ours and checked
against the schema kept in the repository (docs/report-schema.json):

  report_schema_test.py RECORDS-PROGRAM SCHEMA README

- a record of every outcome the schema names, and texts of every awkward kind (a version with
  a CR and control bytes inside, quotes, backslashes, non-ASCII, bytes that are not UTF-8),
  each a valid record on one line that gives the text back exactly;
- the exit statuses: one per outcome, distinct, as the README's table says.
"""
import json
import re
import subprocess
import sys

import jsonschema

PROGRAM, SCHEMA, README = sys.argv[1:4]
schema = json.load(open(SCHEMA, encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


outcomes = schema["$defs"]["outcome"]["enum"]
listed = subprocess.run([PROGRAM, "--outcomes"], capture_output=True, text=True, check=True).stdout.split("\n")
statuses = dict(line.split(" ") for line in listed if line)
check(sorted(statuses) == sorted(outcomes), f"the program's outcomes {sorted(statuses)} are not the schema's {sorted(outcomes)}")

# (outcome, version bytes or None, message bytes, resends, vid:pid, the version as read back,
#  device after or "-")
VERSION_WITH_CONTROLS = b"ZR3 Current Infomation \r\n OS Version : 1.0\x1b[2J\x00\x07\x7f"
CASES = [
    ("completed", b"1.00", b"Update completed.", "0", "1a86:55d4", "1.00", "/dev/ttyACM1"),
    ("failed", b"1.00", b"Updating failed.", "5", "-", "1.00", "-"),
    ("cancelled", b"1.00", b"", "-", "-", "1.00", "-"),
    ("declined", b"1.00", b"", "-", "-", "1.00", "-"),
    ("no-scanner", None, b"Device not exist or device power off.\n Please check cable connect, device!", "-", "-", None, "-"),
    ("left-writing", b"1.00", b"", "0", "-", "1.00", "-"),
    ("up-to-date", b"2.00", b"already runs the wanted version: left alone", "-", "1a86:55d4", "2.00", "-"),
    ("completed", VERSION_WITH_CONTROLS, b"", "-", "-", VERSION_WITH_CONTROLS.decode(), "-"),
    ("completed", 'Ver "2" \\ é \u2028 \u0085'.encode(), b"", "-", "-", 'Ver "2" \\ é \u2028 \u0085', "-"),
    ("completed", b"1.0\xff\xc3(\xed\xa0\x80", b"", "-", "-", "1.0\ufffd\ufffd(\ufffd\ufffd\ufffd", "-"),
    # USB ids of a form no record carries (from a broken device) leave "usb" null
    ("completed", b"1.00", b"", "-", "1A86:55d4x", "1.00", "-"),
]
cases_in = "".join(
    f"{o}\t{(v or b'').hex()}\t{m.hex()}\t{r}\t{u}\t{d}\n" for o, v, m, r, u, _, d in CASES)
out = subprocess.run([PROGRAM], input=cases_in.encode(), capture_output=True, check=True).stdout
lines = out.split(b"\n")
check(lines[-1] == b"" and len(lines) == len(CASES) + 1, f"not one line per record: {out!r}")
check({c[0] for c in CASES} == set(outcomes), "a record of every outcome")
for case, line in zip(CASES, lines):
    outcome, version, message, resends, usb, expected_version, device_after = case
    # One printable line: no raw control byte, whatever the scanner sent.
    check(not re.search(rb"[\x00-\x1f\x7f]", line), f"{case}: a raw control byte in {line!r}")
    try:
        record = json.loads(line.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as e:
        failures.append(f"{case}: not JSON ({e}): {line!r}")
        continue
    errors = [e.message for e in validator.iter_errors(record)]
    check(not errors, f"{case}: against the schema: {errors} in {record}")
    check(record["outcome"] == outcome, f"{case}: outcome {record['outcome']}")
    check(record["version_before"] == expected_version, f"{case}: version {record['version_before']!r}")
    if b"\xff" not in message:
        check(record["message"] == message.decode(), f"{case}: message {record['message']!r}")
    check(record["resends"] == (None if resends == "-" else int(resends)), f"{case}: resends {record['resends']}")
    check(record["device_after"] == (None if device_after == "-" else device_after),
          f"{case}: device_after {record['device_after']}")
    if usb == "1a86:55d4":
        check(record["usb"] == {"vid": "1a86", "pid": "55d4", "serial": "0001"} and record["device"] == "/dev/ttyACM0",
              f"{case}: usb {record['usb']} device {record['device']}")
    else:
        check(record["usb"] is None, f"{case}: usb {record['usb']}")
    check(record["started"] == "2026-12-14T22:37:06.042Z" and record["seconds"] == 12.346,
          f"{case}: started {record['started']} seconds {record['seconds']}")

# A record the schema must refuse, so that the checks above can fail at all.
bad = json.loads(lines[0])
bad["outcome"] = "maybe"
check(not validator.is_valid(bad), "the schema takes an outcome it does not name")
del bad["outcome"]
check(not validator.is_valid(bad), "the schema takes a run record without an outcome")

# The exit statuses: distinct for the outcomes a script tells apart (a success is a success,
# whether or not the scanner needed the update), and the README's table says the same
# ("| 3 | no-scanner | ..." rows).
check(len(set(statuses.values()) - {"0", "1"}) == len(statuses) - 4 and statuses["cancelled"] == "1"
      and statuses["failed"] == "1" and statuses["completed"] == "0" and statuses["up-to-date"] == "0",
      f"exit statuses not distinct: {statuses}")
documented = {}
for row in re.findall(r"^\| *(\d+) *\| *`?([a-z-]+)`? *\|", open(README, encoding="utf-8").read(), re.M):
    documented.setdefault(row[1], row[0])
for name, status in statuses.items():
    if name == "cancelled":
        continue  # a stop signal's 128 + n
    check(documented.get(name) == status, f"README's exit-status table gives {name} {documented.get(name)}, the program {status}")

for failure in failures:
    print("FAIL:", failure)
print(f"{len(CASES)} records, {len(statuses)} outcomes checked" if not failures else "")
sys.exit(1 if failures else 0)
