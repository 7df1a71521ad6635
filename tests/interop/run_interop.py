#!/usr/bin/python3
"""Our XMODEM-1K sender and receiver against XMODEM implementations we did not write.

    run_interop.py --driver PATH [--cli PATH] --peer NAME

NAME is one of:
    lrzsz-rx      our sender to lrzsz "rx -c"
    lrzsz-sx      lrzsz "sx -k" to our receiver
    python-recv   our sender to python3-xmodem's receiver
    python-send   python3-xmodem's sender to our receiver
    stray-sx      lrzsz "sx -k" to "kestrel-cli receive" with one stray byte at the end
    stray-python  python3-xmodem's sender, the same
    lost-ack-rx   our sender to lrzsz "rx -c", with the receiver's first ACK lost on the line

The stray cases run the sender behind stray_byte_relay.py, which puts a byte 0x55 on the line
a second before the sender's first EOT, or in its place. Both senders send their EOT again
only when it is refused: the transfer completes only if the receiver takes that byte for
what it is.

Every case runs over pseudo-terminals that socat makes; our side reaches its end as a COM
name in a private port directory. lrzsz runs behind socat (on a socket pair) rather than on a
pty of its own, because it flushes its tty when it exits and the last ACK would be lost.
Each case has a time limit, and every process a case starts is ended by its process id.
Exit status: 0 all passed, 1 a case failed, 77 a peer is not installed (the test is skipped).
"""
import argparse
import os
import random
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's xmodem module belongs to Debian's interpreter

SIZES = [0, 1, 128, 129, 1024, 1025, 2048, 300 * 1024 + 333]
CASE_LIMIT = 40.0  # seconds for one case, start to end

# Which sizes each peer can take part in. Our receiver hands out nothing for an empty file
# (an EOT in place of the first packet), and so does not acknowledge its end either: it
# cancels, and the peer's sender fails too, both sides saying so.
EMPTY_FAILS_ON_OUR_SIDE = {"lrzsz-sx", "python-send"}


def padded(data, unit, pad):
    """`data` padded with `pad` up to a whole number of `unit` bytes."""
    rest = len(data) % unit
    return data if rest == 0 else data + pad * (unit - rest)


def our_padding(data):
    """What our sender puts on the wire: 1024-byte packets, a last 128-byte one for a
    remainder of 1 to 128 bytes, padding 0x00."""
    rest = len(data) % 1024
    if rest == 0:
        return data
    return data + b"\x00" * ((128 if rest <= 128 else 1024) - rest)


class CaseFailed(Exception):
    pass


class Processes:
    """The processes of one case, each in a process group of its own, ended by id."""

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.started = []

    def start(self, name, argv, env=None, stdout_pipe=False):
        log = open(os.path.join(self.log_dir, name + ".log"), "wb")
        proc = subprocess.Popen(
            argv,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE if stdout_pipe else log,
            stderr=log,
            env=env,
            cwd=self.log_dir,
            start_new_session=True,
        )
        proc.name = name
        proc.log = log
        self.started.append(proc)
        return proc

    def end_all(self):
        for proc in self.started:
            if proc.poll() is None:
                self._signal(proc, signal.SIGTERM)
        deadline = time.monotonic() + 3
        for proc in self.started:
            try:
                proc.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                self._signal(proc, signal.SIGKILL)
                proc.wait()
            proc.log.close()
            if proc.stdout:
                proc.stdout.close()

    @staticmethod
    def _signal(proc, sig):
        try:
            os.killpg(proc.pid, sig)  # the group the process leads: it and its children
        except ProcessLookupError:
            pass


def wait_exit(proc, deadline):
    try:
        return proc.wait(max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        raise CaseFailed("%s did not finish within the time limit" % proc.name)


def wait_line(proc, expected, deadline):
    """Waits until `proc` prints the line `expected`."""
    buffered = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.1)
        if ready:
            chunk = os.read(proc.stdout.fileno(), 256)
            if not chunk:
                break
            buffered += chunk
            if expected.encode() + b"\n" in buffered:
                return
        elif proc.poll() is not None:
            break
    raise CaseFailed("%s never printed %r" % (proc.name, expected))


def wait_path(path, deadline):
    while not os.path.lexists(path):
        if time.monotonic() > deadline:
            raise CaseFailed("%s never appeared" % path)
        time.sleep(0.02)


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def describe(got, expected):
    if got is None:
        return "no file was written"
    if len(got) != len(expected):
        return "%d bytes instead of %d" % (len(got), len(expected))
    first = next(i for i in range(len(got)) if got[i] != expected[i])
    return "first difference at byte %d" % first


def check_rc(proc, rc, want):
    if rc != want:
        raise CaseFailed("%s ended with status %s, expected %s" % (proc.name, rc, want))


