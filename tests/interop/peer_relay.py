"""The relay loop of the fault relays: an XMODEM peer on pipes, its bytes passed to and from
our program on standard input and output (socat's end of our pseudo-terminal)."""
import os
import select
import subprocess
import sys


def relay(command, pass_on):
    """Runs `command` on pipes until it or our side ends. What our side writes reaches the
    peer unchanged; each piece the peer writes goes to `pass_on(data, write)`, which hands on
    what our side is to get with `write(bytes)`. Returns the peer's exit status."""
    peer = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    ours_in, ours_out = sys.stdin.fileno(), sys.stdout.fileno()
    from_peer, to_peer = peer.stdout.fileno(), peer.stdin.fileno()
    while True:
        ready, _, _ = select.select([ours_in, from_peer], [], [], 0.2)
        if ours_in in ready:
            data = os.read(ours_in, 4096)
            if not data:
                break
            try:
                os.write(to_peer, data)
            except BrokenPipeError:
                pass
        if from_peer in ready:
            data = os.read(from_peer, 4096)
            if not data:
                break
            pass_on(data, lambda out: os.write(ours_out, out))
        if peer.poll() is not None and not ready:
            break
    return peer.wait()
