#!/usr/bin/env python3
"""Loopback peer for large record files: GET answers a stored file (404 when absent), PUT stores
the body. Files are made with hashlib from a time and data given on the command line:
    large_dasp_peer.py PATH=TIME:HEXDATA[:bad] ...
(":bad" flips a digest byte, ":short" keeps the first 10 bytes). Prints the port, then one line per request ("GET path" or
"PUT path length")."""
import hashlib
import http.server
import struct
import sys

files = {}


def make_file(time, data, bad=False):
    head = struct.pack('<d', time)
    digest = bytearray(hashlib.md5(head + data).digest())
    if bad:
        digest[0] ^= 0xFF
    return head + bytes(digest) + data


for arg in sys.argv[1:]:
    path, given = arg.split('=', 1)
    parts = given.split(':')
    body = make_file(float(parts[0]), bytes.fromhex(parts[1]), len(parts) > 2 and parts[2] == 'bad')
    files[path] = body[:10] if len(parts) > 2 and parts[2] == 'short' else body


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def path_only(self):
        return self.path.split('?', 1)[0]

    def do_GET(self):
        p = self.path_only()
        print('GET %s' % p, flush=True)
        body = files.get(p)
        if body is None:
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_PUT(self):
        p = self.path_only()
        n = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(n)
        files[p] = body
        ok = len(body) >= 24 and hashlib.md5(body[:8] + body[24:]).digest() == body[8:24]
        print('PUT %s %d %s' % (p, len(body), 'verified' if ok else 'unverified'), flush=True)
        self.send_response(200)
        self.send_header('Content-Length', '0')
        self.end_headers()


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