def run_case(peer, size, driver, work):
    data = random.Random(size * 7919 + 17).randbytes(size)
    source = os.path.join(work, "in.bin")
    target = os.path.join(work, "out.bin")
    with open(source, "wb") as f:
        f.write(data)
    port_dir = os.path.join(work, "ports")
    os.mkdir(port_dir)
    env = dict(os.environ, KESTREL_PORT_DIR=port_dir)
    deadline = time.monotonic() + CASE_LIMIT
    procs = Processes(work)
    ours_fail = size == 0 and peer in EMPTY_FAILS_ON_OUR_SIDE
    try:
        if peer in ("lrzsz-rx", "lrzsz-sx"):
            # socat starts the peer once our side opens the pty (wait-slave).
            command = ("rx -U -c %s" % shlex.quote(target)) if peer == "lrzsz-rx" else ("sx -k %s" % shlex.quote(source))
            socat = procs.start("socat", ["socat", "-d", "-d", "PTY,rawer,link=%s/COM4,wait-slave" % port_dir,
                                          "SYSTEM:" + command])
            wait_path(os.path.join(port_dir, "COM4"), deadline)
            if peer == "lrzsz-rx":
                ours = procs.start("ours", [driver, "send", "COM4", source], env=env)
                check_rc(ours, wait_exit(ours, deadline), 0)
                check_rc(socat, wait_exit(socat, deadline), 0)
                expected = our_padding(data)
            else:
                ours = procs.start("ours", [driver, "receive", "COM4", target], env=env)
                check_rc(ours, wait_exit(ours, deadline), 1 if ours_fail else 0)
                socat_rc = wait_exit(socat, deadline)
                # When our side gives up first, socat sees the pty closed and may end before
                # it collects sx's status: 0 or sx's 1, as the two closes race. What counts
                # there is our own failure and that nothing was written.
                if not ours_fail:
                    check_rc(socat, socat_rc, 0)
                expected = None if ours_fail else padded(data, 128, b"\x1a")
        else:
            socat = procs.start("socat", ["socat", "-d", "-d", "PTY,rawer,link=%s/COM5" % port_dir,
                                          "PTY,rawer,link=%s/peer" % port_dir])
            wait_path(os.path.join(port_dir, "COM5"), deadline)
            wait_path(os.path.join(port_dir, "peer"), deadline)
            peer_device = os.path.join(port_dir, "peer")
            if peer == "python-recv":
                # Ours first: the receiver's first "C" must find our side open.
                ours = procs.start("ours", [driver, "send", "COM5", source], env=env, stdout_pipe=True)
                wait_line(ours, "open", deadline)
                python = procs.start("python", [PYTHON, os.path.join(HERE, "python_peer.py"), "recv",
                                                peer_device, target], stdout_pipe=True)
                check_rc(python, wait_exit(python, deadline), 0)
                check_rc(ours, wait_exit(ours, deadline), 0)
                expected = our_padding(data)
            else:
                # The peer first: pyserial flushes its input when it opens the port.
                python = procs.start("python", [PYTHON, os.path.join(HERE, "python_peer.py"), "send",
                                                peer_device, source], stdout_pipe=True)
                wait_line(python, "ready", deadline)
                ours = procs.start("ours", [driver, "receive", "COM5", target], env=env)
                check_rc(ours, wait_exit(ours, deadline), 1 if ours_fail else 0)
                check_rc(python, wait_exit(python, deadline), 1 if ours_fail else 0)
                expected = None if ours_fail else padded(data, 1024, b"\x1a")

        got = read_file(target)
        if expected is None:
            if got:  # our receiver failed as it should: nothing may have been written
                raise CaseFailed("a failed reception wrote %d bytes" % len(got))
        elif got != expected:
            raise CaseFailed("received file differs: " + describe(got, expected))
    finally:
        procs.end_all()


STRAY_SENDERS = {
    "stray-sx": (lambda source: ["sx", "-k", source], 128),
    "stray-python": (lambda source: [PYTHON, os.path.join(HERE, "python_peer.py"), "send", "-", source], 1024),
}
STRAY_MODES = ["before", "instead"]
STRAY_SIZE = 2500


def run_relayed_case(work, seed, size, relay_script, relay_args, ours_args, expected_of):
    """A peer behind one of our relays (socat runs it when our side opens the pty), our side
    on COM4: both must end well and the file must arrive as `expected_of` says. The relay's
    and our arguments are made from the source and target paths."""
    data = random.Random(seed).randbytes(size)
    source = os.path.join(work, "in.bin")
    target = os.path.join(work, "out.bin")
    with open(source, "wb") as f:
        f.write(data)
    port_dir = os.path.join(work, "ports")
    os.mkdir(port_dir)
    env = dict(os.environ, KESTREL_PORT_DIR=port_dir)
    deadline = time.monotonic() + CASE_LIMIT
    procs = Processes(work)
    relay = [PYTHON, os.path.join(HERE, relay_script)] + relay_args(source, target)
    try:
        socat = procs.start("socat", ["socat", "-d", "-d", "PTY,rawer,link=%s/COM4,wait-slave" % port_dir,
                                      "SYSTEM:" + " ".join(shlex.quote(a) for a in relay)])
        wait_path(os.path.join(port_dir, "COM4"), deadline)
        ours = procs.start("ours", ours_args(source, target), env=env)
        check_rc(ours, wait_exit(ours, deadline), 0)
        check_rc(socat, wait_exit(socat, deadline), 0)
        got = read_file(target)
        expected = expected_of(data)
        if got != expected:
            raise CaseFailed("received file differs: " + describe(got, expected))
    finally:
        procs.end_all()


