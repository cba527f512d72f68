#!/usr/bin/env python3
"""Independent packer of the zone's state record, written from its field tables; prints the bytes
of the cases the record tests check, one "name hex" line each."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "TestSupport"))
from record_bits import Bits as RecordBits  # noqa: E402


class Bits(RecordBits):
    def text(self, s, lenbits):
        self.put(len(s), lenbits)
        for c in s:
            self.put(ord(c) & 0x7F, 7)
        self.pad()


def raw(value, offset, step):
    return math.trunc((F(value) - F(offset)) / F(step) + F(1, 2))


def code_bytes(code):
    out = bytearray()
    while True:
        out.insert(0, code & 0xFF)
        code >>= 8
        if not code:
            return bytes(out)


def common(active=0, name="", width=0, length=0, pos=(0, 0, 0), heading=0, priority=0, interior=0,
           atomic=0, usesPoly=0, maxHeight=0, minHeight=0, cubeFace=0, points=(), maxCapacity=0,
           house="", script="", weather="", dispersionExempt=0, oneway=0, zoneHeight=0, zoneType=0):
    b = Bits()
    b.put(active, 1)
    b.text(name, 6)
    b.put(raw(width, 0, "0.5"), 14)
    b.put(raw(length, 0, "0.5"), 14)
    for v in pos:
        b.put(raw(v, -8388608, F(1, 64)), 30)
    b.put(raw(heading, -181, "0.01"), 16)
    b.put(priority, 4)
    b.put(interior, 1)
    b.put(atomic, 1)
    b.put(usesPoly, 1)
    b.put(raw(maxHeight, 0, "0.1"), 26)
    b.put(raw(minHeight, 0, "0.1"), 26)
    b.put(cubeFace, 3)
    b.put(len(points), 5)
    b.pad()
    for x, y in points:
        b.put(x, 30)
        b.put(y, 30)
    b.pad()
    b.put(maxCapacity, 7)
    b.text(house, 6)
    b.text(script, 6)
    b.text(weather, 5)
    b.put(dispersionExempt, 1)
    b.put(oneway, 1)
    b.put(raw(zoneHeight, 0, "0.1"), 26)
    b.put(zoneType, 8)
    return b.data()


def opinions(values):
    b = Bits()
    for v in values:
        b.put(v, 2)
    return b.data()


def scape_name(name):
    b = Bits()
    b.text(name, 8)
    return b.data()


def volume(v):
    b = Bits()
    b.put(raw(v, 0, 1), 7)
    return b.data()


def nest(v):
    b = Bits()
    b.put(raw(v, 100, 100), 2)
    return b.data()


def attribute(kind, name, value=None):
    b = Bits()
    b.put(kind, 2)
    b.text(name, 6)
    if kind == 1:
        b.put(value & 0xFFFFFFFF, 32)
    elif kind == 2:
        b.text(value, 8)
    return b.data()


def club(v):
    b = Bits()
    b.put(v, 64)
    return b.data()


def flag(v):
    b = Bits()
    b.put(v, 1)
    return b.data()


CASES = [
    ("club", 32, club(0x0102030405060708)),
    ("configured", 33, flag(1)),
    ("commonEmpty", 34, common()),
    ("commonHeadingLow", 34, common(heading=-181)),
    ("commonHeadingHigh", 34, common(heading="474.35")),
    ("commonHeadingZero", 34, common(heading=0, pos=(-8388608, 0, "8388607.984375"))),
    ("commonOneChar", 34, common(active=1, name="Z")),
    ("commonFull", 34, common(active=1, name="Plaza", width=10, length=15, pos=(1000, -2000, "6000000.5"),
                              heading=90, priority=5, interior=1, atomic=0, usesPoly=1, maxHeight="6000013.5",
                              minHeight=6000007, cubeFace=2, points=[(1, 2), ((1 << 30) - 1, 7), (300, 400)],
                              maxCapacity=50, house="None", script="env", weather="rain", dispersionExempt=1,
                              oneway=1, zoneHeight=6, zoneType=11)),
    ("commonEvenPoints", 34, common(usesPoly=1, cubeFace=5, points=[(10, 20), (30, 40)])),
    ("opinions", 35, opinions([0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 1, 0])),
    ("soundName", 36, scape_name("birds.xmi")),
    ("soundVolume", 37, volume(80)),
    ("soundNest", 38, nest(300)),
    ("musicNest", 42, nest(400)),
    ("musicThroughWalls", 43, volume(127)),
    ("attrNone", 44, attribute(0, "")),
    ("attrInt", 45, attribute(1, "owner", 123456)),
    ("attrString", 73, attribute(2, "useBuggy", "yes")),
]

if __name__ == "__main__":
    for name, code, member in CASES:
        for base in (0, 0x8000):
            print(f"{name}{'+' if base else ''} {(code_bytes(code + base) + member).hex()}")
