#!/usr/bin/env python3
"""Sets the two times chmcmd writes into a Compiled HTML Help file to one given time.

    chm_time.py FILE SECONDS_SINCE_1970

chmcmd records the time of day it ran, in milliseconds, in the file's header (big-endian) and in the
#SYSTEM file's entry 10 (little-endian), so that two compilations of the same pages differ. Both lie
outside the compressed section, so they can be rewritten in place: with the time of day of
SOURCE_DATE_EPOCH, every build of one commit gives the same bytes.
"""
import struct
import sys


def encint(data, pos):
    """A CHM variable-length number: 7 bits a byte, most significant first."""
    value = 0
    while True:
        byte = data[pos]
        pos += 1
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos


def directory_entries(data):
    """(name, section, offset, length) of every entry in the directory's listing chunks."""
    directory = struct.unpack_from("<Q", data, 0x48)[0]
    if data[directory:directory + 4] != b"ITSP":
        raise ValueError("no directory header (ITSP)")
    header_length, _, chunk_size = struct.unpack_from("<III", data, directory + 8)
    chunks = struct.unpack_from("<I", data, directory + 0x2C)[0]
    for number in range(chunks):
        chunk = directory + header_length + number * chunk_size
        if data[chunk:chunk + 4] != b"PMGL":
            continue
        free = struct.unpack_from("<I", data, chunk + 4)[0]
        pos, end = chunk + 0x14, chunk + chunk_size - free
        while pos < end:
            length, pos = encint(data, pos)
            name = data[pos:pos + length].decode("utf-8")
            pos += length
            section, pos = encint(data, pos)
            offset, pos = encint(data, pos)
            size, pos = encint(data, pos)
            yield name, section, offset, size


def set_time(data, milliseconds):
    if data[:4] != b"ITSF" or struct.unpack_from("<I", data, 4)[0] != 3:
        raise ValueError("not a version 3 ITSF (CHM) file")
    struct.pack_into(">I", data, 0x10, milliseconds)
    content = struct.unpack_from("<Q", data, 0x58)[0]
    for name, section, offset, size in directory_entries(data):
        if name != "/#SYSTEM":
            continue
        if section != 0:
            raise ValueError("#SYSTEM is compressed")
        start = content + offset
        pos, end = start + 4, start + size  # after the DWORD version
        while pos + 4 <= end:
            code, length = struct.unpack_from("<HH", data, pos)
            if code == 10 and length == 4:
                struct.pack_into("<I", data, pos + 4, milliseconds)
                return
            pos += 4 + length
        raise ValueError("#SYSTEM has no time (entry 10)")
    raise ValueError("no #SYSTEM file")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    path, seconds = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as chm:
        data = bytearray(chm.read())
    try:
        set_time(data, seconds % 86400 * 1000)
    except (ValueError, struct.error, IndexError, UnicodeDecodeError) as error:
        sys.exit(f"chm_time.py: {path}: {error}")
    with open(path, "wb") as chm:
        chm.write(data)


if __name__ == "__main__":
    main()
