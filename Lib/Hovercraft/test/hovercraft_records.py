"""An independent model of the hovercraft's two records on the wire: fields packed in format order
into one bit stream filled from the lowest bit of each byte upward, each value lowest bit first.
Prints the expected bytes of the test cases as hex."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from marshal_bits import Bits, put_f, put_u  # noqa: E402


def sim_state(s, ori_bytes=None):
    b = Bits()
    put_u(b, s['mode'], 0, 8)
    put_u(b, s['trickTimer'], 0, 300)
    if ori_bytes is None:
        b.put(0, 1)
    else:
        b.put(1, 1)
        for byte in ori_bytes:
            b.put(byte, 8)
    for k in ('riderHeading', 'riderHeadingChange', 'riderPitch'):
        put_f(b, s[k], -180.0, 180.0, 0.01)
    put_f(b, s['nitroLevel'], -1.0, 1.0, 0.001)
    put_u(b, s['nitroDelay'], 0, 150)
    put_f(b, s['jumpLevel'], -1.0, 1.0, 0.001)
    put_u(b, s['jumpDelay'], 0, 150)
    axis = s.get('axis')
    if axis is None:
        b.put(0, 1)
    else:
        b.put(1, 1)
        put_f(b, axis[0], -1.0, 1.0, 0.05)
        put_f(b, axis[1], -1.0, 1.0, 0.05)
        b.put(1 if axis[2] < 0 else 0, 1)
    put_f(b, s['mouseMoment'], 0.0, 5000.0, 10.0)
    return len(b.bits), b.data()


def control(flags, mx, my):
    b = Bits()
    for f in flags:
        b.put(1 if f else 0, 1)
    put_f(b, mx, -1.0, 1.0, 0.1)
    put_f(b, my, -1.0, 1.0, 0.1)
    return len(b.bits), b.data()


def show(name, r):
    print(name, r[0], r[1].hex())


initial = dict(mode=1, trickTimer=0, riderHeading=0.0, riderHeadingChange=0.0, riderPitch=0.0,
               nitroLevel=0.0, nitroDelay=0, jumpLevel=0.0, jumpDelay=0, mouseMoment=0.0)
show('initial', sim_state(initial))
full = dict(mode=4, trickTimer=300, riderHeading=-180.0, riderHeadingChange=12.34, riderPitch=180.0,
            nitroLevel=0.5, nitroDelay=200, jumpLevel=1.0, jumpDelay=300, mouseMoment=6000.0,
            axis=(0.6, 0.8, 0.0))
# The orientation's six bytes are the kernel's fine form of the identity, given on the command line
# (the test reads them from the kernel: bfffe0004000).
import sys
ori = bytes.fromhex(sys.argv[1]) if len(sys.argv) > 1 else bytes(6)
show('full', sim_state(full, ori))
show('control-zero', control([0] * 12, 0.0, 0.0))
show('control-mixed', control([1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1], -1.0, 0.35))
# The moment axis (0.6, 0.8, 0) as it reads back: x, y on the 0.05 grid, z rebuilt.
x = int((0.6 + 1.0) * 20 + 0.5) * 0.05 - 1.0
y = int((0.8 + 1.0) * 20 + 0.5) * 0.05 - 1.0
q = 1.0 - x * x - y * y
print('axis-back', x.hex(), y.hex(), (0.0 if q < 0 else math.sqrt(q)).hex())
