#!/usr/bin/python3
"""A serial line of a given bit rate between this process's stdin/stdout and a program.

Usage: paced_relay.py [--drop RATE] [--corrupt RATE] [--seed N] BITS_PER_SECOND PROGRAM [ARGS...]

The program runs with its stdin and stdout on a socket pair; every byte that passes in
either direction takes 10 bits of line time (start bit, 8 data bits, stop bit), one byte
after the other, and is handed on once its last bit would be out. Bytes are handed on in
batches of about a millisecond, as a USB serial adapter hands them on in its frames. The
bench puts this behind socat, so that an lrzsz program and ours meet over the same paced
line. The relay ends when the program has ended and its last bytes are out, or shortly
after the far side has gone.

With --drop or --corrupt the line is faulty: each byte, in either direction, is lost with
the probability RATE, or has its bits changed (to another value) with the probability RATE,
drawn from --seed (each direction its own stream), so the same seed meets the same faults
at the same byte counts.
"""

import os
import random
import selectors
import socket
import subprocess
import sys
import time
from collections import deque

BITS_PER_BYTE = 10
BATCH_S = 0.001
# After the far side has gone, the program gets this long to end by itself.
GRACE_S = 1.0


class Direction:
    """One direction of the line: bytes wait here until their last bit is out."""

    def __init__(self, dst_fd, byte_s, drop=0.0, corrupt=0.0, seed=0):
        self.dst_fd = dst_fd
        self.byte_s = byte_s
        self.queue = deque()  # (time the byte is out, byte)
        self.line_free = 0.0
        self.drop = drop
        self.corrupt = corrupt
        self.dice = random.Random(seed)

    def take(self, data, now):
        t = max(self.line_free, now)
        for b in data:
            t += self.byte_s  # a lost or damaged byte took its time on the line all the same
            if self.drop or self.corrupt:
                roll = self.dice.random()
                if roll < self.drop:
                    continue
                if roll < self.drop + self.corrupt:
                    b ^= self.dice.randrange(1, 256)
            self.queue.append((t, b))
        self.line_free = t

    def next_due(self):
        return self.queue[0][0] if self.queue else None

    def hand_on(self, now):
        out = bytearray()
        while self.queue and self.queue[0][0] <= now:
            out.append(self.queue.popleft()[1])
        while out:
            try:
                n = os.write(self.dst_fd, out)
            except BlockingIOError:
                time.sleep(BATCH_S)
                continue
            except OSError:
                self.queue.clear()  # the reader is gone
                return
            del out[:n]


def main():
    args = sys.argv[1:]
    faults = {"--drop": 0.0, "--corrupt": 0.0, "--seed": 0}
    while args and args[0] in faults:
        if len(args) < 2:
            sys.exit(__doc__)
        faults[args[0]] = (int if args[0] == "--seed" else float)(args[1])
        args = args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    byte_s = BITS_PER_BYTE / int(args[0])
    drop, corrupt, seed = faults["--drop"], faults["--corrupt"], faults["--seed"]
    ours, theirs = socket.socketpair()
    program = subprocess.Popen(args[1:], stdin=theirs, stdout=theirs)
    theirs.close()
    far_in, far_out = sys.stdin.fileno(), sys.stdout.fileno()
    to_program = Direction(ours.fileno(), byte_s, drop, corrupt, seed * 2 + 1)
    to_far = Direction(far_out, byte_s, drop, corrupt, seed * 2 + 2)
    sel = selectors.DefaultSelector()
    sel.register(far_in, selectors.EVENT_READ, to_program)
    sel.register(ours.fileno(), selectors.EVENT_READ, to_far)
    far_gone_at = None
    program_done = False
    while True:
        now = time.monotonic()
        dues = [d for d in (to_program.next_due(), to_far.next_due()) if d is not None]
        timeout = max(min(dues) - now, BATCH_S) if dues else 0.1
        for key, _ in sel.select(timeout):
            try:
                data = os.read(key.fd, 4096)
            except OSError:
                data = b""
            if data:
                key.data.take(data, time.monotonic())
                continue
            sel.unregister(key.fd)
            if key.fd == far_in:
                far_gone_at = time.monotonic()
                ours.shutdown(socket.SHUT_WR)
            else:
                program_done = True
        now = time.monotonic()
        to_program.hand_on(now)
        to_far.hand_on(now)
        if program_done and program.poll() is not None and not to_far.queue:
            break
        if far_gone_at is not None and now - far_gone_at > GRACE_S:
            if program.poll() is None:
                program.terminate()
            break
    try:
        program.wait(timeout=5)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
    return program.returncode


if __name__ == "__main__":
    sys.exit(main())
