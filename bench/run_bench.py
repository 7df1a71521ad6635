#!/usr/bin/python3
"""Kestrel's performance figures, measured side by side in one run and printed as one table.

  1. our sender against lrzsz's (sx -k), both sending to lrzsz's rx -c
  2. our receiver against lrzsz's (rx -c), both receiving from lrzsz's sx -k
  3. line efficiency of an update against the simulated scanner paced at a real bit rate
  4. peak resident size of an update with a 64 MiB image
  5. CPU seconds per wall second of the sender during a paced update

Every lrzsz peer runs behind socat on a socketpair, with our side (or the other lrzsz
program) on socat's pseudo-terminal: lrzsz flushes its tty when it exits, and on a bare
pty the other side would lose its last ACK now and then.

The figures are medians of several runs; a run whose file arrives wrong counts as failed
and is left out of the median. A figure that misses its target is marked MISS, but the
script still ends with 0: a benchmark measures, it does not judge a build.

Usage: run_bench.py --bin BUILD/tools [--runs N] [--paced-runs N] [--quick]
"""

import argparse
import datetime
import os
import platform
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

KIB = 1024
MIB = 1024 * KIB

# Every process this script starts is ended by its own process id after this long at most.
TRANSFER_LIMIT_S = 300
# A bare transfer of rows 1 and 2 (lrzsz's rx on a pty can stall for seconds at a time).
BARE_TRANSFER_LIMIT_S = 120
SOCAT_EXIT_LIMIT_S = 10
SIM_READY_LIMIT_S = 10

# The image name the simulated scanner asks for (its default OS file name).
SIM_IMAGE_NAME = "_ZR3QUBXI.SY3"

# "7/64 blocks": a progress line of kestrel-cli off a terminal.
PROGRESS_LINE = re.compile(r"(\d+)/(\d+) blocks")

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


# ---------------------------------------------------------------------------------------
# Processes: started here, ended here by their own id, never left behind.

def stop(proc, grace_s=2.0):
    """Ends `proc` (started by this script): TERM, then KILL after a grace time."""
    if proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=grace_s)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    except ProcessLookupError:
        pass


def wait_or_stop(proc, limit_s):
    """Waits for `proc` at most `limit_s` seconds; returns its exit code, or None when it
    had to be stopped."""
    try:
        return proc.wait(timeout=limit_s)
    except subprocess.TimeoutExpired:
        stop(proc)
        return None


def wait_for(predicate, limit_s, step_s=0.005):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(step_s)
    return predicate()


