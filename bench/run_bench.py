#!/usr/bin/python3
"""Kestrel's performance figures, measured side by side in one run and printed as one table.

  1. our sender against lrzsz's (sx -k), both sending to lrzsz's rx -c
  2. our receiver against lrzsz's (rx -c), both receiving from lrzsz's sx -k
  3. line efficiency of an update against the simulated scanner paced at a real bit rate
  4. peak resident size of an update with a 64 MiB image
  5. CPU seconds per wall second of the sender during a paced update
  6. CPU seconds per wall second of our sender and receiver, and of lrzsz's, each on the
     same line paced at a real bit rate (bench/paced_relay.py between the two programs)
  7. line efficiency of an update at 115200 bit/s while two busy loops compete for the cores
  8. eight updates at once, each against a simulated scanner of its own at 115200 bit/s:
     the line efficiency of each, and the CPU of all sixteen processes together

Every lrzsz peer runs behind socat on a socketpair, with our side (or the other lrzsz
program) on socat's pseudo-terminal: lrzsz flushes its tty when it exits, and on a bare
pty the other side would lose its last ACK now and then.

The figures are medians of several runs; a run whose file arrives wrong counts as failed
and is left out of the median. A figure that misses its target is marked MISS, but the
script still ends with 0: a benchmark measures, it does not judge a build.

Usage: run_bench.py --bin BUILD/tools [--runs N] [--paced-runs N] [--quick] [--rows 1,6] [--bauds 115200]
                    [--sim-receiver written|ours]

Rows 3, 5, 7 and 8 update kestrel-sim, whose receiver (the scanner's as written, by default, or
ours) decides how soon the end of a transfer is acknowledged; --sim-receiver chooses it, and the
table says which one ran.
"""

import argparse
import datetime
import os
import platform
import re
import shlex
import shutil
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

# The paced line between two programs of row 6.
PACED_RELAY = Path(__file__).resolve().parent / "paced_relay.py"

# Updates run at once in row 8, and the busy loops of row 7.
FLEET_SIZE = 8
BUSY_LOOPS = 2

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


def run_with_cpu(argv, env, cwd, log, limit_s, stdin=subprocess.DEVNULL, stdout=None):
    """Runs `argv` to its end; returns (exit code or None when stopped, wall seconds, CPU
    seconds of the process, user and system)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout or log, stderr=log)
    code, cpu = wait_with_cpu(proc, limit_s)
    return code, time.monotonic() - start, cpu


def kill_after(proc, limit_s):
    """A started timer that kills `proc` after `limit_s` seconds, unless cancelled. It only
    signals: the one wait for the process is the caller's."""
    timer = threading.Timer(limit_s, os.kill, args=(proc.pid, signal.SIGKILL))
    timer.start()
    return timer


def wait_with_cpu(proc, limit_s=None):
    """Waits for `proc` (started by this script), at most `limit_s` seconds when given;
    returns (exit code or None when it had to be stopped, its CPU seconds)."""
    timer = kill_after(proc, limit_s) if limit_s is not None else None
    try:
        _, status, usage = os.wait4(proc.pid, 0)
    finally:
        if timer is not None:
            timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    stopped = proc.returncode < 0
    return (None if stopped else proc.returncode), usage.ru_utime + usage.ru_stime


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
# An update by kestrel-cli, its progress lines timed as they come.

