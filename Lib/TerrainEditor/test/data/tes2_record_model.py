#!/usr/bin/env python3
"""Independent packer of the edit session file's records, written from their field tables; prints
the bytes of the cases the record tests check, one "name hex" line each (tes2_records.txt beside
this script holds its output)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402


def header(status, face, level, x, y, step, version=1):
    b = Bits()
    b.put(20, 8)
    for value, width in ((version, 8), (status, 4), (face, 3), (level, 6), (x, 64), (y, 64), (step, 64)):
        b.put(value, width)
    return b.data()


def block(face, level, x, y, samples):
    b = Bits()
    b.put(21, 8)
    for value, width in ((face, 3), (level, 6), (x, 64), (y, 64), (len(samples), 9), (0, 6)):
        b.put(value, width)
    for height, attr, edited in samples:
        b.put(height, 32)
        b.put(attr, 16)
        b.put(edited, 1)
    return b.data()


def sample_pattern(n):
    """The samples the tests build: every fifth edited, heights and types from the index."""
    return [((i * 2654435761) & 0xFFFFFFFF, (i * 13 + 1) & 0xFFFF, 1 if i % 5 == 0 else 0) for i in range(n)]


def main():
    cases = [
        ("header", header(2, 4, 11, -1, 1234, 1234 * 30)),
        ("blockFull", block(5, 17, -3, 70000, sample_pattern(256))),
        ("blockTwo", block(1, 9, 300, 2, [(0xFFFFFFFE, 0xFFFF, 1), (5, 0, 0)])),
    ]
    for name, data in cases:
        print(name, data.hex())


if __name__ == "__main__":
    main()