class SocatPeer:
    """An lrzsz program behind socat, its pseudo-terminal linked as `port_dir/port`.
    socat starts the program when our side opens the pty (wait-slave)."""

    def __init__(self, port_dir, port, command, cwd, log):
        self.link = Path(port_dir) / port
        self.proc = subprocess.Popen(
            ["socat", "-d", "-d", f"PTY,rawer,link={self.link},wait-slave", f"SYSTEM:{command}"],
            cwd=cwd, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        if not wait_for(self.link.exists, 5):
            stop(self.proc)
            raise RuntimeError(f"socat did not make {self.link}")

    def finish(self):
        """Waits for socat (and its program) to end; False when it had to be stopped."""
        code = wait_or_stop(self.proc, SOCAT_EXIT_LIMIT_S)
        try:
            self.link.unlink()
        except FileNotFoundError:
            pass
        return code is not None


def timed_run(argv, env, cwd, log, limit_s=TRANSFER_LIMIT_S):
    """Runs `argv` to its end; returns (exit code or None when stopped, wall seconds)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    code = wait_or_stop(proc, limit_s)
    return code, time.monotonic() - start


def cpu_seconds(pid):
    """User + system CPU seconds of a live process, from /proc/PID/stat."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


# ---------------------------------------------------------------------------------------
# Checks of what arrived.

def arrived_whole(image, received_path):
    """The image byte for byte, followed by less than one block of padding."""
    try:
        got = Path(received_path).read_bytes()
    except OSError:
        return False
    return got[:len(image)] == image and 0 <= len(got) - len(image) < 1024


# ---------------------------------------------------------------------------------------
# The measurements.

@dataclass
class Bench:
    cli: Path
    sim: Path
    work: Path
    log: object
    failures: list = field(default_factory=list)
    run_no: int = 0

    def fresh(self, name):
        self.run_no += 1
        path = self.work / f"{name}-{self.run_no}"
        path.mkdir()
        return path

    def env(self, port_dir):
        env = dict(os.environ)
        env["KESTREL_PORT_DIR"] = str(port_dir)
        return env

    def note_failure(self, what):
        self.failures.append(what)
        print(f"  failed: {what} (see {self.log.name})", file=sys.stderr)

    # Row 1 ---------------------------------------------------------------------------
    def send_once(self, image_path, image, ours):
        run = self.fresh("send")
        peer = SocatPeer(run, "COM5", "rx -c -U received.bin", run, self.log)
        if ours:
            code, wall = timed_run([str(self.cli), "send", "--port", "COM5", str(image_path)],
                                   self.env(run), run, self.log, BARE_TRANSFER_LIMIT_S)
        else:
            code, wall = self.lrzsz_on_pty(["sx", "-k", str(image_path)], peer.link, run)
        clean = peer.finish()
        ok = code == 0 and clean and arrived_whole(image, run / "received.bin")
        if not ok:
            self.note_failure(f"{'kestrel-cli send' if ours else 'sx -k'} of {len(image)} bytes"
                              f"{' (stopped at the time limit)' if code is None else ''}")
        return wall if ok else None

    # Row 2 ---------------------------------------------------------------------------
    def receive_once(self, image_path, image, ours):
        run = self.fresh("receive")
        peer = SocatPeer(run, "COM5", f"sx -k {shlex.quote(str(image_path))}", run, self.log)
        if ours:
            code, wall = timed_run([str(self.cli), "receive", "--port", "COM5", "received.bin"],
                                   self.env(run), run, self.log, BARE_TRANSFER_LIMIT_S)
        else:
            code, wall = self.lrzsz_on_pty(["rx", "-c", "-U", "received.bin"], peer.link, run)
        clean = peer.finish()
        ok = code == 0 and clean and arrived_whole(image, run / "received.bin")
        if not ok:
            self.note_failure(f"{'kestrel-cli receive' if ours else 'rx -c'} of {len(image)} bytes"
                              f"{' (stopped at the time limit)' if code is None else ''}")
        return wall if ok else None

    def lrzsz_on_pty(self, argv, link, cwd):
        """An lrzsz program on our side of the pty, as kestrel-cli would be; the clock runs
        from before the pty is opened, as kestrel-cli's includes its own open."""
        start = time.monotonic()
        with open(link, "rb", buffering=0) as tty_in, open(link, "wb", buffering=0) as tty_out:
            proc = subprocess.Popen(argv, cwd=cwd, stdin=tty_in, stdout=tty_out, stderr=self.log)
        code = wait_or_stop(proc, BARE_TRANSFER_LIMIT_S)
        return code, time.monotonic() - start

    # Rows 3 and 5 --------------------------------------------------------------------
    def start_sim(self, run, extra):
        out = open(run / "sim.out", "w+")
        sim = subprocess.Popen([str(self.sim), *extra], env=self.env(run), cwd=run,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=self.log)

        def ready():
            out.seek(0)
            return any(line.startswith("ready ") for line in out) or sim.poll() is not None

        wait_for(ready, SIM_READY_LIMIT_S, 0.02)
        out.close()
        if sim.poll() is not None or not any(l.startswith("ready ") for l in open(run / "sim.out")):
            stop(sim)
            raise RuntimeError(f"kestrel-sim did not start (see {self.log.name})")
        return sim

    def paced_update_once(self, image_path, image, baud):
        """One update against the scanner paced at `baud`. Returns (line efficiency,
        sender CPU seconds per wall second) over the transfer itself, or None.

        The transfer's own time comes from kestrel-cli's progress lines on stderr (one at
        every tenth of the blocks off a terminal, and one when the transfer ends): from the
        first line to the last, the blocks counted between them went over the line. This
        leaves out the command exchange before the transfer and the report wait after it."""
        run = self.fresh(f"paced{baud}")
        sim = self.start_sim(run, ["--pace", str(baud), "--report-delay", "0"])
        proc = subprocess.Popen([str(self.cli), "update", "--yes", str(image_path)], env=self.env(run), cwd=run,
                                stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.PIPE,
                                text=True, bufsize=1)
        watchdog = threading.Timer(TRANSFER_LIMIT_S, stop, args=(proc,))
        watchdog.start()
        marks = []  # (monotonic time, blocks done, total blocks, sender CPU seconds)
        try:
            for line in proc.stderr:
                now = time.monotonic()
                self.log.write(line)
                match = PROGRESS_LINE.search(line)
                if match:
                    marks.append((now, int(match.group(1)), int(match.group(2)), cpu_seconds(proc.pid)))
            code = proc.wait()
        finally:
            watchdog.cancel()
            stop(proc)
            stop(sim)
        self.log.flush()
        if code != 0 or len(marks) < 2 or marks[-1][1] != marks[-1][2] or marks[0][3] is None \
                or marks[-1][3] is None:
            self.note_failure(f"paced update at {baud} bit/s")
            return None
        (t0, n0, _, cpu0), (t1, n1, _, cpu1) = marks[0], marks[-1]
        image_bytes = (n1 - n0) * 1024
        efficiency = image_bytes / (t1 - t0) / (baud / 10)
        return efficiency, (cpu1 - cpu0) / (t1 - t0)

    # Row 4 ---------------------------------------------------------------------------
    def peak_rss_once(self, image_path):
        """Peak resident size (KiB) of a whole update, from GNU time's %M."""
        run = self.fresh("memory")
        sim = self.start_sim(run, ["--report-delay", "0"])
        report = run / "time.txt"
        try:
            code, _ = timed_run(["/usr/bin/time", "-o", str(report), "-f", "%M",
                                 str(self.cli), "update", "--yes", str(image_path)],
                                self.env(run), run, self.log)
        finally:
            stop(sim)
        if code != 0:
            self.note_failure("update with the large image")
            return None
        return int(report.read_text().strip().splitlines()[-1])


# ---------------------------------------------------------------------------------------
# The table.

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def verdict(ok):
    return "PASS" if ok else "MISS"


def fmt_s(seconds):
    return "failed" if seconds is None else f"{seconds:.3f} s"


def size_name(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // KIB} KiB"


def machine_text():
    model = ""
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{os.cpu_count()} cores ({model or platform.machine()}), load {load:.2f} at start, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description="Kestrel performance figures")
    parser.add_argument("--bin", required=True, type=Path, help="the folder with kestrel-cli and kestrel-sim")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure of rows 1 and 2 (median)")
    parser.add_argument("--paced-runs", type=int, default=3, help="runs per paced figure (median)")
    parser.add_argument("--quick", action="store_true",
                        help="one run each, small images, 115200 bit/s only: a check that the bench works")
    args = parser.parse_args()
    if args.quick:
        args.runs = args.paced_runs = 1

    cli, sim = args.bin / "kestrel-cli", args.bin / "kestrel-sim"
    for tool in (cli, sim, Path("/usr/bin/time")):
        if not os.access(tool, os.X_OK):
            sys.exit(f"run_bench: {tool} is missing")

    sizes = [64 * KIB, 1 * MIB] if args.quick else [64 * KIB, 1 * MIB, 8 * MIB]
    bauds = [115200] if args.quick else [11520, 115200]
    big = 8 * MIB if args.quick else 64 * MIB

    with tempfile.TemporaryDirectory(prefix="kestrel-bench.") as tmp:
        work = Path(tmp)
        log = open(work / "bench.log", "w")
        keep_log = Path(os.environ.get("KESTREL_BENCH_LOG", "")) if os.environ.get("KESTREL_BENCH_LOG") else None
        bench = Bench(cli=cli, sim=sim, work=work, log=log)
        images = {}
        for size in sorted(set(sizes + [64 * KIB, big])):
            folder = work / f"image-{size}"
            folder.mkdir()
            path = folder / SIM_IMAGE_NAME
            data = os.urandom(size)
            path.write_bytes(data)
            images[size] = (path, data)

        started = datetime.datetime.now()
        print(f"bench: {started:%Y-%m-%d %H:%M}, {machine_text()}", file=sys.stderr)

        transfer_rows = []
        for direction, once in (("send", bench.send_once), ("receive", bench.receive_once)):
            for size in sizes:
                path, data = images[size]
                print(f"bench: {direction} {size_name(size)} x{args.runs} each", file=sys.stderr)
                ours, theirs = [], []
                # Interleaved, so that a busy spell of the shared machine falls on both.
                for _ in range(args.runs):
                    ours.append(once(path, data, True))
                    theirs.append(once(path, data, False))
                transfer_rows.append((direction, size, median(ours), median(theirs)))

        paced_rows = []
        for baud in bauds:
            path, data = images[64 * KIB]
            print(f"bench: paced update {baud} bit/s x{args.paced_runs}", file=sys.stderr)
            results = [bench.paced_update_once(path, data, baud) for _ in range(args.paced_runs)]
            results = [r for r in results if r is not None]
            paced_rows.append((baud, median([r[0] for r in results]), median([r[1] for r in results])))

        print(f"bench: peak memory, {size_name(big)} image", file=sys.stderr)
        big_path, _ = images[big]
        rss_kib = bench.peak_rss_once(big_path)

        log.close()
        if keep_log is not None:
            keep_log.write_bytes((work / "bench.log").read_bytes())

    print_table(started, args, transfer_rows, paced_rows, big, rss_kib, bench.failures)
    return 0


def print_table(started, args, transfer_rows, paced_rows, big, rss_kib, failures):
    rows = []  # (figure, measured, reference, ratio, target, verdict)
    for direction, size, ours, theirs in transfer_rows:
        ratio = ours / theirs if ours and theirs else None
        if direction == "send":
            figure = f"1 send {size_name(size)}: kestrel-cli send | sx -k, to rx -c"
        else:
            figure = f"2 receive {size_name(size)}: kestrel-cli receive | rx -c, from sx -k"
        rows.append((figure, fmt_s(ours), fmt_s(theirs), "-" if ratio is None else f"{ratio:.2f}",
                     "<= 1.00 x lrzsz", "-" if ratio is None else verdict(ratio <= 1.0)))
    for baud, efficiency, _ in paced_rows:
        rows.append((f"3 line efficiency, update 64 KiB at {baud} bit/s",
                     "failed" if efficiency is None else f"{efficiency * 100:.1f} %", "max 99.5 %",
                     "-", ">= 98 %", "-" if efficiency is None else verdict(efficiency >= 0.98)))
    limit_kib = (2.1 * big + 16 * MIB) / KIB
    rows.append((f"4 peak resident size, update {size_name(big)}",
                 "failed" if rss_kib is None else f"{rss_kib / KIB:.1f} MiB",
                 "-", "-" if rss_kib is None else f"{rss_kib * KIB / big:.2f} x image",
                 f"<= {limit_kib / KIB:.1f} MiB", "-" if rss_kib is None else verdict(rss_kib <= limit_kib)))
    for baud, _, cpu in paced_rows:
        rows.append((f"5 sender CPU during the update at {baud} bit/s",
                     "failed" if cpu is None else f"{cpu:.2f} CPU s/s", "-", "-",
                     "reported", "(waits poll without sleeping, as designed)"))

    heads = ("figure", "ours", "lrzsz / bound", "ratio", "target", "")
    widths = [max(len(str(r[i])) for r in rows + [heads]) for i in range(len(heads))]

    def line(cells):
        return "  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip()

    print(f"Kestrel performance, {started:%Y-%m-%d}, {machine_text()}")
    print(f"Release build; medians of {args.runs} runs (rows 1-2) and {args.paced_runs} (rows 3, 5)"
          f"{'; QUICK check, not for the README' if args.quick else ''}")
    print(line(heads))
    print(line(["-" * w for w in widths]))
    for row in rows:
        print(line(row))
    if failures:
        print(f"{len(failures)} run(s) failed and are left out of the medians: " + "; ".join(failures))


if __name__ == "__main__":
    sys.exit(main())
