#!/usr/bin/env python3
"""kestrel-cli --json end to end, against simulated scanners on pseudo-terminals: every record
the real program writes is read by Python's JSON reader and checked against the schema in the
repository, with the outcome and exit status each run must have.

  json_report_test.py KESTREL-CLI KESTREL-SIM SCHEMA

Cases: completed (a version with control bytes inside, carried exactly), failed,
declined, no scanner, cancelled by Ctrl-C mid-transfer, two ports at once, ports, a station
(a scanner updated that comes back under another device name, one already up to date), and
udev-rule on a system tree of the test's own (a USB scanner, a serial number that must not
reach the rule, a device that is no USB device). Every process is ended by its PID; every
wait is a bounded poll.
"""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

import jsonschema

CLI, SIM, SCHEMA = sys.argv[1:4]
validator = jsonschema.Draft202012Validator(json.load(open(SCHEMA, encoding="utf-8")),
                                            format_checker=jsonschema.FormatChecker())
failures = []
work = tempfile.mkdtemp(prefix="kestrel-json-test-")
ports_dir = os.path.join(work, "ports")
os.mkdir(ports_dir)
env = dict(os.environ, KESTREL_PORT_DIR=ports_dir, LC_ALL="C.UTF-8")
sims = []


def check(condition, what):
    if not condition:
        failures.append(what)


def start_sim(port, *options):
    out = open(os.path.join(work, f"sim-{port}.out"), "w+")
    sim = subprocess.Popen([SIM, "--port", port, *options], stdout=out, stderr=subprocess.STDOUT, env=env)
    sims.append(sim)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        out.seek(0)
        if out.read().startswith("ready "):
            return sim
        if sim.poll() is not None:
            break
        time.sleep(0.05)
    raise SystemExit(f"the simulated scanner on {port} did not start")


def stop(process):
    if process.poll() is None:
        process.terminate()
    process.wait(timeout=30)


