#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/TARGET/) in the input layout of
fuzz/support/scripted_peer.h: a few target bytes, then chunks `ctl lenLo lenHi data`.
Run it again after changing that layout; the seeds are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SOH, STX, EOT, ACK, NAK, CAN, C = 0x01, 0x02, 0x04, 0x06, 0x15, 0x18, 0x43


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def packet(number, data):
    start = SOH if len(data) == 128 else STX
    return bytes([start, number & 0xFF, 255 - (number & 0xFF)]) + data + struct.pack(">H", crc16(data))


def pattern(n, seed=1):
    return bytes((i * 7 + seed * 13) % 251 + 1 for i in range(n))


def timed(delay_units, data):
    """Arrives delay_units * 32 ms after the timed chunk before it."""
    return bytes([delay_units & 0x7F]) + struct.pack("<H", len(data)) + data


def answer(delay_units, data):
    """Arrives delay_units * 32 ms after the program's next write."""
    return bytes([0x80 | (delay_units & 0x7F)]) + struct.pack("<H", len(data)) + data


# The sender's end: an EOT, and again after the receiver's NAK.
END = answer(1, bytes([EOT])) + answer(1, bytes([EOT]))

SEEDS = {
    "receive_packet": {
        "check_long": bytes([0x03, 1]) + packet(1, pattern(1024)) + b"\x00",
        "check_short_sealed": bytes([0x02, 7]) + packet(7, pattern(128))[:-2] + b"\x00\x00\x01",
        "check_repeat": bytes([0x03, 0]) + packet(255, pattern(1024, 3)) + b"\x00",
        "collect_long": bytes([0x00, 1]) + timed(1, packet(1, pattern(1024))),
        "collect_split_short": bytes([0x00, 2]) + timed(1, b"\x11\x22" + packet(2, pattern(128))[:50])
        + timed(2, packet(2, pattern(128))[50:]),
        "collect_repeat_wrap": bytes([0x04, 1]) + timed(1, packet(0, pattern(1024, 5))),
        "collect_eot": bytes([0x00, 1]) + timed(3, bytes([0x33, EOT])),
        "collect_cancel": bytes([0x00, 1]) + timed(1, bytes([CAN])) + timed(1, bytes([CAN])),
        "collect_bad_crc_sealed": bytes([0x08, 1]) + timed(1, packet(1, pattern(1024))[:-2] + b"\xAA\xBB"),
    },
    "xmodem_receive": {
        "two_packets": bytes([0x00]) + answer(1, packet(1, pattern(1024))) + answer(1, packet(2, pattern(128)))
        + END,
        "resend_after_nak": bytes([0x00]) + answer(1, packet(1, pattern(1024))[:-1] + b"\x00")
        + answer(1, packet(1, pattern(1024))) + END,
        "repeat_after_lost_ack": bytes([0x01]) + answer(1, packet(1, pattern(128))) + answer(1, packet(1, pattern(128)))
        + answer(1, packet(2, pattern(1024))) + END,
        "late_start": bytes([0x02]) + answer(100, b"") + answer(1, packet(1, pattern(1024))) + END,
        "cancel": bytes([0x00]) + answer(1, packet(1, pattern(1024))) + answer(1, bytes([CAN, CAN])),
        # An EOT in place of a packet's start byte, the rest of the packet behind it.
        "noise_eot_for_start": bytes([0x00]) + answer(1, packet(1, pattern(1024))) + answer(1, bytes([EOT]))
        + answer(1, packet(2, bytes([EOT]) + pattern(1023))[1:]),
        # A packet's block number 4 alone after its start byte was lost, twice, the rest of the
        # packet right behind the second.
        "block_number_alone": bytes([0x00]) + answer(1, packet(1, pattern(128))) + answer(1, packet(2, pattern(128)))
        + answer(1, packet(3, pattern(128))) + answer(1, bytes([EOT])) + answer(1, bytes([EOT]))
        + answer(1, packet(4, pattern(128))[2:]),
        # The end of a transfer with a byte of line noise around the EOT: a stray byte before it;
        # the EOT damaged (one NAK after a quiet second, then the EOT again and its repeat);
        # the EOT doubled.
        "stray_before_eot": bytes([0x00]) + answer(1, packet(1, pattern(1024))) + answer(1, b"\x55" + bytes([EOT]))
        + answer(1, bytes([EOT])),
        "damaged_eot": bytes([0x00]) + answer(1, packet(1, pattern(1024))) + answer(1, b"\x55") + END,
        "eot_doubled": bytes([0x00]) + answer(1, packet(1, pattern(128))) + answer(1, bytes([EOT, EOT]))
        + answer(1, bytes([EOT])),
        # A packet whose start byte was lost, then the EOT of a sender that took a stray ACK for
        # its answer: no file may come of it.
        "headless_packet_then_eot": bytes([0x00]) + answer(1, packet(1, pattern(128)))
        + answer(1, packet(2, pattern(128))[1:] + bytes([EOT])),
    },
    "xmodem_send": {
        "two_packets": bytes([0x00]) + struct.pack("<H", 1500) + timed(1, bytes([C])) + answer(1, bytes([ACK]))
        + answer(1, bytes([ACK])) + answer(1, bytes([NAK])) + answer(1, bytes([ACK])),
        "nak_then_ack": bytes([0x00]) + struct.pack("<H", 100) + timed(1, b"\x15C") + answer(1, bytes([NAK]))
        + answer(2, bytes([ACK])) + answer(1, bytes([ACK])),
        "empty_image": bytes([0x00]) + struct.pack("<H", 0) + timed(1, bytes([C])) + answer(1, bytes([ACK])),
        "start_request": bytes([0x01, 0, 0]) + timed(5, b"xx" + bytes([C])),
        "start_cancel": bytes([0x01, 0, 0]) + timed(5, bytes([CAN, CAN])),
        "block_ack": bytes([0x02, 0x00, 0x04]) + answer(1, b"\x00" + bytes([ACK])),
        "block_nak_can": bytes([0x02, 0x80, 0x00]) + answer(1, bytes([NAK])) + answer(1, bytes([CAN]))
        + answer(1, bytes([CAN])),
        "eot_nak_ack": bytes([0x03, 0, 0]) + answer(1, bytes([NAK])) + answer(1, bytes([ACK])),
    },
    "command_exchange": {
        "version": bytes([0x01]) + timed(1, b"VERSION1.00\r"),
        "os_file_name": bytes([0x11]) + answer(0, b"") + answer(0, b"_ZR3QUBXI.SY3\r"),
        "crlf_split": bytes([0x01]) + timed(1, b"VERS") + timed(2, b"ION\r\n2.") + timed(3, b"00\r\n"),
        "too_long": bytes([0x01]) + timed(1, b"V" * 3000),
        "framed": bytes([0x00, 1, STX, 1, 0x0D, 1, 0x03]) + timed(1, b"\x02VERSION\r1.00\r\x03"),
        "framed_two_byte": bytes([0x24, 2, 0x1B, 0x5B, 2, 0x0D, 0x0A, 2, 0x03, 0x17])
        + timed(1, b"\x1b[VERSION\r\n\x17"),
    },
    "watch_reports": {
        "success": bytes([0x01]) + timed(10, b"SYSTEM DUPLEXING\r") + timed(10, b"SYSTEM PROGRAM WRITE OK\r")
        + timed(10, b"SYSTEM POWER OFF\r"),
        "failure": bytes([0x01]) + timed(20, b"SYSTEM DUPLEXING\rSYSTEM PROGRAM WRITE NG\r"),
        "crlf_endings": bytes([0x05]) + timed(1, b"SYSTEM DUPLEXING\r\nSYSTEM PROGRAM WRITE OK\r\nSYSTEM POWER OFF\r\n"),
        "custom_texts": bytes([0x00, 3]) + b"OK\r" + bytes([3]) + b"NG\r" + bytes([50]) + timed(5, b"xxOK") + timed(5, b"\r"),
        "overflow": bytes([0x01]) + timed(1, b"x" * 2990) + timed(1, b"SYSTEM DUPLEXING\r"),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
