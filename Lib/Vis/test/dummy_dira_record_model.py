#!/usr/bin/env python3
"""Independent packer of the dummy server's records, written from their field tables: writes
data/DummyDiraWire.txt (see TestSupport/record_wire.py)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402
from record_wire import write_cases  # noqa: E402


def rounded(v, lo, hi):
    """Adds one half and truncates, within the field."""
    n = math.floor(F(v) + F(1, 2))
    return max(lo, min(hi, n))


def coordinate(b, v):
    b.put(rounded(F(v) + 8388608, 0, (1 << 24) - 1), 24)


def offset(b, v):
    b.put(rounded((F(v) + 256) * 8, 0, 4095), 12)


def heading(b, h):
    b.put(rounded((F(h) + 180) / 3, 0, 127), 7)


def static_record(clide, addr, port, visible, uu_version, uu_pending, vis_class, product, owner, uu_dob, hosts):
    b = Bits()
    b.put(0, 8)
    b.put(len(clide), 6)
    for c in clide:
        b.put(ord(c), 7)
    b.align()
    for octet in addr:
        b.put(octet, 8)
    b.put(port, 16)
    b.put(visible, 1)
    b.put(uu_version, 8)
    b.put(uu_pending, 1)
    b.put(vis_class, 7)
    b.put(product, 64)
    b.put(owner, 64)
    b.put(uu_dob, 1)
    b.put(len(hosts), 7)
    b.align()
    for h in hosts:
        b.put(h, 16)
    return b.data()


def visual(b, slot, tvp_doid, visible, type_index, object_state, colors):
    b.put(16 + slot, 8)
    b.put(tvp_doid, 16)
    b.put(visible, 1)
    b.put(type_index, 6)
    b.put(object_state, 2)
    b.put(len(colors), 3)
    b.align()
    for c in colors:
        b.put(c, 8)


def dummies(slot, *args):
    b = Bits()
    visual(b, slot, *args)
    return b.data()


def dummies_dasp(slot, *args):
    b = Bits()
    b.put(144, 8)
    visual(b, slot, *args)
    return b.data()


def base_position(x, y, z):
    b = Bits()
    for v in (x, y, z):
        coordinate(b, v)
    return b.data()


def update(b, x, y, z, parity, h):
    for v in (x, y, z):
        offset(b, v)
    b.put(parity, 1)
    heading(b, h)


def pos_update(*args):
    b = Bits()
    update(b, *args)
    return b.data()


def danim(base, chunks):
    b = Bits()
    b.put(16, 8)
    for v in base:
        coordinate(b, v)
    b.put(len(chunks), 4)
    b.align()
    for base_index, updates in chunks:
        b.put(base_index, 7)
        b.put(len(updates), 4)
        b.align()
        for u in updates:
            update(b, *u)
        b.align()
    return b.data()


# Fifteen chunks of fifteen updates: chunk i starts at slot 7 i, update j moves j eighths along x.
FULL = [(7 * i, [(F(j, 8), -F(i), F(i * j, 8), (i + j) % 2, 3 * j - 180) for j in range(15)]) for i in range(15)]

CASES = [
    ("static", static_record("DummyDiraServer", (10, 1, 2, 3), 5000, 1, 3, 0, 13, 0x0102030405060708, 77, 1,
                             [7, 65535])),
    ("staticEmpty", static_record("", (0, 0, 0, 0), 0, 0, 0, 0, 0, 0, 0, 0, [])),
    ("dummiesSlot0", dummies_dasp(0, 0x8123, 1, 1, 1, [])),
    ("dummiesSlot111", dummies_dasp(111, 0x7FFF, 1, 0, 0, [1, 2, 3, 250, 255])),
    ("dummiesSevenColors", dummies_dasp(40, 5, 0, 63, 3, [9, 8, 7, 6, 5, 4, 3])),
    ("dummiesAlone", dummies(5, 0xFFFF, 1, 1, 0, [200])),
    ("baseLimits", base_position(-8388608, 0, 8388607)),
    ("baseRounded", base_position("1.4", "-2.5", "2.5")),
    ("updateLimits", pos_update(-256, "255.875", "0.125", 1, 181)),
    ("updateClamped", pos_update(300, -300, "-0.0625", 0, -180)),
    ("danimThree", danim((100, -200, 300), [(105, [(1, 2, 3, 1, 0), (-1, "-0.5", "254.875", 0, 90),
                                                   ("0.25", 0, 0, 1, -90)])])),
    ("danimEmptyChunks", danim((0, 0, 0), [(0, []), (127, [])])),
    ("danimNoChunks", danim((5, 6, 7), [])),
    ("danimFull", danim((-1, 2, -3), FULL)),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "DummyDiraWire.txt"),
                         CASES, sys.argv))
