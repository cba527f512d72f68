"""An independent model of the hover ball's state record and message payloads on the wire: fields
packed in format order into one bit stream filled from the lowest bit of each byte upward, each
value lowest bit first. Prints the expected bytes of the test cases as hex."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "TestSupport"))
from marshal_bits import Bits, put_f, put_u  # noqa: E402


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
