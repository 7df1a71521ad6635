#!/usr/bin/python3
"""The python3-xmodem side of an interoperability test.

    python_peer.py recv DEVICE FILE   receive (CRC mode) into FILE
    python_peer.py send DEVICE FILE   send FILE in 1024-byte blocks, padded with 0x1A

DEVICE "-" is standard input and output (behind a relay). Prints "ready" once the port is
open (on standard error for "-"). Exit status 0 when the library reports success.
"""
import logging
import os
import select
import sys
import time

import serial
import xmodem

# The library's own wait for each answer, in seconds; short, so that a broken transfer ends
# within the test's time limit.
ANSWER_TIMEOUT = 5


class StdioPort:
    """Standard input and output, read the way pyserial reads a port: up to `size` bytes
    within `timeout` seconds."""

    timeout = 1
    write_timeout = 1

    def read(self, size):
        data = b""
        deadline = time.monotonic() + self.timeout
        while len(data) < size:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([0], [], [], left)[0]:
                break
            chunk = os.read(0, size - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def write(self, data):
        return os.write(1, data)

    def close(self):
        pass


def main():
    mode, device, path = sys.argv[1:4]
    logging.basicConfig(level=logging.WARNING, format="python-xmodem: %(message)s")
    if device == "-":
        port = StdioPort()
    else:
        port = serial.Serial(device, 115200, timeout=1)  # a pty carries any rate

    def getc(size, timeout=1):
        port.timeout = timeout
        data = port.read(size)
        return data or None

    def putc(data, timeout=1):
        port.write_timeout = timeout
        return port.write(data) or None

    modem = xmodem.XMODEM(getc, putc, mode="xmodem1k", pad=b"\x1a")
    print("ready", flush=True, file=sys.stderr if device == "-" else sys.stdout)
    if mode == "recv":
        with open(path, "wb") as stream:
            ok = modem.recv(stream, crc_mode=1, retry=8, timeout=ANSWER_TIMEOUT) is not None
    else:
        with open(path, "rb") as stream:
            ok = modem.send(stream, retry=8, timeout=ANSWER_TIMEOUT)
    port.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
