#!/usr/bin/env python3
"""Independent packer of the ball's records, written from their field tables: writes
data/ZamtaBallWire.txt (see TestSupport/record_wire.py)."""
import math
import os
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from record_bits import Bits as RecordBits  # noqa: E402
from record_wire import code_bytes, write_cases  # noqa: E402


class Bits(RecordBits):
    def scaled(self, value, offset, factor, width):
        self.put(math.floor((F(value) + F(offset)) * F(factor) + F(1, 2)), width)

    def cfloat(self, value, ebits=4, offset=-20, mbits=13):
        """The kernel's small float: sign, exponent + offset, mantissa rounded by the next bit."""
        if value == 0:
            self.put(0, 1 + ebits + mbits)
            return
        m, e = math.frexp(abs(value))
        exponent = e - 1 + offset
        fraction = F(m) * 2 - 1
        mantissa = math.floor(fraction * (1 << mbits) + F(1, 2))
        if mantissa == 1 << mbits:
            mantissa = 0
            exponent += 1
        assert 0 < exponent < (1 << ebits), "outside the normal range of the test"
        self.put(1 if value < 0 else 0, 1)
        self.put(exponent, ebits)
        self.put(mantissa, mbits)


def arm(code, fill):
    b = Bits()
    fill(b)
    return code_bytes(code) + b.data()


DOID = 0x0102030405060708


def d_static(clide, hosts):
    def fill(b):
        b.text7(clide, 6)
        for octet in (10, 0, 0, 1):
            b.put(octet, 8)
        b.put(8080, 16)
        b.put(1, 1)
        b.put(3, 8)
        b.put(0, 1)
        b.put(5, 7)
        b.put(77, 64)
        b.put(DOID, 64)
        b.put(1, 1)
        b.put(len(hosts), 7)
        b.zero(7)
        for h in hosts:
            b.put(h, 16)
    return fill


def d_static_empty(b):
    b.text7("", 6)
    b.put(0, 32 + 16 + 1 + 8 + 1 + 7 + 64 + 64 + 1 + 7)
    b.zero(7)


def global_arm(b):
    b.cfloat(6000000.0)
    b.scaled(90, "0.1", "181.94058856191003", 16)
    b.scaled(-45, "90.1", "181.83684794672587", 15)
    b.put(1, 1)
    b.put(7, 8)


LOCAL_FACTOR = "1023.99951171875"


def local(step, mode, state):
    def fill(b):
        b.put(step % 4096, 12)
        b.put(1, 1)
        b.put(mode, 2)
        if mode == 0:
            b.zero(1)
        elif mode == 1:
            b.zero(10)
            for v in ("1.5", "-2.25", "1023.5"):
                b.scaled(v, 1024, LOCAL_FACTOR, 21)
            b.align()
        else:
            b.put(DOID, 64)
            b.align()
        b.put(len(state), 8)
        for x in state:
            b.put(x, 8)
    return fill


def name_arm(text):
    def fill(b):
        data = text.encode("utf-8")
        b.put(len(data), 8)
        for x in data:
            b.put(x, 8)
    return fill


def retrieve(b):
    b.put(1000, 64)
    b.put(1, 1)
    b.put(2000, 64)


def color(value):
    return lambda b: b.put(value, 24)


def phys(radius, mass, restitution, static, dynamic):
    def fill(b):
        b.scaled(radius, "-0.01", 100, 9)
        b.scaled(mass, -50, "9.999999999999998", 12)
        b.scaled(restitution, "-0.01", 100, 7)
        b.scaled(static, "-0.01", 100, 8)
        b.scaled(dynamic, "-0.01", 100, 8)
    return fill


CASES = [
    ("static", arm(0, d_static("abc", (4, 9)))),
    ("staticEmpty", arm(0, d_static_empty)),
    ("global", arm(1, global_arm)),
    ("localOut", arm(2, local(5, 0, []))),
    ("localOutState", arm(2, local(4100, 0, [1, 2, 255]))),
    ("localHidden", arm(2, local(7, 1, [9]))),
    ("localCarried", arm(2, local(8, 2, []))),
    ("localCarriedHidden", arm(2, local(9, 3, []))),
    ("name", arm(5, name_arm("Ball \u00fc"))),
    ("retrieve", arm(9, retrieve)),
    ("colorWhite", arm(32, color(0xFFFFFF))),
    ("colorRed", arm(32, color(0xFF0000))),
    ("physLow", arm(33, phys("0.01", 50, "0.01", "0.01", "0.01"))),
    ("physHigh", arm(33, phys("5.12", "459.5", "1.28", "2.56", "2.56"))),
    ("physDefault", arm(33, phys("0.3", 100, "0.2", "0.3", "0.2"))),
    ("hackBall", arm(34, lambda b: b.put(1, 1))),
    ("danimDribble", arm(32, lambda b: b.put(0x1234, 16))),
]

if __name__ == "__main__":
    sys.exit(write_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ZamtaBallWire.txt"), CASES,
                         sys.argv))
