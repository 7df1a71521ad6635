#!/usr/bin/python3
"""Runs an XMODEM receiver on pipes and relays its bytes to our sender on standard input and
output (socat's end of our pseudo-terminal), losing the receiver's first ACK on the way.

    lost_ack_relay.py -- RECEIVER-COMMAND...

Our sender then hears nothing for its first packet, which the receiver has taken: after its
answer wait it sends the packet's first bytes alone, then the rest, and the receiver must take
that copy as the repeat it is. Everything else passes unchanged, both ways. Exit status: the
receiver's.
"""
import os
import select
import subprocess
import sys

ACK = 0x06


def main():
    command = sys.argv[sys.argv.index("--") + 1:]
    receiver = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    ours_in, ours_out = sys.stdin.fileno(), sys.stdout.fileno()
    from_receiver, to_receiver = receiver.stdout.fileno(), receiver.stdin.fileno()
    lost = False
    while True:
        ready, _, _ = select.select([ours_in, from_receiver], [], [], 0.2)
        if ours_in in ready:
            data = os.read(ours_in, 4096)
            if not data:
                break
            try:
                os.write(to_receiver, data)
            except BrokenPipeError:
                pass
        if from_receiver in ready:
            data = os.read(from_receiver, 4096)
            if not data:
                break
            if not lost and ACK in data:
                i = data.index(ACK)
                data = data[:i] + data[i + 1:]
                lost = True
            os.write(ours_out, data)
        if receiver.poll() is not None and not ready:
            break
    return receiver.wait()


if __name__ == "__main__":
    sys.exit(main())