class WatchedUpdate:
    """`kestrel-cli update --yes IMAGE` (on `port`, or the default COM4), started at once.

    The transfer's own time comes from kestrel-cli's progress lines on stderr (one at every
    tenth of the blocks off a terminal, and one when the transfer ends): from the first line
    to the last, the blocks counted between them went over the line. This leaves out the
    command exchange before the transfer and the report wait after it."""

    def __init__(self, cli, env, cwd, image_path, port=None):
        argv = [str(cli), "update", "--yes", *(["--port", port] if port else []), str(image_path)]
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = []
        self.marks = []  # (monotonic time, blocks done, total blocks, sender CPU seconds)
        self.limit = kill_after(self.proc, TRANSFER_LIMIT_S)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.monotonic()
            self.lines.append(line)
            match = PROGRESS_LINE.search(line)
            if match:
                self.marks.append((now, int(match.group(1)), int(match.group(2)), cpu_seconds(self.proc.pid)))

    def finish(self, log):
        """Waits for the update to end; returns (exit code or None when it had to be
        stopped, its CPU seconds). Its output goes to `log`."""
        # The output first: the CPU of its last progress line is read while the process is
        # still there to read (it stays until it is waited for).
        self.reader.join()
        code, cpu = wait_with_cpu(self.proc)
        self.limit.cancel()
        log.writelines(self.lines)
        log.flush()
        return code, cpu

    def transfer_figures(self, baud):
        """(line efficiency, sender CPU seconds per wall second) over the transfer, or None
        when the progress lines do not show a whole transfer."""
        marks = self.marks
        if len(marks) < 2 or marks[-1][1] != marks[-1][2] or marks[0][3] is None or marks[-1][3] is None:
            return None
        (t0, n0, _, cpu0), (t1, n1, _, cpu1) = marks[0], marks[-1]
        image_bytes = (n1 - n0) * 1024
        return image_bytes / (t1 - t0) / (baud / 10), (cpu1 - cpu0) / (t1 - t0)


# ---------------------------------------------------------------------------------------
# The measurements.

