#!/usr/bin/env python3
"""A packer of directory slots written from the record table (standard library only).

Prints one line per case: its name and the encoded bytes in hex. The test compares the C++
encoder with this file's output (uudob_slots.txt): python3 uudob_slot_model.py > uudob_slots.txt
"""
import math


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def text(self, s, lenbits):
        self.put(len(s), lenbits)
        for ch in s:
            self.put(ord(ch) & 0x7F, 7)
        self.align()

    def data(self):
        assert len(self.bits) % 8 == 0
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def coordinate(v):
    # value plus 2^25, rounded half up
    return math.floor(v + 33554432 + 0.5)


def entry(kind, clide, x, y, z, r, version, vis, name="", index=0, doid=0):
    b = Bits()
    b.put(kind, 2)
    if kind == 0:
        b.text(name, 7)
        b.put(index, 16)
    elif kind == 1:
        b.put(doid, 64)
        b.put(0, 6)
    else:
        b.put(0, 6)
    b.text(clide, 6)
    for v in (x, y, z, r):
        b.put(coordinate(v), 26)
    b.put(version, 8)
    b.put(vis, 7)
    b.put(0, 1)
    return b.data()


LONG_NAME = "".join(chr(ord("a") + i % 26) for i in range(94))
LONG_CLIDE = "".join(chr(ord("A") + i % 26) for i in range(40))

CASES = [
    ("scene-long", entry(0, LONG_CLIDE, 12.5, -12.5, -33554432, 33554431, 7, 100, name=LONG_NAME, index=513)),
    ("doid", entry(1, "Chair", 0.0, 1.49, -0.5, 10.0, 255, 127, doid=0x0123456789ABCDEF)),
    ("inactive", entry(2, "Gone", 100.0, -100.0, 2.5, 0.0, 0, 0)),
    ("scene-short", entry(0, "Lamp", 1.0, 2.0, 3.0, 4.0, 1, 3, name="city.zip/lamp", index=1)),
]

if __name__ == "__main__":
    for name, data in CASES:
        print(name, data.hex())
