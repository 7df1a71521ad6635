#!/usr/bin/env python3
"""The Windows zip as a user gets it: its listing (one folder named after the version, with
kestrel.exe, kestrel-cli.exe and README.txt), the programs 64-bit Windows executables, and
the version record of kestrel.exe saying the version of the zip's name.

    zip_test.py ZIP VERSION
"""
import struct
import sys
import zipfile

# A version record's fixed part begins with this signature (VS_FIXEDFILEINFO).
FIXED_FILE_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
IMAGE_FILE_MACHINE_AMD64 = 0x8664


def fail(text):
    print(f"FAIL: {text}")
    sys.exit(1)


def machine_of(exe):
    """The machine a PE executable is made for, or None when the bytes are no PE image."""
    if exe[:2] != b"MZ" or len(exe) < 0x40:
        return None
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    if exe[pe:pe + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", exe, pe + 4)[0]


def version_record(exe):
    """The file version numbers and the ProductVersion text of the version record."""
    at = exe.find(FIXED_FILE_INFO_SIGNATURE)
    if at < 0:
        return None, None
    ms, ls = struct.unpack_from("<II", exe, at + 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    key = "ProductVersion".encode("utf-16-le") + b"\0\0"
    k = exe.find(key, at)
    if k < 0:
        return numbers, None
    start = k + len(key)
    start += (4 - start % 4) % 4  # the value starts on a 32-bit boundary
    end = start
    while exe[end:end + 2] != b"\0\0":
        end += 2
    return numbers, exe[start:end].decode("utf-16-le")


def main():
    path, version = sys.argv[1], sys.argv[2]
    folder = f"kestrel-{version}-windows-x64/"
    expected = {folder + name for name in ("kestrel.exe", "kestrel-cli.exe", "README.txt")}
    if not zipfile.is_zipfile(path):
        fail(f"{path} is no zip file (or is not there)")
    with zipfile.ZipFile(path) as archive:
        names = {n for n in archive.namelist() if not n.endswith("/")}
        if names != expected:
            fail(f"the zip holds {sorted(names)}, not {sorted(expected)}")
        for name in ("kestrel.exe", "kestrel-cli.exe"):
            if machine_of(archive.read(folder + name)) != IMAGE_FILE_MACHINE_AMD64:
                fail(f"{name} is no 64-bit Windows program")
        readme = archive.read(folder + "README.txt")
        if not readme.startswith(b"# Kestrel") or b"\n" in readme.replace(b"\r\n", b""):
            fail("README.txt is not the README with CR LF line ends")
        numbers, text = version_record(archive.read(folder + "kestrel.exe"))
    wanted = tuple(int(n) for n in version.split(".")) + (0,)
    if numbers != wanted or text != version:
        fail(f"kestrel.exe's version record says {numbers} and {text!r}, the zip is {version}")
    print(f"PASS: {path}: {len(names)} files, kestrel.exe version {text}")


if __name__ == "__main__":
    main()
