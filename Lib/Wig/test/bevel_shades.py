# Bevel shades of one colour, darkest first: quarters towards black, thirds towards white.
import sys

rgb = int(sys.argv[1], 16) if len(sys.argv) > 1 else 0x808080
ch = [(rgb >> s) & 255 for s in (16, 8, 0)]
pack = lambda c: "0x%02X%02X%02X" % tuple(c)
row = [pack([c // 4 * k for c in ch]) for k in (1, 2, 3)] + [pack(ch)]
row += [pack([c + (255 - c) // 3 * k for c in ch]) for k in (1, 2)]
print(", ".join(row))