@dataclass
class Bench:
    cli: Path
    sim: Path
    work: Path
    log: object
    sim_receiver: str = "written"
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

    # Rows 1, 2 and 6 ------------------------------------------------------------------
    def transfer_once(self, direction, image_path, image, ours, baud=None):
        """One bare transfer between our side of socat's pty and an lrzsz peer behind it:
        "send" (kestrel-cli send or sx -k, to rx -c) or "receive" (kestrel-cli receive or
        rx -c, from sx -k). With `baud`, the line between them is paced at that rate.
        Returns (wall seconds, CPU seconds of the program on our side), or None."""
        run = self.fresh(direction if baud is None else f"{direction}-{baud}")
        peer_program = ("rx -c -U received.bin" if direction == "send"
                        else f"sx -k {shlex.quote(str(image_path))}")
        if baud is not None:
            peer_program = f"/usr/bin/python3 {shlex.quote(str(PACED_RELAY))} {baud} {peer_program}"
        limit_s = BARE_TRANSFER_LIMIT_S if baud is None else TRANSFER_LIMIT_S
        peer = SocatPeer(run, "COM5", peer_program, run, self.log)
        if ours:
            target = str(image_path) if direction == "send" else "received.bin"
            code, wall, cpu = run_with_cpu([str(self.cli), direction, "--port", "COM5", target],
                                           self.env(run), run, self.log, limit_s)
        else:
            argv = ["sx", "-k", str(image_path)] if direction == "send" else ["rx", "-c", "-U", "received.bin"]
            code, wall, cpu = self.lrzsz_on_pty(argv, peer.link, run, limit_s)
        clean = peer.finish()
        ok = code == 0 and clean and arrived_whole(image, run / "received.bin")
        if not ok:
            program = f"kestrel-cli {direction}" if ours else " ".join(argv[:2])
            self.note_failure(f"{program} of {len(image)} bytes{'' if baud is None else f' at {baud} bit/s'}"
                              f"{' (stopped at the time limit)' if code is None else ''}")
        return (wall, cpu) if ok else None

    def lrzsz_on_pty(self, argv, link, cwd, limit_s):
        """An lrzsz program on our side of the pty, as kestrel-cli would be; the clock runs
        from before the pty is opened, as kestrel-cli's includes its own open."""
        start = time.monotonic()
        with open(link, "rb", buffering=0) as tty_in, open(link, "wb", buffering=0) as tty_out:
            proc = subprocess.Popen(argv, cwd=cwd, stdin=tty_in, stdout=tty_out, stderr=self.log)
        code, cpu = wait_with_cpu(proc, limit_s)
        return code, time.monotonic() - start, cpu

    # Rows 3, 5, 7 and 8 ------------------------------------------------------------
    def start_sim(self, run, extra, name="sim"):
        out_path = run / f"{name}.out"
        out = open(out_path, "w+")
        sim = subprocess.Popen([str(self.sim), "--receiver", self.sim_receiver, *extra], env=self.env(run), cwd=run,
                               stdin=subprocess.DEVNULL, stdout=out, stderr=self.log)

        def ready():
            out.seek(0)
            return any(line.startswith("ready ") for line in out) or sim.poll() is not None

        wait_for(ready, SIM_READY_LIMIT_S, 0.02)
        out.close()
        if sim.poll() is not None or not any(l.startswith("ready ") for l in open(out_path)):
            stop(sim)
            raise RuntimeError(f"kestrel-sim did not start (see {self.log.name})")
        return sim

    def paced_update_once(self, image_path, image, baud, busy_loops=0):
        """One update against the scanner paced at `baud`, with `busy_loops` processes
        spinning meanwhile. Returns (line efficiency, sender CPU seconds per wall second)
        over the transfer itself, or None."""
        run = self.fresh(f"paced{baud}")
        sim = self.start_sim(run, ["--pace", str(baud), "--report-delay", "0"])
        loops = [subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"], stdin=subprocess.DEVNULL)
                 for _ in range(busy_loops)]
        try:
            update = WatchedUpdate(self.cli, self.env(run), run, image_path)
            code, _ = update.finish(self.log)
        finally:
            for proc in loops + [sim]:
                stop(proc)
        result = update.transfer_figures(baud) if code == 0 else None
        if result is None:
            self.note_failure(f"paced update at {baud} bit/s")
        return result

    def fleet_once(self, image_path, image, baud):
        """FLEET_SIZE updates at once, each by a kestrel-cli of its own against a simulated
        scanner of its own paced at `baud` (COM1, COM2, ...). Returns (the line efficiency of
        each, or None where it failed; CPU seconds per wall second of all the processes
        together, from when the updates start until the last one has ended)."""
        run = self.fresh("fleet")
        ports = [f"COM{n}" for n in range(1, FLEET_SIZE + 1)]
        # Each update its own copy of the image: the program opens its image for exclusive
        # use while it reads it, so updates that start at the same moment on one file would
        # wait for each other there, and the row is about the lines, not about the file.
        images = {}
        for port in ports:
            (run / f"image-{port}").mkdir()  # not named as the port: the run is the port directory
            images[port] = run / f"image-{port}" / image_path.name
            shutil.copyfile(image_path, images[port])
        sims = []
        try:
            for port in ports:
                sims.append(self.start_sim(run, ["--port", port, "--pace", str(baud), "--report-delay", "0",
                                                 "--save", f"received-{port}.bin"], name=f"sim-{port}"))
            sims_cpu_before = sum(cpu_seconds(sim.pid) or 0 for sim in sims)
            start = time.monotonic()
            updates = [WatchedUpdate(self.cli, self.env(run), run, images[port], port) for port in ports]
            ended = [update.finish(self.log) for update in updates]
            wall = time.monotonic() - start
            sims_cpu = sum(cpu_seconds(sim.pid) or 0 for sim in sims) - sims_cpu_before
        finally:
            for sim in sims:
                stop(sim)
        efficiencies = []
        for port, update, (code, _) in zip(ports, updates, ended):
            figures = update.transfer_figures(baud) if code == 0 else None
            if figures is None or not arrived_whole(image, run / f"received-{port}.bin"):
                self.note_failure(f"update on {port} of {FLEET_SIZE} at once")
                figures = None
            efficiencies.append(None if figures is None else figures[0])
        total_cpu = sims_cpu + sum(cpu for _, cpu in ended)
        return efficiencies, total_cpu / wall

    # Row 4 ---------------------------------------------------------------------------
    def peak_rss_once(self, image_path):
        """Peak resident size (KiB) of a whole update, from GNU time's %M."""
        run = self.fresh("memory")
        sim = self.start_sim(run, ["--report-delay", "0"])
        report = run / "time.txt"
        try:
            code, _, _ = run_with_cpu(["/usr/bin/time", "-o", str(report), "-f", "%M",
                                       str(self.cli), "update", "--yes", str(image_path)],
                                      self.env(run), run, self.log, TRANSFER_LIMIT_S)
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


