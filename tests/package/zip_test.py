#!/usr/bin/env python3
"""The Windows zip as a user gets it: its listing (one folder named after the version, with
kestrel.exe, kestrel-cli.exe and README.txt), both programs 64-bit Windows executables with an
icon, a manifest and a version record saying the version of the zip's name, and README.txt the
Windows user's README (CR LF line ends), not the developer one.

    zip_test.py ZIP VERSION
"""
import struct
import sys
import zipfile

# A version record's fixed part begins with this signature (VS_FIXEDFILEINFO).
FIXED_FILE_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
IMAGE_FILE_MACHINE_AMD64 = 0x8664
# Resource types: RT_GROUP_ICON, RT_VERSION, RT_MANIFEST.
RESOURCE_TYPES = {14: "icon", 16: "version record", 24: "manifest"}


def fail(text):
    print(f"FAIL: {text}")
    sys.exit(1)


def pe_header(exe):
    """Where the PE header starts, or None when the bytes are no PE image."""
    if exe[:2] != b"MZ" or len(exe) < 0x40:
        return None
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    return pe if exe[pe:pe + 4] == b"PE\0\0" else None


def machine_of(exe):
    pe = pe_header(exe)
    return None if pe is None else struct.unpack_from("<H", exe, pe + 4)[0]


def resource_types(exe):
    """The numbered resource types of a PE32+ image (its resource directory's top level)."""
    pe = pe_header(exe)
    sections, optional_size = struct.unpack_from("<H12xH", exe, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", exe, optional)[0] != 0x20B:  # PE32+
        return set()
    rva, size = struct.unpack_from("<II", exe, optional + 112 + 2 * 8)  # data directory 2: resources
    if size == 0:
        return set()
    for i in range(sections):
        _, vsize, vaddr, _, raw = struct.unpack_from("<8sIIII", exe, optional + optional_size + 40 * i)
        if vaddr <= rva < vaddr + vsize:
            root = raw + rva - vaddr
            break
    else:
        return set()
    named, numbered = struct.unpack_from("<HH", exe, root + 12)
    entries = root + 16 + 8 * named
    return {struct.unpack_from("<I", exe, entries + 8 * i)[0] for i in range(numbered)}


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
    wanted = tuple(int(n) for n in version.split(".")) + (0,)
    if not zipfile.is_zipfile(path):
        fail(f"{path} is no zip file (or is not there)")
    with zipfile.ZipFile(path) as archive:
        names = {n for n in archive.namelist() if not n.endswith("/")}
        if names != expected:
            fail(f"the zip holds {sorted(names)}, not {sorted(expected)}")
        for name in ("kestrel.exe", "kestrel-cli.exe"):
            exe = archive.read(folder + name)
            if machine_of(exe) != IMAGE_FILE_MACHINE_AMD64:
                fail(f"{name} is no 64-bit Windows program")
            missing = [what for kind, what in RESOURCE_TYPES.items() if kind not in resource_types(exe)]
            if missing:
                fail(f"{name} has no {', no '.join(missing)}")
            numbers, text = version_record(exe)
            if numbers != wanted or text != version:
                fail(f"{name}'s version record says {numbers} and {text!r}, the zip is {version}")
        readme = archive.read(folder + "README.txt")
    if b"\n" in readme.replace(b"\r\n", b""):
        fail("README.txt has line ends other than CR LF")
    text = readme.decode("utf-8")
    if not text.startswith(f"Kestrel {version} for Windows\r\n"):
        fail(f"README.txt is not the Windows user's README: it begins {text[:40]!r}")
    for needed in ("kestrel-cli ports", "Device Manager", "kestrel.exe"):
        if needed not in text:
            fail(f"README.txt does not say {needed!r}")
    if "./x" in text or "@" in text:
        fail("README.txt holds developer text or an unreplaced @VARIABLE@")
    print(f"PASS: {path}: {len(names)} files, both programs version {version} with icon and manifest")


if __name__ == "__main__":
    main()
