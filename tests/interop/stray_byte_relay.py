#!/usr/bin/python3
"""Runs an XMODEM sender on pipes and relays its bytes to our receiver on standard input and
output (socat's end of our pseudo-terminal), with one fault at the end of the transfer.

    stray_byte_relay.py before|instead -- SENDER-COMMAND...

It follows the sender's packets (SOH: 133 bytes, STX: 1029) to find its first EOT, then
  before:  puts one byte 0x55 on the line, waits a second, and passes the EOT on;
  instead: passes 0x55 in place of that EOT (an EOT the line damaged).
Everything else passes unchanged, both ways. Exit status: the sender's.
"""
import sys
import time

from peer_relay import relay

SOH, STX, EOT = 0x01, 0x02, 0x04
STRAY = b"\x55"


def main():
    mode = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    skip = 0         # bytes of the packet under way still to pass
    done = False     # the fault has been made

    def fault_at_first_eot(data, write):
        nonlocal skip, done
        out = bytearray()
        for b in data:
            if skip:
                skip -= 1
            elif b in (SOH, STX):
                skip = 132 if b == SOH else 1028
            elif b == EOT and not done:
                done = True
                write(bytes(out) + STRAY)
                out = bytearray()
                if mode == "instead":
                    continue
                time.sleep(1.0)
            out.append(b)
        write(bytes(out))

    return relay(command, fault_at_first_eot)


if __name__ == "__main__":
    sys.exit(main())
