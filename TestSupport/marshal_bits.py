"""The format-string marshaller's bit stream, as the independent record models of the tests build
their expected bytes: one stream filled from the lowest bit of each byte upward, each value lowest
bit first; unsigned and fixed-point fields as the format's bounds give their widths."""


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        for i in range(width):
            self.bits.append((value >> i) & 1)

    def data(self):
        out = bytearray((len(self.bits) + 7) // 8)
        for i, b in enumerate(self.bits):
            out[i // 8] |= b << (i % 8)
        return bytes(out)


def put_u(bits, v, lo, hi):
    """%lo,hiu: v - lo in the bit length of hi - lo, 0 below lo, saturated at the width."""
    w = (hi - lo).bit_length()
    code = 0 if v < lo else v - lo
    bits.put(min(code, (1 << w) - 1), w)


def put_f(bits, v, lo, hi, step):
    """%lo,hi,stepf: the step count from lo, rounded, 0 below lo, saturated at the width."""
    r = 1.0 / step
    w = int((hi - lo) * r).bit_length()
    code = 0 if v < lo else int((v - lo) * r + 0.5)
    bits.put(min(code, (1 << w) - 1), w)
