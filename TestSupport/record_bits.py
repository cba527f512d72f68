"""Bits written most significant first and packed into bytes, as the record codecs lay them out;
the independent record models of the tests build their expected bytes with it."""


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, width):
        value &= (1 << width) - 1
        for i in range(width - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def zero(self, width):
        self.put(0, width)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    pad = align

    def text7(self, s, lenbits):
        """7-bit text: its length, its characters, then byte alignment."""
        self.put(len(s), lenbits)
        for c in s:
            self.put(ord(c) & 0x7F, 7)
        self.align()

    def data(self):
        self.align()
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            v = 0
            for b in self.bits[i:i + 8]:
                v = (v << 1) | b
            out.append(v)
        return bytes(out)
