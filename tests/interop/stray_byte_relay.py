#!/usr/bin/python3
"""Runs an XMODEM sender on pipes and relays its bytes to our receiver on standard input and
output (socat's end of our pseudo-terminal), with one fault at the end of the transfer.

    stray_byte_relay.py before|instead -- SENDER-COMMAND...

It follows the sender's packets (SOH: 133 bytes, STX: 1029) to find its first EOT, then
  before:  puts one byte 0x55 on the line, waits a second, and passes the EOT on;
  instead: passes 0x55 in place of that EOT (an EOT the line damaged).
Everything else passes unchanged, both ways. Exit status: the sender's.
"""
import os
import select
import subprocess
import sys
import time

SOH, STX, EOT = 0x01, 0x02, 0x04
STRAY = b"\x55"


def main():
    mode = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    sender = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    ours_in, ours_out = sys.stdin.fileno(), sys.stdout.fileno()
    from_sender, to_sender = sender.stdout.fileno(), sender.stdin.fileno()
    skip = 0         # bytes of the packet under way still to pass
    done = False     # the fault has been made
    while True:
        ready, _, _ = select.select([ours_in, from_sender], [], [], 0.2)
        if ours_in in ready:
            data = os.read(ours_in, 4096)
            if not data:
                break
            try:
                os.write(to_sender, data)
            except BrokenPipeError:
                pass
        if from_sender in ready:
            data = os.read(from_sender, 4096)
            if not data:
                break
            out = bytearray()
            for b in data:
                if skip:
                    skip -= 1
                elif b in (SOH, STX):
                    skip = 132 if b == SOH else 1028
                elif b == EOT and not done:
                    done = True
                    os.write(ours_out, bytes(out) + STRAY)
                    out = bytearray()
                    if mode == "instead":
                        continue
                    time.sleep(1.0)
                out.append(b)
            os.write(ours_out, bytes(out))
        if sender.poll() is not None and not ready:
            break
    return sender.wait()


if __name__ == "__main__":
    sys.exit(main())