def median_of(results, index):
    """The median of one figure of several results (tuples, or None for a failed run)."""
    return median([r[index] for r in results if r is not None])


def cpu_rate(result):
    """CPU seconds per wall second of a (wall seconds, CPU seconds) result."""
    return None if result is None else result[1] / result[0]


@dataclass
class Figures:
    transfer_rows: list  # (direction, size, our seconds, lrzsz seconds)
    paced_rows: list     # (baud, line efficiency, sender CPU s/s)
    big: int
    rss_kib: object
    cpu_rows: list       # (direction, size, baud, our CPU s/s, lrzsz CPU s/s)
    busy_efficiency: object
    fleet_size: int
    fleet_efficiencies: list
    fleet_cpu: object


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
    parser.add_argument("--rows", default="1,2,3,4,5,6,7,8",
                        help="the rows to measure, e.g. 6 or 1,6 (default: all); 3 and 5 come together")
    parser.add_argument("--sim-receiver", choices=["written", "ours"], default="written",
                        help="the simulated scanner's receiver in rows 3, 5, 7 and 8 (default: written, the scanner's own)")
    parser.add_argument("--bauds", help="the paced bit rates of rows 3, 5 and 6, e.g. 115200 (default: 11520,115200)")
    args = parser.parse_args()
    rows = {int(r) for r in args.rows.split(",") if r.strip()}
    if args.quick:
        args.runs = args.paced_runs = 1

    cli, sim = args.bin / "kestrel-cli", args.bin / "kestrel-sim"
    for tool in (cli, sim, Path("/usr/bin/time")):
        if not os.access(tool, os.X_OK):
            sys.exit(f"run_bench: {tool} is missing")

    sizes = [64 * KIB, 1 * MIB] if args.quick else [64 * KIB, 1 * MIB, 8 * MIB]
    bauds = [115200] if args.quick else [11520, 115200]
    if args.bauds:
        bauds = [int(b) for b in args.bauds.split(",")]
    big = 8 * MIB if args.quick else 64 * MIB
    # Row 6: about half a minute of transfer at either rate (a few seconds when quick).
    cpu_sizes = {11520: 32 * KIB, 115200: 32 * KIB if args.quick else 256 * KIB}
    fleet_size = 32 * KIB if args.quick else 256 * KIB

    with tempfile.TemporaryDirectory(prefix="kestrel-bench.") as tmp:
        work = Path(tmp)
        log = open(work / "bench.log", "w")
        keep_log = Path(os.environ.get("KESTREL_BENCH_LOG", "")) if os.environ.get("KESTREL_BENCH_LOG") else None
        bench = Bench(cli=cli, sim=sim, work=work, log=log, sim_receiver=args.sim_receiver)
        images = {}
        for size in sorted(set(sizes + [64 * KIB, big, fleet_size, *cpu_sizes.values()])):
            folder = work / f"image-{size}"
            folder.mkdir()
            path = folder / SIM_IMAGE_NAME
            data = os.urandom(size)
            path.write_bytes(data)
            images[size] = (path, data)

        started = datetime.datetime.now()
        machine = machine_text()  # the load at the start, for the table as well
        print(f"bench: {started:%Y-%m-%d %H:%M}, {machine}", file=sys.stderr)

        transfer_rows = []
        for direction in [d for d, row in (("send", 1), ("receive", 2)) if row in rows]:
            for size in sizes:
                path, data = images[size]
                print(f"bench: {direction} {size_name(size)} x{args.runs} each", file=sys.stderr)
                ours, theirs = [], []
                # Interleaved, so that a busy spell of the shared machine falls on both.
                for _ in range(args.runs):
                    ours.append(bench.transfer_once(direction, path, data, True))
                    theirs.append(bench.transfer_once(direction, path, data, False))
                transfer_rows.append((direction, size, median_of(ours, 0), median_of(theirs, 0)))

        paced_rows = []
        for baud in bauds if rows & {3, 5} else []:
            path, data = images[64 * KIB]
            print(f"bench: paced update {baud} bit/s x{args.paced_runs}", file=sys.stderr)
            results = [bench.paced_update_once(path, data, baud) for _ in range(args.paced_runs)]
            paced_rows.append((baud, median_of(results, 0), median_of(results, 1)))

        cpu_rows = []
        for baud in bauds if 6 in rows else []:
            size = cpu_sizes[baud]
            path, data = images[size]
            for direction in ("send", "receive"):
                print(f"bench: {direction} {size_name(size)} on a line paced at {baud} bit/s x{args.paced_runs} each",
                      file=sys.stderr)
                ours, theirs = [], []
                for _ in range(args.paced_runs):
                    ours.append(cpu_rate(bench.transfer_once(direction, path, data, True, baud)))
                    theirs.append(cpu_rate(bench.transfer_once(direction, path, data, False, baud)))
                cpu_rows.append((direction, size, baud, median(ours), median(theirs)))

        busy_efficiency = None
        if 7 in rows:
            path, data = images[64 * KIB]
            print(f"bench: paced update 115200 bit/s with {BUSY_LOOPS} busy loops x{args.paced_runs}", file=sys.stderr)
            results = [bench.paced_update_once(path, data, 115200, BUSY_LOOPS) for _ in range(args.paced_runs)]
            busy_efficiency = median_of(results, 0)

        fleet_efficiencies, fleet_cpu = [], None
        if 8 in rows:
            path, data = images[fleet_size]
            print(f"bench: {FLEET_SIZE} updates of {size_name(fleet_size)} at once, 115200 bit/s x{args.paced_runs}",
                  file=sys.stderr)
            fleets = [bench.fleet_once(path, data, 115200) for _ in range(args.paced_runs)]
            fleet_efficiencies = [median([f[0][i] for f in fleets]) for i in range(FLEET_SIZE)]
            fleet_cpu = median([f[1] for f in fleets])

        rss_kib = None
        if 4 in rows:
            print(f"bench: peak memory, {size_name(big)} image", file=sys.stderr)
            big_path, _ = images[big]
            rss_kib = bench.peak_rss_once(big_path)

        log.close()
        if keep_log is not None:
            keep_log.write_bytes((work / "bench.log").read_bytes())

    print_table(started, machine, args, rows, Figures(transfer_rows, paced_rows, big, rss_kib, cpu_rows, busy_efficiency,
                                       fleet_size, fleet_efficiencies, fleet_cpu), bench.failures)
    return 0