def run_stray_case(peer, mode, cli, work):
    command, unit = STRAY_SENDERS[peer]
    run_relayed_case(work, 4242, STRAY_SIZE, "stray_byte_relay.py",
                     lambda source, target: [mode, "--"] + command(source),
                     lambda source, target: [cli, "receive", "--port", "COM4", target],
                     lambda data: padded(data, unit, b"\x1a"))


LOST_ACK_SIZE = 3000


def run_lost_ack_case(driver, work):
    """Our sender to rx behind lost_ack_relay.py: the first packet's ACK never comes, so the
    sender's next copy goes out as its header bytes alone and then the rest; rx must take it
    as a repeat and the transfer must complete."""
    run_relayed_case(work, 2718, LOST_ACK_SIZE, "lost_ack_relay.py",
                     lambda source, target: ["--", "rx", "-U", "-c", target],
                     lambda source, target: [driver, "send", "COM4", source],
                     our_padding)


def show_logs(work):
    for name in sorted(os.listdir(work)):
        if name.endswith(".log"):
            with open(os.path.join(work, name), "rb") as f:
                text = f.read().decode(errors="replace").strip()
            if text:
                print("    --- %s ---" % name)
                for line in text.splitlines()[-25:]:
                    print("    " + line)


def missing_tools(peer):
    needed = ["socat"] + (["rx"] if peer in ("lrzsz-rx", "lost-ack-rx") else ["sx"] if peer in ("lrzsz-sx", "stray-sx") else [])
    missing = [t for t in needed if shutil.which(t) is None]
    if peer.startswith("python") or peer == "stray-python":
        probe = subprocess.run([PYTHON, "-c", "import serial, xmodem"], capture_output=True) if os.path.exists(PYTHON) else None
        if probe is None or probe.returncode != 0:
            missing.append("python3-serial/python3-xmodem for " + PYTHON)
    return missing


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--cli", help="kestrel-cli, for the stray cases")
    parser.add_argument("--peer", required=True,
                        choices=["lrzsz-rx", "lrzsz-sx", "python-recv", "python-send", "lost-ack-rx"]
                        + list(STRAY_SENDERS))
    parser.add_argument("--sizes", type=int, nargs="*", default=SIZES)
    args = parser.parse_args()
    driver = os.path.abspath(args.driver)

    missing = missing_tools(args.peer)
    if missing:
        print("skipped: not installed: %s (./x setup installs them)" % ", ".join(missing))
        return 77

    failures = 0
    if args.peer == "lost-ack-rx":
        work = tempfile.mkdtemp(prefix="kestrel-interop-")
        started = time.monotonic()
        try:
            run_lost_ack_case(driver, work)
            print("%-12s first ACK lost  ok    %.2f s" % (args.peer, time.monotonic() - started))
            shutil.rmtree(work, ignore_errors=True)
            return 0
        except CaseFailed as failure:
            print("%-12s first ACK lost  FAIL  %s" % (args.peer, failure))
            show_logs(work)
            print("    (files kept in %s)" % work)
            return 1

    if args.peer in STRAY_SENDERS:
        for mode in STRAY_MODES:
            work = tempfile.mkdtemp(prefix="kestrel-interop-")
            started = time.monotonic()
            try:
                run_stray_case(args.peer, mode, os.path.abspath(args.cli), work)
                print("%-12s stray byte %-7s its EOT  ok    %.2f s" % (args.peer, mode, time.monotonic() - started))
                shutil.rmtree(work, ignore_errors=True)
            except CaseFailed as failure:
                failures += 1
                print("%-12s stray byte %-7s its EOT  FAIL  %s" % (args.peer, mode, failure))
                show_logs(work)
                print("    (files kept in %s)" % work)
            sys.stdout.flush()
        return 1 if failures else 0

    for size in args.sizes:
        if size == 0 and args.peer == "python-recv":
            print("%-12s %7d bytes  not run: python3-xmodem cannot receive an empty file" % (args.peer, size))
            continue
        work = tempfile.mkdtemp(prefix="kestrel-interop-")
        started = time.monotonic()
        try:
            run_case(args.peer, size, driver, work)
            print("%-12s %7d bytes  ok    %.2f s" % (args.peer, size, time.monotonic() - started))
            shutil.rmtree(work, ignore_errors=True)
        except CaseFailed as failure:
            failures += 1
            print("%-12s %7d bytes  FAIL  %s" % (args.peer, size, failure))
            show_logs(work)
            print("    (files kept in %s)" % work)
        sys.stdout.flush()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
