#!/usr/bin/env python3
"""Writes vertex_buffers.txt: for each vertex layout that model files decode into render vertices, a
buffer of a few vertices packed bit by bit from the layouts' field tables, and the value of every
channel of each vertex as the renderer's float (its bits in hexadecimal).

Each field holds a random step number n; its value is n x step + min. Lines:
  layout CODE COMPRESSED SCALE_EXPONENT COUNT HEXBYTES
  vertex X Y Z WEIGHT NX NY NZ COLOUR U0 V0 U1 V1     (absent channels: -)
"""
import random
import struct

# (bits, min, step) of each channel's components, full precision and compressed.
FULL = {"position": (32, -2000000.0, 0.0009313225748323197), "weight": (16, 0.0, 0.000015259021896696422),
        "normal": (32, -2000000.0, 0.0009313225748323197), "uv": (32, -2000000.0, 0.0009313225748323197)}
COMPRESSED = {"position": (14, -1.024, 0.00012494659097845326), "weight": (8, 0.0, 0.00392156862745098),
              "normal": (6, -1.0, 0.031746031746031744), "uv": (18, -256.0, 0.001953125)}

# Code, compressed: the layouts a buffer may hold (position 1, weight 2, normal 8, colour 16,
# first texture pair 32, second 64).
LAYOUTS = [(c, False) for c in (1, 3, 9, 11, 17, 19, 25, 27, 33, 35, 41, 43, 49, 51, 57, 59, 97, 99, 105, 107,
                                 113, 115, 121, 123)]
LAYOUTS += [(9, True), (41, True), (43, True), (57, True), (105, True), (121, True)]


def f32(x):
    return struct.unpack(">f", struct.pack(">f", x))[0]


def f32hex(x):
    return struct.pack(">f", x).hex()


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        self.bits += [(value >> (width - 1 - i)) & 1 for i in range(width)]

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def vertex(code, table, scale, rnd):
    """(record bytes, channel values as floats or None)."""
    w = Bits()
    out = {}

    def real(kind):
        bits, lo, step = table[kind]
        n = rnd.randrange(1 << bits)
        w.put(n, bits)
        return n * step + lo

    out["position"] = [real("position") for _ in range(3)]
    if scale != 0.0:
        out["position"] = [f32(f32(p) * scale) for p in out["position"]]
    if code & 2:
        out["weight"] = real("weight")
    if code & 8:
        out["normal"] = [real("normal") for _ in range(3)]
    if code & 16:
        c = rnd.randrange(1 << 32)
        w.put(c, 32)
        out["colour"] = c
    if code & 32:
        out["uv0"] = [real("uv"), real("uv")]
    if code & 64:
        out["uv1"] = [real("uv"), real("uv")]
    return w.bytes(), out


def line(out):
    def fl(v):
        return f32hex(v) if v is not None else "-"
    p = out["position"]
    n = out.get("normal", [None] * 3)
    uv0 = out.get("uv0", [None] * 2)
    uv1 = out.get("uv1", [None] * 2)
    colour = "%08x" % out["colour"] if "colour" in out else "-"
    return " ".join(["vertex", fl(p[0]), fl(p[1]), fl(p[2]), fl(out.get("weight")), fl(n[0]), fl(n[1]), fl(n[2]),
                     colour, fl(uv0[0]), fl(uv0[1]), fl(uv1[0]), fl(uv1[1])])


def main():
    rnd = random.Random(82)
    lines = []
    for code, compressed in LAYOUTS:
        exponent = rnd.choice((30, 32, 33)) if compressed else 0
        scale = 2.0 ** (exponent - 32) if compressed else 0.0
        table = COMPRESSED if compressed else FULL
        data = b""
        vertices = []
        for _ in range(3):
            b, out = vertex(code, table, scale, rnd)
            data += b
            vertices.append(out)
        lines.append("layout %d %d %d %d %s" % (code, int(compressed), exponent, len(vertices), data.hex()))
        lines += [line(v) for v in vertices]
    with open("vertex_buffers.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
