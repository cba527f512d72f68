#!/usr/bin/env python3
"""Independent packer of the zone world object's state record, written from its field tables;
prints the bytes of the cases the record tests check, one "name hex" line each."""
import math
import os
import struct
import sys
from fractions import Fraction as F

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "TestSupport"))
from record_bits import Bits  # noqa: E402


def round_half_up(x):
    return math.trunc(x + F(1, 2))


def small_float(r):
    """Sign 1, exponent 4 (bias -20), mantissa 13 of the value taken as a single float."""
    f = struct.unpack(">f", struct.pack(">f", r))[0]
    sign = 1 if f < 0 else 0
    f = abs(F(f))
    if f == 0:
        return 0
    e = 0
    while f >= 2:
        f /= 2
        e += 1
    while f < 1:
        f *= 2
        e -= 1
    m = round_half_up((f - 1) * 8192)
    if m == 8192:
        m = 0
        e += 1
    stored = e - 20
    if stored > 15:
        stored, m = 15, 8191
    if stored < 1:
        stored, m = 0, 0
    return (sign << 17) | (stored << 13) | m


def d_static(clide, addr, port, visible, uu_version, uu_pending, vis_class, product, owner, is_uu, hosts):
    b = Bits()
    b.put(len(clide), 6)
    for c in clide:
        b.put(ord(c), 7)
    b.pad()
    for octet in addr:
        b.put(octet, 8)
    b.put(port, 16)
    b.put(visible, 1)
    b.put(uu_version, 8)
    b.put(uu_pending, 1)
    b.put(vis_class, 7)
    b.put(product, 64)
    b.put(owner, 64)
    b.put(is_uu, 1)
    b.put(len(hosts), 7)
    b.put(0, 7)
    for h in hosts:
        b.put(h, 16)
    return b.data()


def global_(r, theta, phi, parity, layer):
    b = Bits()
    b.put(small_float(r), 18)
    b.put(round_half_up((F(theta) + F("0.1")) * 65535 / F("360.2")), 16)
    b.put(round_half_up((F(phi) + F("90.1")) * 32767 / F("180.2")), 15)
    b.put(parity, 1)
    b.put(layer, 8)
    b.put(0, 6)
    return b.data()


def local(parity, mode, heading, pos=(0, 0, 0), carrier=0):
    b = Bits()
    b.put(0, 8)
    b.put(0, 4)
    b.put(parity, 1)
    b.put(mode, 2)
    if mode in (0, 1):
        b.put(0, 1)
        b.put(0, 8)
        b.put(0, 1)
        for v in pos:
            b.put(round_half_up((F(v) + 1024) * 2097151 / 2048), 21)
    else:
        b.put(carrier, 64)
        b.put(0, 1)
    b.put(round_half_up((F(heading) + 181) * 5), 11)
    b.put(0, 5)
    return b.data()


def name(text):
    raw = text.encode("utf-8")
    return bytes([len(raw)]) + raw


def retrieve(step, retain, dropped):
    b = Bits()
    b.put(step, 64)
    b.put(retain, 1)
    b.put(dropped, 64)
    b.put(0, 7)
    return b.data()


CASES = [
    ("staticPath5", 0, d_static("Zone", (10, 0, 0, 1), 8080, 1, 3, 0, 10, 0x0102030405060708, 77, 1,
                                [1, 2, 3, 4, 5])),
    ("staticPath7", 0, d_static("", (127, 0, 0, 1), 1, 0, 255, 1, 127, 0, 0, 0, [7, 6, 5, 4, 3, 2, 65535])),
    ("global", 1, global_(6000000, "123.4", "-45.6", 1, 200)),
    ("globalEnds", 1, global_(2 ** 21, "-0.1", "90.1", 0, 0)),
    ("localOut", 2, local(1, 0, -181, pos=("-1024", "0.5", "1023.75"))),
    ("localHidden", 2, local(0, 1, "90.2", pos=(12, -34, "567.25"))),
    ("localCarried", 2, local(1, 2, 0, carrier=0x1122334455667788)),
    ("localCarriedHidden", 2, local(0, 3, "228.4", carrier=42)),
    ("nameEmpty", 5, name("")),
    ("nameOne", 5, name("Z")),
    ("nameWide", 5, name("Zone \u00e9t\u00e9")),
    ("retrieve", 9, retrieve(0x0102030405060708, 1, 99)),
    # The zone's own "properly configured" member under code 128.
    ("zone", 128, bytes([33, 0x80])),
]

if __name__ == "__main__":
    for case, code, member in CASES:
        print(f"{case} {(bytes([code]) + member).hex()}")
