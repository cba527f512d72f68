#!/usr/bin/env python3
"""Independent packer of the vector terrain modification's records and the large-record time
record, written from their field tables; prints the bytes of the cases the record tests check, one
"name hex" line each (vtm_records.txt beside this script holds its output)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402


def rnd(x):
    return math.trunc(x + F(1, 2))


def local_steps(v):
    return rnd((F(v) + 1024) * F(2097151, 2048))


def vtm_header(face, level, x0, y0, dx, dy, step):
    b = Bits()
    b.put(32, 8)
    b.put(face, 3)
    b.put(level, 6)
    b.put(x0, 64)
    b.put(y0, 64)
    b.put(dx, 2)
    b.put(dy, 2)
    b.put(step, 64)
    b.zero(3)
    return b.data()


def vtm_local(parity, mode, pos=None, doid=None):
    b = Bits()
    b.put(2, 8)
    b.zero(8)
    b.zero(4)
    b.put(parity, 1)
    b.put(mode, 2)
    if mode in (0, 1):
        b.zero(1)
        b.zero(8)
        b.zero(1)
        for v in pos:
            b.put(local_steps(v), 21)
    else:
        b.put(doid, 64)
        b.zero(1)
    return b.data()


def vtm_name(name):
    raw = name.encode("utf-8")
    return bytes([5, len(raw)]) + raw


def large_time(code_bytes, time):
    b = Bits()
    for c in code_bytes:
        b.put(c, 8)
    b.put(time, 64)
    return b.data()


def vtm_data(samples):
    b = Bits()
    b.put(len(samples), 9)
    b.zero(7)
    for edited, height, attr in samples:
        b.put(edited, 1)
        b.put(height, 32)
        b.put(attr, 16)
    return b.data()


def sample_pattern(n):
    """The samples the tests build: every third unedited, heights and types from the index."""
    return [(0 if i % 3 == 0 else 1, (i * 0x01000193 + 7) & 0xFFFFFFFF, (i * 41) & 0xFFFF) for i in range(n)]


def main():
    cases = [
        ("header", vtm_header(2, 12, 5, -1, 3, 0, 123456789012)),
        ("localCarried", vtm_local(1, 2, doid=0x0123456789ABCDEF)),
        ("localOut", vtm_local(0, 0, pos=(1.5, -2.25, 1000))),
        ("name", vtm_name("H\u00fcgel 7")),
        ("largeDaspMan", bytes([128]) + large_time([5], 0x3FF0000000000000)),
        ("largeTimePrefixed", large_time([143, 5], 0x3FF0000000000000)),
        ("dataOne", vtm_data([(1, 0xFFFFFFFF, 0xFFFF)])),
        ("dataFull", vtm_data(sample_pattern(256))),
    ]
    for name, data in cases:
        print(name, data.hex())


if __name__ == "__main__":
    main()
