#!/usr/bin/env python3
"""Independent packer of the experience's records, written from their byte layouts: writes
data/ExperienceWire.txt (see TestSupport/record_wire.py)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402
from record_wire import code_bytes, write_cases  # noqa: E402


def height_code(offset):
    return math.trunc((F(offset) + 3) * F(127, 6) + F(1, 2))


def script(name):
    b = Bits()
    b.put(len(name), 8)
    for c in name:
        b.put(ord(c) & 0x7F, 7)
    return b.data()


def flag(v):
    b = Bits()
    b.put(v, 1)
    return b.data()


def slot(who, step):
    b = Bits()
    b.put(who, 64)
    b.put(step, 64)
    return b.data()


def slot_map(step, entries):
    b = Bits()
    b.put(step, 64)
    b.put(len(entries), 5)
    b.align()
    for index, _ in entries:
        b.put(index, 5)
    b.align()
    for _, offset in entries:
        b.put(height_code(offset), 7)
    return b.data()


def generic(values):
    b = Bits()
    b.put(len(values), 3)
    b.align()
    for v in values:
        b.put(v, 10)
    return b.data()


def bits(*fields):
    b = Bits()
    for value, width in fields:
        b.put(value, width)
    return b.data()


DOID = 0x0102030405060708

CASES = [
    ("scriptEmpty", code_bytes(16) + script("")),
    ("scriptName", code_bytes(16) + script("exp/chess.lua")),
    ("script255", code_bytes(16) + script("a" * 255)),
    ("autoChat", code_bytes(17) + flag(1)),
    ("slot0", code_bytes(18) + slot(DOID, 77)),
    ("slot19", code_bytes(37) + slot(DOID, 0xFFFFFFFFFFFFFFFF)),
    ("slotMapEmpty", code_bytes(38) + slot_map(5, [])),
    ("slotMapThree", code_bytes(38) + slot_map(9, [(0, 0), (19, -3), (7, 3)])),
    ("slotMapTwenty", code_bytes(38) + slot_map(1, [(i, F(i - 10, 4)) for i in range(20)])),
    ("excludeOutsiders", code_bytes(39) + flag(1)),
    ("genericEmpty", code_bytes(40) + generic([])),
    ("genericSix", code_bytes(40) + generic([0, 1, 512, 1000, 1022, 1023])),
    ("avatarGeneric", code_bytes(60) + generic([3, 4])),
    ("scriptUnderGameKit", code_bytes(0x82 * 256 + 16) + script("x")),
    ("join", code_bytes(16) + bits((19, 5), (DOID, 64), (31, 5))),
    ("leave", code_bytes(17) + bits((4, 5), (4095, 12))),
    ("leaveWrapped", code_bytes(17) + bits((4, 5), (4097 % 4096, 12))),
    ("joinAutoChat", code_bytes(18) + bits((DOID, 64), (70 % 64, 6))),
    ("avatarUpdateNone", code_bytes(19) + bits((2, 5), (0, 3))),
    ("avatarUpdateTwo", code_bytes(19) + bits((2, 5), (2, 3), (5, 3), (1023, 10), (0, 3), (17, 10))),
    ("removeBan", code_bytes(21) + bits((3, 5), (4095, 12), (1, 1))),
    ("removeNoBan", code_bytes(21) + bits((3, 5), (100, 12), (0, 1))),
    # As an experience hosted by an obstacle (record code 144) sends them.
    ("obstacleSlot0", code_bytes(144 * 256 + 18) + slot(DOID, 77)),
    # A leave asked at step 5000 with latency allowance 10: step 5000 + 10 + 24 + 1, modulo 4096.
    ("obstacleLeave", code_bytes(144 * 256 + 17) + bits((2, 5), ((5000 + 10 + 24 + 1) % 4096, 12))),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ExperienceWire.txt"),
                         CASES, sys.argv))
