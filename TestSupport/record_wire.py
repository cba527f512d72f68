"""Writes the cases of an independent record model as a wire file: one case a line, its name and
its bytes in hex; with --check, only compares the file with what it would write."""
import sys


def code_bytes(code):
    """A record code as its significant bytes, big-endian (one zero byte for 0)."""
    out = bytearray()
    while True:
        out.insert(0, code & 0xFF)
        code >>= 8
        if not code:
            return bytes(out)


def write_cases(path, cases, argv):
    text = "".join(f"{name} {data.hex()}\n" for name, data in cases)
    if "--check" in argv[1:]:
        with open(path, encoding="ascii") as f:
            if f.read() != text:
                print(f"{path} is not current: run {argv[0]}", file=sys.stderr)
                return 1
        return 0
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return 0
