#!/usr/bin/env python3
"""Independent packer of the art, music and movie helpers' records, written from their field
tables: writes data/SwobHelperWire.txt (see TestSupport/record_wire.py)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits as RecordBits  # noqa: E402
from record_wire import code_bytes, write_cases  # noqa: E402


class Bits(RecordBits):
    def weight(self, w):
        self.put(math.trunc((F(w) + 2) * 64 + F(1, 2)), 8)


def rec(code, *steps):
    b = Bits()
    for step in steps:
        step(b)
    return code_bytes(code) + b.data()


def put(value, width):
    return lambda b: b.put(value, width)


def text(s, lenbits):
    return lambda b: b.text7(s, lenbits)


def weights(ws):
    def fill(b):
        for w in ws:
            b.weight(w)
    return fill


URL = "http://radio.example/list.pls"

CASES = [
    ("musicChannel", rec(32, text(URL, 8), put(1, 1))),
    ("musicChannelEmpty", rec(32, text("", 8), put(0, 1))),
    ("musicPlaying", rec(33, put(31, 5))),
    ("musicVolume", rec(34, put(7, 3))),
    ("musicBase136", rec(136 * 256 + 34, put(2, 3))),
    ("musicDeveChannel", rec(16, text("a", 8), put(1, 1))),
    ("musicDevePlaying", rec(17, put(1, 1))),
    ("musicDeveVolume", rec(18, put(0, 1))),
    ("movieTexture", rec(32, text("screen.tga", 8))),
    ("movieFullVolume", rec(33, put(10, 8))),
    ("movieZeroVolume", rec(34, put(20, 8))),
    ("movieViewable", rec(35, put(30, 8))),
    ("movieUnload", rec(36, put(255, 8))),
    ("movieChannel", rec(37, put(3, 8))),
    ("movieRating", rec(38, text("PG-13", 4))),
    ("movieRatingEmpty", rec(38, text("", 4))),
    ("movieDeveTexture", rec(16, text("t", 8))),
    ("movieDeveRating", rec(22, text("R", 4))),
    ("artHeader", rec(32, text("chair.som", 8), put(1, 1), put(1, 1), put(0, 6))),
    ("artSkinHeader", rec(33, put(7, 12), put(1, 8), text("skel", 5), put(3, 4), lambda b: b.align(),
                          weights([-2, 0, "1.984375"]), put(2, 5), lambda b: b.align(), put(0x123456, 24),
                          put(0xFFFFFF, 24), put(4, 4))),
    ("artSkinComponent", rec(34, put(4095, 12), text("upper", 5), put(2, 3), lambda b: b.align(),
                             text("a.tga", 5), text("bb.tga", 5), put(2, 5), lambda b: b.align(),
                             weights(["0.5", "-1"]))),
    ("artLargeDasp", code_bytes(128) + rec(3, put(0x0102030405060708, 64))),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "SwobHelperWire.txt"),
                         CASES, sys.argv))
