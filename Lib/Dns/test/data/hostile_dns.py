#!/usr/bin/env python3
"""A DNS responder on 127.0.0.1 that answers each query with broken or foreign answers first and
then, for most names, a good one. Usage: hostile_dns.py PORTFILE. Ends after 30 seconds."""
import socket
import struct
import sys
import time

import dns.message
import dns.rrset

GOOD = {
    "wrongid.test.": "1.1.1.1",
    "wrongq.test.": "1.1.1.2",
    "loop.test.": "1.1.1.3",
    "trunc.test.": "1.1.1.4",
    "other.test.": "1.1.1.5",
    "badlen.test.": "1.1.1.6",
    "outside.test.": "1.1.1.7",
}


def answer(query, address, name=None):
    response = dns.message.make_response(query)
    qname = name or query.question[0].name.to_text()
    response.answer.append(dns.rrset.from_text(qname, 60, "IN", "A", address))
    if name is not None:
        response.question = [dns.rrset.RRset(dns.name.from_text(name), 1, 1)]
    return response.to_wire()


def loop_message(query_id):
    # Header, question "loop.test" A IN, one answer whose owner name points at itself.
    header = struct.pack(">HHHHHH", query_id, 0x8180, 1, 1, 0, 0)
    question = b"\x04loop\x04test\x00" + struct.pack(">HH", 1, 1)
    at = len(header) + len(question)
    owner = struct.pack(">H", 0xC000 | at)
    return header + question + owner + struct.pack(">HHIH", 1, 1, 60, 4) + bytes([6, 6, 6, 6])


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind(("127.0.0.1", 0))
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.settimeout(0.5)
    end = time.time() + 30
    while time.time() < end:
        try:
            data, peer = server.recvfrom(512)
        except socket.timeout:
            continue
        try:
            query = dns.message.from_wire(data)
        except Exception:
            continue
        name = query.question[0].name.to_text()
        bad = []
        if name == "wrongid.test.":
            wire = bytearray(answer(query, "6.6.6.6"))
            wire[0:2] = struct.pack(">H", query.id ^ 0x5A5A)
            bad.append(bytes(wire))
        elif name == "wrongq.test.":
            bad.append(answer(query, "6.6.6.6", "elsewhere.test."))
        elif name in ("loop.test.", "looponly.test."):
            bad.append(loop_message(query.id))
        elif name == "trunc.test.":
            wire = answer(query, "6.6.6.6")
            bad.append(wire[: len(wire) - 3])
        elif name == "badlen.test.":
            wire = bytearray(answer(query, "6.6.6.6"))
            # The A record's data length (the last six bytes are length and address).
            wire[-6:-4] = struct.pack(">H", 5)
            bad.append(bytes(wire))
        elif name == "other.test.":
            other.sendto(answer(query, "6.6.6.6"), peer)
        for wire in bad:
            server.sendto(wire, peer)
        if name in GOOD:
            server.sendto(answer(query, GOOD[name]), peer)


if __name__ == "__main__":
    main()
