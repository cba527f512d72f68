"""An independent model of the hover ball's state record and message payloads on the wire: fields
packed in format order into one bit stream filled from the lowest bit of each byte upward, each
value lowest bit first. Prints the expected bytes of the test cases as hex."""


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
    w = (hi - lo).bit_length()
    code = 0 if v < lo else v - lo
    bits.put(min(code, (1 << w) - 1), w)


def put_f(bits, v, lo, hi, step):
    r = 1.0 / step
    w = int((hi - lo) * r).bit_length()
    code = 0 if v < lo else int((v - lo) * r + 0.5)
    bits.put(min(code, (1 << w) - 1), w)


def show(name, b):
    print(name, len(b.bits), b.data().hex())


b = Bits()
b.put(0, 64)
put_u(b, 1, 0, 8)
show('state-initial', b)
b = Bits()
b.put(0x0123456789ABCDEF, 64)
put_u(b, 4, 0, 8)
show('state-launched', b)
b = Bits()
put_u(b, 30, 0, 255)
put_f(b, -180.0, -180.0, 180.0, 0.01)
put_f(b, 180.0, -180.0, 180.0, 0.01)
show('throw', b)
b = Bits()
put_u(b, 300, 0, 255)
put_f(b, 12.345, -180.0, 180.0, 0.01)
put_f(b, -0.004, -180.0, 180.0, 0.01)
b.put(77, 64)
show('launch', b)