def fmt_percent(value):
    return "failed" if value is None else f"{value * 100:.1f} %"


def fmt_cpu(value):
    return "failed" if value is None else f"{value:.3f} CPU s/s"


# Targets of the table.
EFFICIENCY_TARGET = {11520: 0.98, 115200: 0.985}
CPU_TARGET = 0.02
BUSY_EFFICIENCY_TARGET = 0.97
FLEET_EFFICIENCY_TARGET = 0.97
FLEET_CPU_TARGET = 0.3


def print_table(started, machine, args, wanted, fig, failures):
    rows = []  # (figure, measured, reference, ratio, target, verdict)
    for direction, size, ours, theirs in fig.transfer_rows:
        ratio = ours / theirs if ours and theirs else None
        if direction == "send":
            figure = f"1 send {size_name(size)}: kestrel-cli send | sx -k, to rx -c"
        else:
            figure = f"2 receive {size_name(size)}: kestrel-cli receive | rx -c, from sx -k"
        rows.append((figure, fmt_s(ours), fmt_s(theirs), "-" if ratio is None else f"{ratio:.2f}",
                     "<= 1.00 x lrzsz", "-" if ratio is None else verdict(ratio <= 1.0)))
    for baud, efficiency, _ in fig.paced_rows:
        target = EFFICIENCY_TARGET.get(baud, 0.98)
        rows.append((f"3 line efficiency, update 64 KiB at {baud} bit/s", fmt_percent(efficiency), "max 99.5 %",
                     "-", f">= {target * 100:g} %", "-" if efficiency is None else verdict(efficiency >= target)))
    limit_kib = (2.1 * fig.big + 16 * MIB) / KIB
    rss_kib = fig.rss_kib
    if 4 in wanted:
        rows.append((f"4 peak resident size, update {size_name(fig.big)}",
                     "failed" if rss_kib is None else f"{rss_kib / KIB:.1f} MiB",
                     "-", "-" if rss_kib is None else f"{rss_kib * KIB / fig.big:.2f} x image",
                     f"<= {limit_kib / KIB:.1f} MiB", "-" if rss_kib is None else verdict(rss_kib <= limit_kib)))
    for baud, _, cpu in fig.paced_rows:
        rows.append((f"5 sender CPU during the update at {baud} bit/s", fmt_cpu(cpu), "-", "-",
                     f"<= {CPU_TARGET} CPU s/s", "-" if cpu is None else verdict(cpu <= CPU_TARGET)))
    for direction, size, baud, ours, theirs in fig.cpu_rows:
        program = "kestrel-cli send | sx -k" if direction == "send" else "kestrel-cli receive | rx -c"
        ratio = ours / theirs if ours is not None and theirs else None
        rows.append((f"6 CPU, {direction} {size_name(size)} paced at {baud} bit/s: {program}", fmt_cpu(ours),
                     fmt_cpu(theirs), "-" if ratio is None else f"{ratio:.2f}", "<= 1.00 x lrzsz",
                     "-" if ratio is None else verdict(ratio <= 1.0)))
    if 7 in wanted:
        rows.append((f"7 line efficiency, update 64 KiB at 115200 bit/s, {BUSY_LOOPS} busy loops",
                     fmt_percent(fig.busy_efficiency), "max 99.5 %", "-", f">= {BUSY_EFFICIENCY_TARGET * 100:g} %",
                     "-" if fig.busy_efficiency is None else verdict(fig.busy_efficiency >= BUSY_EFFICIENCY_TARGET)))
    for n, efficiency in enumerate(fig.fleet_efficiencies, 1):
        rows.append((f"8 {FLEET_SIZE} at once, update {size_name(fig.fleet_size)} at 115200 bit/s on COM{n}",
                     fmt_percent(efficiency), "max 99.5 %", "-", f">= {FLEET_EFFICIENCY_TARGET * 100:g} %",
                     "-" if efficiency is None else verdict(efficiency >= FLEET_EFFICIENCY_TARGET)))
    if 8 in wanted:
        rows.append((f"8 {FLEET_SIZE} at once: CPU of all {2 * FLEET_SIZE} processes (cli and sim)",
                     fmt_cpu(fig.fleet_cpu), "-", "-", f"<= {FLEET_CPU_TARGET} CPU s/s",
                     "-" if fig.fleet_cpu is None else verdict(fig.fleet_cpu <= FLEET_CPU_TARGET)))

    heads = ("figure", "ours", "lrzsz / bound", "ratio", "target", "")
    widths = [max(len(str(r[i])) for r in rows + [heads]) for i in range(len(heads))]

    def line(cells):
        return "  ".join(str(c).ljust(w) for c, w in zip(cells, widths)).rstrip()

    print(f"Kestrel performance, {started:%Y-%m-%d}, {machine}; load {os.getloadavg()[0]:.2f} at the end")
    print(f"Release build; medians of {args.runs} runs (rows 1-2) and {args.paced_runs} (rows 3, 5-8)"
          f"; the simulated scanner's receiver: {args.sim_receiver}"
          f"{'; QUICK check, not for the README' if args.quick else ''}")
    print(line(heads))
    print(line(["-" * w for w in widths]))
    for row in rows:
        print(line(row))
    if failures:
        print(f"{len(failures)} run(s) failed and are left out of the medians: " + "; ".join(failures))


if __name__ == "__main__":
    sys.exit(main())
