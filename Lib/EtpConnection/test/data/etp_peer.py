#!/usr/bin/env python3
"""An independent far end of the persistent channel's framing, for the tests.

Plays a session from its script and prints, one line per step, the hex bytes of that step's
frame:

    etp_peer.py [--key HEX] [--auth-out 0|1] [--auth-in 0|1] STEP...

A step is "out:CID:HEX" (a frame the client sends, signed when --auth-out) or "in:CID:HEX" (a
frame the peer sends to the client, signed when --auth-in); an empty HEX is an empty payload, and "xN" stands for N bytes
counting 0, 1, ..., 255, 0, ...
Frame: control id (1 byte), payload length (2 bytes, big-endian), then on a signed direction
HMAC-MD5(key, chain || header || payload), then the payload. The one chain value starts as 16
zero bytes and becomes the code of every signed frame, in step order, whatever its direction.

"--check HEX" reads a byte stream of frames instead (signed when --auth-in) and prints
"CID HEXPAYLOAD ok|bad" per frame, advancing the chain only on good frames.
"""
import argparse
import hashlib
import hmac
import sys


def frame(cid, payload, key, chain, signed):
    if len(payload) > 0xFFFF:
        raise ValueError("payload too long")
    header = bytes([cid, len(payload) >> 8, len(payload) & 0xFF])
    if not signed:
        return header + payload, chain
    code = hmac.new(key, chain + header + payload, hashlib.md5).digest()
    return header + code + payload, code


def check(stream, key, signed):
    chain = bytes(16)
    at = 0
    hlen = 19 if signed else 3
    while len(stream) - at >= hlen:
        cid = stream[at]
        length = (stream[at + 1] << 8) | stream[at + 2]
        if len(stream) - at < hlen + length:
            break
        payload = stream[at + hlen:at + hlen + length]
        verdict = "ok"
        if signed:
            code = hmac.new(key, chain + stream[at:at + 3] + payload, hashlib.md5).digest()
            if hmac.compare_digest(code, stream[at + 3:at + 19]):
                chain = code
            else:
                verdict = "bad"
        print("%d %s %s" % (cid, payload.hex(), verdict))
        at += hlen + length
    if at != len(stream):
        print("rest %d" % (len(stream) - at))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--key", default="")
    parser.add_argument("--auth-out", type=int, default=0)
    parser.add_argument("--auth-in", type=int, default=0)
    parser.add_argument("--check")
    parser.add_argument("steps", nargs="*")
    args = parser.parse_args()
    key = bytes.fromhex(args.key)
    if args.check is not None:
        check(bytes.fromhex(args.check), key, bool(args.auth_in))
        return 0
    chain = bytes(16)
    for step in args.steps:
        direction, cid, data = step.split(":")
        signed = bool(args.auth_out if direction == "out" else args.auth_in)
        if direction not in ("out", "in"):
            raise ValueError(step)
        if data.startswith("x"):
            # xN: N bytes counting 0, 1, ... 255, 0, ...
            payload = bytes(i & 0xFF for i in range(int(data[1:])))
        else:
            payload = bytes.fromhex(data)
        out, chain = frame(int(cid), payload, key, chain, signed)
        print(out.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
