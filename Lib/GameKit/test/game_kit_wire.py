#!/usr/bin/env python3
"""Expected wire bytes of the game-kit record tests, packed independently of the C++ encoder.

Writes data/GameKitWire.txt (one case a line: its name and its bytes in hex); with --check,
only compares the file with what it would write.

Packing rules: fields most significant bit first, one after the other; a run of numbers ends
with zero bits to a byte boundary; a text is a run of its own (length, then 7 bits a character);
record codes are their significant bytes, big-endian, one zero byte for 0.
"""

import math
import os
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        assert 0 <= value < (1 << width), (value, width)
        self.bits.extend((value >> (width - 1 - i)) & 1 for i in range(width))
        return self

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)
        return self

    def code(self, code):
        assert len(self.bits) % 8 == 0
        if code == 0:
            return self.put(0, 8)
        n = (code.bit_length() + 7) // 8
        for i in reversed(range(n)):
            self.put((code >> (8 * i)) & 0xFF, 8)
        return self

    def text(self, s, len_bits):
        self.align()
        self.put(len(s), len_bits)
        for ch in s:
            self.put(ord(ch) & 0x7F, 7)
        return self.align()

    def raw(self, data):
        self.align()
        for b in data:
            self.put(b, 8)
        return self

    def block(self, data):
        self.align()
        self.put(len(data), 7).put(0, 1)
        return self.raw(data)

    def hex(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            out.append(int("".join(map(str, self.bits[i:i + 8])), 2))
        return out.hex()


def local(x):
    return math.floor((x + 1024) * 2097151 / 2048 + 0.5)


def whole_heading(h):
    return math.floor(h + 180 + 0.5)


def world(x):
    return math.floor((x + 8388608) * 64 + 0.5)


def fine_heading(h):
    return math.floor((h + 181) * 5 + 0.5)


def std(kit_type="", script="", use=0, freeze=0, limit=0, max_pieces=0, component=0, auth=0):
    b = Bits().code(33).text(kit_type, 5).text(script, 8)
    b.put(use, 1).put(freeze, 1).put(limit, 10).put(max_pieces, 7).put(component, 8).put(auth, 64).put(0, 5)
    return b


def secret(code, pieces):
    b = Bits().code(code).put(len(pieces), 6).put(0, 2)
    for y, _, _ in pieces:
        b.put(local(y), 21)
    b.align()
    for _, index, _ in pieces:
        b.put(index, 7)
    b.align()
    for _, _, rooted in pieces:
        b.put(rooted, 1)
    return b.align()


def piece_std(code, cls, script, poid, x, y, z, heading, parent, node):
    b = Bits().code(code).text(cls, 5).text(script, 7)
    b.put(poid, 64).put(local(x), 21).put(local(y), 21).put(local(z), 21)
    return b.put(whole_heading(heading), 9).put(parent, 8).put(node, 8).align()


def cases():
    c = {}
    c["stdText"] = std(kit_type="ab")
    c["stdEmpty"] = std()
    c["stdFull"] = std("chess", "scripts/chess.lua", 1, 1, 1000, 111, 7, 0x0123456789ABCDEF)
    c["kitCodeZero"] = Bits().code(0)
    c["kitNoMember"] = Bits().code(20)
    c["logicEmpty"] = Bits().code(0).block(b"")
    c["pieceConfigPrefixed"] = Bits().code(0x8691).code(17).block(bytes([1, 2, 3]))
    c["gluConfig"] = Bits().code(128).code(0).block(bytes([9]))
    c["playerRuntime"] = Bits().code(149).code(126).block(bytes(range(112)))
    c["gluHistory"] = Bits().code(150).code(19).block(b"\xff")
    c["secretNone"] = secret(16, [])
    c["secretOne"] = secret(17, [(0.0, 5, 1)])
    c["secretEnds"] = secret(19, [(-1024.0, 0, 0), (0.0, 127, 1), (1024.0, 31, 1)])
    c["placement"] = (Bits().code(32).put(200, 8).text("pawn", 5).text("pawn.lua", 7)
                      .put(0x1122334455667788, 64).put(0x99, 64).put(1, 1).put(15, 4).put(0, 3))
    for name, h in (("headingMin", -180.0), ("headingZero", 0.0), ("headingMax", 180.0), ("headingRound", 179.6)):
        c[name] = piece_std(16 + 110, "knight", "", 42, 1.5, -2.25, 1024.0, h, 255, 3)
    c["block112"] = Bits().code(17).block(bytes(range(112)))
    # Requests.
    c["pickUp"] = Bits().code(18).put(5, 8)
    c["logicDataEmpty"] = Bits().code(19).put(3, 8).put(0, 8)
    c["logicData252"] = Bits().code(19).put(1, 8).put(252, 8).raw(bytes(i % 256 for i in range(252)))
    c["dropOrigin"] = (Bits().code(17).put(4, 8).text("a", 5).text("", 7).put(77, 64)
                       .put(world(0), 30).put(world(0), 30).put(world(0), 30).put(fine_heading(0), 11)
                       .put(1, 1).put(0, 2))
    c["tipAnonymous"] = Bits().code(29).put(1, 64).put(2, 64).put(1000, 32).put(1, 1).put(0, 7)
    c["placeEmpty"] = (Bits().code(22).text("", 5).text("", 7).put(9, 64)
                       .put(world(-8388608), 30).put(world(8388607.984375), 30).put(world(1.5), 30)
                       .put(fine_heading(-181), 11)
                       .put(world(-1), 30).put(world(2), 30).put(world(-3), 30).put(fine_heading(228.4), 11)
                       .put(1, 1).put(7, 3).put(0, 2))
    c["swap"] = Bits().code(16).put(2, 8).text("rook", 5).text("rook.lua", 7).put(0xFFFFFFFFFFFFFFFF, 64)
    c["tryOn"] = Bits().code(20).put(1, 64).put(2, 64).put(3, 64).put(65535, 16)
    c["secureAction"] = Bits().code(27).put(10, 64).put(3, 8).put(4, 8)
    c["actionData"] = Bits().code(28)
    for v in range(10):
        c["actionData"].put(v + 1, 64)
    c["empty"] = Bits().code(30).put(5, 64).put(6, 64)
    for code, name in ((21, "clearLayout"), (23, "decorate"), (24, "putAwayCrap"), (25, "freezeLayout"),
                       (26, "setEntryPoint")):
        c[name] = Bits().code(code).put(1, 8)
    # Broadcasts.
    c["detectorMax"] = Bits().code(32).put(4095, 12).put(255, 8).put(255, 8).put(31, 5).put(0, 7)
    c["detectorSmall"] = Bits().code(32).put(1, 12).put(2, 8).put(3, 8).put(4, 5).put(0, 7)
    c["broadcastLogic"] = Bits().code(33).put(7, 8).put(2, 8).raw(bytes([9, 10]))
    c["broadcastAction"] = Bits().code(34)
    for v in range(10):
        c["broadcastAction"].put((v * 0x0101010101010101) & 0xFFFFFFFFFFFFFFFF, 64)
    return c


def render():
    return "".join(f"{name} {bits.hex()}\n" for name, bits in cases().items())


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "GameKitWire.txt")
    text = render()
    if "--check" in sys.argv[1:]:
        with open(path, encoding="ascii") as f:
            if f.read() != text:
                print(f"{path} is not current: run {sys.argv[0]}", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
