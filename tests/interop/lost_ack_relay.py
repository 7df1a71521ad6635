#!/usr/bin/python3
"""Runs an XMODEM receiver on pipes and relays its bytes to our sender on standard input and
output (socat's end of our pseudo-terminal), losing the receiver's first ACK on the way.

    lost_ack_relay.py -- RECEIVER-COMMAND...

Our sender then hears nothing for its first packet, which the receiver has taken: after its
answer wait it sends the packet's first bytes alone, then the rest, and the receiver must take
that copy as the repeat it is. Everything else passes unchanged, both ways. Exit status: the
receiver's.
"""
import sys

from peer_relay import relay

ACK = 0x06


def main():
    command = sys.argv[sys.argv.index("--") + 1:]
    lost = False

    def lose_first_ack(data, write):
        nonlocal lost
        if not lost and ACK in data:
            i = data.index(ACK)
            data = data[:i] + data[i + 1:]
            lost = True
        write(data)

    return relay(command, lose_first_ack)


if __name__ == "__main__":
    sys.exit(main())
