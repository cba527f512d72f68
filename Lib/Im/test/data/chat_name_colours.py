#!/usr/bin/env python3
"""Name colours of chat speakers, computed independently of the client: the doid's named colour,
lightened by 0.3 (the speaker's colour), then scaled by 0.7 (the name's tint). Prints one line per
doid: doid, lightened colour, name colour (hex)."""
import sys

NAMED = [(174, 191, 244), (150, 136, 122), (47, 196, 129), (187, 187, 187), (95, 213, 251), (196, 234, 31),
         (221, 166, 166), (184, 184, 64), (235, 148, 29), (255, 153, 102), (255, 150, 203), (224, 161, 255),
         (255, 102, 102), (206, 193, 127), (114, 189, 159), (255, 255, 102)]


def index(doid):
    h = 0
    for i in range(8):
        b = (doid >> (8 * i)) & 0xFF
        if b >= 128:
            b -= 256
        h = (h * 1673936089 + b - 1673936067) % (1 << 32)
    return h % 16


def blend(rgb, other, factor):
    w = int((1 - factor) * 255)
    return tuple((other * w + c * (256 - w)) // 256 for c in rgb)


def hexrgb(rgb):
    return "0x%02x%02x%02x" % rgb


for doid in [int(a) for a in sys.argv[1:]]:
    light = blend(NAMED[index(doid)], 255, 0.3)
    name = blend(light, 0, 0.7)
    print(doid, hexrgb(light), hexrgb(name))
