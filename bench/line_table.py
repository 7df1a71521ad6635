#!/usr/bin/python3
"""Transfers in real time over one faulty paced line, lrzsz and kestrel-cli both ways.

Usage: line_table.py --bin DIR [--size BYTES] [--baud BPS] [--rate R ...] [--seeds N,N,...]

For each byte-fault rate R (each byte lost with probability R, and damaged with probability
R: the relay's --drop R --corrupt R) and each seed, four pairings move the same image over
the same line (bench/paced_relay.py between socat's pseudo-terminal and the far program,
with the same seed, so the same faults at the same byte counts): sx -> rx, sx -> kestrel-cli
receive, kestrel-cli send -> rx, kestrel-cli send -> kestrel-cli receive. A transfer counts
as completed when the receiving program ended with success and its file holds the image
(plus less than one block of padding). Prints one line a run and a Markdown table.
"""

import argparse
import os
import random
import shlex
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from run_bench import PACED_RELAY, SocatPeer, arrived_whole, stop, wait_for, wait_or_stop  # noqa: E402

LIMIT_S = 240  # a run that fails waits out its limits: up to about 70 s at the receivers
PAIRINGS = ["sx -> rx", "sx -> kestrel-cli receive", "kestrel-cli send -> rx", "kestrel-cli send -> kestrel-cli receive"]


def run_once(cli, pairing, image, rate, seed, baud, log):
    run = Path(tempfile.mkdtemp(prefix="kestrel-line-table-"))
    ports = run / "ports"
    ports.mkdir()
    image_path = run / "image.bin"
    image_path.write_bytes(image)
    received = run / "received.bin"
    env = dict(os.environ, KESTREL_PORT_DIR=str(ports))
    relay = f"/usr/bin/python3 {shlex.quote(str(PACED_RELAY))} --drop {rate} --corrupt {rate} --seed {seed} {baud}"
    sender, receiver = [side.strip() for side in pairing.split("->")]
    if receiver == "rx":
        far = f"{relay} rx -c -U {shlex.quote(str(received))}"
    elif sender == "sx":
        far = f"{relay} sx -k {shlex.quote(str(image_path))}"
    else:  # ours to ours: the far end is a second pseudo-terminal, COM6
        far = f"{relay} socat - PTY,rawer,link={shlex.quote(str(ports / 'COM6'))}"
    # socat would read the commas of the far command as options of its own address: the
    # command goes in a script.
    (run / "far.sh").write_text(f"exec {far}\n")
    peer = SocatPeer(ports, "COM5", f"/bin/sh {shlex.quote(str(run / 'far.sh'))}", run, log)
    procs = []
    start = time.monotonic()
    if far.endswith("COM6'") or far.endswith("COM6"):
        # socat makes COM6 only when the relay has started it, i.e. once COM5 is open.
        procs.append(subprocess.Popen([cli, "send", "--port", "COM5", str(image_path)], env=env, cwd=run,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log))
        wait_for((ports / "COM6").exists, 10)
        procs.insert(0, subprocess.Popen([cli, "receive", "--port", "COM6", str(received)], env=env, cwd=run,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    elif sender == "sx" and receiver == "rx":
        with open(peer.link, "rb", buffering=0) as tty_in, open(peer.link, "wb", buffering=0) as tty_out:
            procs.append(subprocess.Popen(["sx", "-k", str(image_path)], cwd=run, stdin=tty_in, stdout=tty_out,
                                          stderr=log))
    elif receiver == "rx":
        procs.append(subprocess.Popen([cli, "send", "--port", "COM5", str(image_path)], env=env, cwd=run,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    else:
        procs.append(subprocess.Popen([cli, "receive", "--port", "COM5", str(received)], env=env, cwd=run,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log))
    codes = [wait_or_stop(p, LIMIT_S) for p in procs]
    peer_clean = peer.finish()
    seconds = time.monotonic() - start
    # The receiver's verdict: kestrel-cli's exit status, or rx's (socat passes it on poorly,
    # so rx is judged by its file alone, which it writes only as it receives).
    receiver_ok = codes[0] == 0 if receiver.startswith("kestrel") else peer_clean
    ok = receiver_ok and arrived_whole(image, received)
    subprocess.run(["rm", "-rf", str(run)], check=False)
    return ok, seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", required=True, help="folder with kestrel-cli")
    parser.add_argument("--size", type=int, default=64 * 1024)
    parser.add_argument("--baud", type=int, default=115200)
    parser.add_argument("--rate", type=float, action="append", help="byte-fault rate of each kind (repeatable)")
    parser.add_argument("--seeds", default="1,2,3")
    args = parser.parse_args()
    rates = args.rate or [1e-4, 3e-4]
    seeds = [int(s) for s in args.seeds.split(",")]
    cli = str((Path(args.bin) / "kestrel-cli").resolve())
    log = open(Path(tempfile.gettempdir()) / "kestrel-line-table.log", "w")
    results = {}
    for rate in rates:
        for seed in seeds:
            image = random.Random(seed).randbytes(args.size)
            for pairing in PAIRINGS:
                ok, seconds = run_once(cli, pairing, image, rate, seed, args.baud, log)
                results.setdefault((rate, pairing), []).append(ok)
                print(f"line-table: {pairing}, drop {rate} + corrupt {rate}, seed {seed}: "
                      f"{'completed' if ok else 'FAILED'} in {seconds:.1f} s", flush=True)
    print(f"\n| line: {args.size // 1024} KiB at {args.baud} bit/s, drop R + corrupt R per byte | "
          + " | ".join(PAIRINGS) + " |")
    print("|---|" + "---:|" * len(PAIRINGS))
    for rate in rates:
        cells = [f"{sum(results[(rate, p)])} of {len(results[(rate, p)])}" for p in PAIRINGS]
        print(f"| R = {rate:g} | " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
