#!/usr/bin/env python3
"""Independent packer of the data-warehouse pylon's own record members, written from its field
tables; prints the bytes of the cases the record tests check, one "name hex" line each."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402


def rnd(x):
    return math.trunc(x + F(1, 2))


def length(v):
    return rnd((F(v) - F("0.2")) * 5)


def member(*fields):
    b = Bits()
    for value, width in fields:
        b.put(value, width)
    return b.data()


def theta(t):
    return rnd((F(t) + F("0.1")) * 65535 / F("360.2"))


def phi(p):
    return rnd((F(p) + F("90.1")) * 32767 / F("180.2"))


CASES = [
    ("bits", 32, member((7, 32))),
    ("pollLow", 33, member((rnd((F("0.5") - F("0.5")) * 2), 13), (0, 3))),
    ("pollHigh", 33, member((rnd((F(4096) - F("0.5")) * 2), 13), (0, 3))),
    ("pollMid", 33, member((rnd((F("2.5") - F("0.5")) * 2), 13), (0, 3))),
    ("shapeCone", 34, member((2, 2), (0, 6))),
    ("sphere", 35, member((length(10), 13), (0, 3))),
    ("sphereEnds", 35, member((length("1638.4"), 13), (0, 3))),
    ("box", 36, member((length(10), 13), (length("0.4"), 13), (length(1001), 13), (0, 1))),
    ("cone", 37, member((length("3.2"), 13), (length(10), 13), (0, 6))),
    # The standard global member: radius 2^22 (small float: exponent 2, mantissa 0).
    ("global", 1, member(((2 << 13) | 0, 18), (theta(10), 16), (phi(0), 15), (1, 1), (3, 8), (0, 6))),
]

if __name__ == "__main__":
    for name, code, body in CASES:
        print(f"{name} {(bytes([code]) + body).hex()}")