def records(stdout, what):
    """The records of a run's stdout: every line one valid record, nothing else."""
    found = []
    for line in stdout.split(b"\n")[:-1]:
        try:
            record = json.loads(line.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            failures.append(f"{what}: stdout holds no JSON ({e}): {line!r}")
            continue
        errors = [e.message for e in validator.iter_errors(record)]
        check(not errors, f"{what}: against the schema: {errors}: {record}")
        found.append(record)
    check(stdout.endswith(b"\n") or not stdout, f"{what}: stdout does not end with a line end: {stdout!r}")
    return found


def run(args, what, stdin=subprocess.DEVNULL):
    result = subprocess.run([CLI, *args], stdin=stdin, capture_output=True, env=env, timeout=120)
    return result.returncode, records(result.stdout, what), result.stderr.decode("utf-8", "replace")


def expect_run(args, what, status, outcome, **fields):
    code, found, err = run(args, what)
    check(code == status, f"{what}: exit status {code}, not {status}; stderr: {err}")
    check(len(found) == 1, f"{what}: {len(found)} records, not one")
    if found:
        record = found[0]
        check(record["outcome"] == outcome, f"{what}: outcome {record['outcome']}, not {outcome}")
        for key, value in fields.items():
            check(record[key] == value, f"{what}: {key} is {record[key]!r}, not {value!r}")
    return found, err


image = os.path.join(work, "_ZR3QUBXI.SY3")
with open(image, "wb") as f:
    f.write(os.urandom(5000))

try:
    # A version text with control bytes, a quote and a backslash inside, as a scanner may send it.
    version = "1.0\x1b[2J\x07\x7f\t\"q\" \\"
    sim = start_sim("COM4", "--version", version)
    found, err = expect_run(["version", "--json"], "version", 0, "completed",
                            port="COM4", version_before=version, resends=None, command="version")
    check("kestrel-cli: version check completed" in err, f"version: the final line is not on stderr: {err}")
    expect_run(["update", "--json", "--yes", image], "update", 0, "completed",
               message="Update completed.", resends=0, command="update")
    expect_run(["update", "--json", image], "update without a terminal", 4, "declined")
    stop(sim)

    sim = start_sim("COM4", "--result", "ng")
    expect_run(["update", "--json", "--yes", image], "a scanner that reports a bad write", 1, "failed",
               message="Updating failed.")
    stop(sim)

    sim = start_sim("COM4", "--silent")
    expect_run(["version", "--json"], "a silent scanner", 3, "no-scanner",
               message="Device not exist or device power off.\n Please check cable connect, device!",
               version_before=None)
    stop(sim)

    # Ctrl-C in the middle of the transfer: the record says cancelled, the status 130.
    sim = start_sim("COM4", "--pace", "115200")
    big = os.path.join(work, "big", "_ZR3QUBXI.SY3")
    os.mkdir(os.path.dirname(big))
    with open(big, "wb") as f:
        f.write(os.urandom(200 * 1024))
    err_path = os.path.join(work, "cancel.err")
    with open(err_path, "wb") as err_file:
        cli = subprocess.Popen([CLI, "update", "--json", "--yes", big], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=err_file, env=env)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and b" blocks" not in open(err_path, "rb").read():
            time.sleep(0.05)
        cli.send_signal(signal.SIGINT)
        out, _ = cli.communicate(timeout=60)
    found = records(out, "cancelled")
    check(cli.returncode == 130, f"cancelled: exit status {cli.returncode}")
    check([r["outcome"] for r in found] == ["cancelled"], f"cancelled: {found}")
    stop(sim)

    # Two ports: a record each, in the order they end; the status is the worse port's.
    sims_now = [start_sim("COM4", "--version", "2.00"), start_sim("COM5", "--silent")]
    code, found, err = run(["version", "--json", "--port", "COM4", "--port", "COM5"], "two ports")
    check(code == 3, f"two ports: exit status {code}, not 3 (no scanner on COM5)")
    by_port = {r["port"]: r for r in found}
    check(len(found) == 2 and by_port.get("COM4", {}).get("outcome") == "completed"
          and by_port.get("COM4", {}).get("version_before") == "2.00"
          and by_port.get("COM5", {}).get("outcome") == "no-scanner", f"two ports: {found}")
    check("port  outcome" in err, f"two ports: the table is not on stderr: {err}")

    # A port that leads to a device that is no serial port has a record of its own kind too.
    os.symlink("/dev/null", os.path.join(ports_dir, "COM9"))
    code, found, err = run(["ports", "--json"], "ports")
    check(code == 0, f"ports: exit status {code}")
    ports = {r["name"]: r for r in found if r["record"] == "port"}
    check(ports.get("COM4", {}).get("leads") == "device" and ports["COM4"]["is_port"], f"ports: {found}")
    check(ports.get("COM9", {}).get("leads") == "not-serial", f"ports: a link to /dev/null: {found}")
    os.remove(os.path.join(ports_dir, "COM9"))
    for sim in sims_now:
        stop(sim)

    # A station on a system tree of its own: one scanner updated, which restarts under another
    # device name, and one that already runs the wanted version.
    station_root = os.path.join(work, "station-system")
    for folder in ("dev", "sys/class/tty"):
        os.makedirs(os.path.join(station_root, folder))
    station_env = dict(env, KESTREL_SYSTEM_ROOT=station_root)
    station = subprocess.Popen([CLI, "station", "--json", "--want", "2.00", "--return-wait", "60", image],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=station_env)
    said, out = b"", b""
    deadline = time.monotonic() + 180

    def read_station_until(done):
        global said, out
        while not done() and time.monotonic() < deadline:
            readable, _, _ = select.select([station.stdout, station.stderr], [], [], 1)
            for stream in readable:
                chunk = os.read(stream.fileno(), 65536)
                if stream is station.stdout:
                    out += chunk
                else:
                    said += chunk

    read_station_until(lambda: b"waiting for scanners" in said)
    for serial, options in (("S1", ["--come-back-as", "2.00", "--leave-after-check"]), ("S2", ["--version", "2.00"])):
        sims.append(subprocess.Popen([SIM, "--plug-into", station_root, "--usb-serial", serial, "--report-delay", "0",
                                      *options], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=station_env))
    read_station_until(lambda: out.count(b"\n") >= 2)
    station.send_signal(signal.SIGINT)
    rest, _ = station.communicate(timeout=60)
    found = {r["usb"]["serial"]: r for r in records(out + rest, "station") if r.get("usb")}
    updated, up_to_date = found.get("S1", {}), found.get("S2", {})
    check(station.returncode == 130, f"station: exit status {station.returncode}, not 130")
    check(updated.get("outcome") == "completed" and updated.get("version_after") == "2.00"
          and updated.get("device_after") not in (None, updated.get("device")),
          f"station: the updated scanner's record: {updated}; said: {said}")
    check(up_to_date.get("outcome") == "up-to-date" and up_to_date.get("version_before") == "2.00"
          and up_to_date.get("device_after") is None, f"station: the scanner already up to date: {up_to_date}")

    # udev-rule on a system tree of the test's own: its device node is a pseudo-terminal.
    root = os.path.join(work, "system")
    master, slave = os.openpty()
    number = os.fstat(slave).st_rdev
    usb = os.path.join(root, "sys/devices/usb1/1-1")
    os.makedirs(os.path.join(usb, "1-1:1.0"))
    for name, value in (("idVendor", "1a86"), ("idProduct", "55d4"), ("serial", 'AB-01" RUN+="/bin/sh')):
        with open(os.path.join(usb, name), "w") as f:
            f.write(value + "\n")
    os.makedirs(os.path.join(root, "dev"))
    for tty, hardware in (("ttyACM0", os.path.join(usb, "1-1:1.0")), ("ttyS4", os.path.join(root, "sys/devices/pnp0"))):
        entry = os.path.join(root, "sys/class/tty", tty)
        os.makedirs(entry)
        os.makedirs(hardware, exist_ok=True)
        os.symlink(hardware, os.path.join(entry, "device"))
        with open(os.path.join(entry, "dev"), "w") as f:
            f.write(f"{os.major(number)}:{os.minor(number)}\n" if tty == "ttyACM0" else "4:68\n")
    os.symlink(os.ttyname(slave), os.path.join(root, "dev/ttyACM0"))
    udev_env = dict(env, KESTREL_SYSTEM_ROOT=root)
    rule = subprocess.run([CLI, "udev-rule", os.path.join(root, "dev/ttyACM0")], capture_output=True, text=True,
                          env=udev_env, timeout=60)
    lines = [line for line in rule.stdout.splitlines() if line and not line.startswith("#")]
    check(rule.returncode == 0 and len(lines) == 1, f"udev-rule: status {rule.returncode}: {rule.stdout}{rule.stderr}")
    expected = ('SUBSYSTEM=="tty", ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="55d4", TAG+="uaccess", '
                'ENV{ID_MM_DEVICE_IGNORE}="1", SYMLINK+="kestrel-scanner-$env{ID_PATH_TAG}"')
    check(lines == [expected], f"udev-rule: a serial number with a quote reached the rule, or the rule is wrong: {lines}")
    with open(os.path.join(usb, "serial"), "w") as f:
        f.write("ZR3-0001\n")
    rule = subprocess.run([CLI, "udev-rule", os.path.join(root, "dev/ttyACM0")], capture_output=True, text=True,
                          env=udev_env, timeout=60)
    check('ATTRS{serial}=="ZR3-0001"' in rule.stdout and 'SYMLINK+="kestrel-scanner-ZR3-0001"' in rule.stdout,
          f"udev-rule with a serial number: {rule.stdout}")
    for device, why in ((os.path.join(root, "dev/none"), "no such device"), ("/dev/null", "not a serial device")):
        refused = subprocess.run([CLI, "udev-rule", device], capture_output=True, text=True, env=udev_env, timeout=60)
        check(refused.returncode == 1 and refused.stdout == "" and why in refused.stderr,
              f"udev-rule {device}: status {refused.returncode}: {refused.stdout}{refused.stderr}")
    os.close(master)
    os.close(slave)
finally:
    for sim in sims:
        if sim.poll() is None:
            sim.terminate()
            sim.wait(timeout=30)
    subprocess.run(["rm", "-rf", work])

for failure in failures:
    print("FAIL:", failure)
print("PASS" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
