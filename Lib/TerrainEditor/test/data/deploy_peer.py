#!/usr/bin/env python3
"""Loopback peer of a deployment: the ihost's "zivoz/deleteDob" and the object-creation service's
"dalloc/createdob". Prints its port, then one line per request:
    deleteDob doid=<n> yes=<n>
    createdob clide=<c> ownerDoid=<n> posM=<n> layer=<n> pos=<x,y,z> files=<name:length:digest:time>
              edprops=<paths>
(the large record files' digests checked with hashlib). The answers are the services' XML:
zivozSuccess 1, and Success 1 with a new doid."""
import base64
import hashlib
import http.server
import re
import struct
import urllib.parse

next_doid = [9000]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def answer(self, text):
        body = text.encode('utf-8')
        self.send_response(200)
        self.send_header('Content-Type', 'text/xml')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        n = int(self.headers.get('Content-Length', '0') or '0')
        body = self.rfile.read(n).decode('utf-8', 'replace') if n else ''
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        if url.path == '/zivoz/deleteDob':
            print('deleteDob doid=%s yes=%s' % (q.get('doid'), q.get('yes')), flush=True)
            self.answer('<zivozResult><zivozSuccess>1</zivozSuccess></zivozResult>')
            return
        if url.path == '/dalloc/createdob':
            text = body + ' ' + q.get('xml', '')
            files = []
            for name, data in re.findall(r'<fname>([^<]*)</[^>]*><fdata>([^<]*)</', text):
                raw = base64.b64decode(data)
                ok = len(raw) >= 24 and hashlib.md5(raw[:8] + raw[24:]).digest() == raw[8:24]
                files.append('%s:%d:%s:time=%g' % (name, len(raw), 'verified' if ok else 'unverified',
                                                   struct.unpack('<d', raw[:8])[0]))
            edprops = ','.join(sorted(set(re.findall(r'largeDaspMan/largeDaspCodeToReread', text))))
            print('createdob clide=%s ownerDoid=%s posM=%s layer=%s pos=%g,%g,%g files=%s edprops=%s' %
                  (q.get('clide'), q.get('ownerdoid'), q.get('posm'), q.get('layer'), float(q.get('posx', 'nan')),
                   float(q.get('posy', 'nan')), float(q.get('posz', 'nan')), ','.join(files), edprops), flush=True)
            next_doid[0] += 1
            self.answer('<Result><Success>1</Success><Doid>%d</Doid></Result>' % next_doid[0])
            return
        print('other %s' % self.path, flush=True)
        self.send_response(404)
        self.send_header('Content-Length', '0')
        self.end_headers()

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
