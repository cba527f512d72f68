#!/usr/bin/env python3
"""A small file server for the HTTP file system's tests.

Serves one folder on 127.0.0.1 (a free port, printed on the first line of stdout): GET reads a
file, PUT replaces it, POST appends to it. A GET whose query holds one of "tfsstat", "tfslist",
"tfsmkdir", "tfsrmdir", "tfsunlink" or "tfstmpfile" runs that command on the path and answers in
XML. Names never leave the folder.
"""
import os
import sys
import tempfile
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

ROOT = os.path.realpath(sys.argv[1])


def local(path):
    parts = [p for p in urllib.parse.unquote(path).split("/") if p]
    if any(p in (".", "..") or "\0" in p for p in parts):
        return None
    return os.path.join(ROOT, *parts)


def stat_xml(name):
    st = os.stat(name)
    return ("<size>%d</size><isdir>%d</isdir><isregfile>%d</isregfile><modificationTime>%d</modificationTime>"
            % (st.st_size, os.path.isdir(name), os.path.isfile(name), int(st.st_mtime)))


def relative(name):
    return "/" + os.path.relpath(name, ROOT)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body, kind="text/xml"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def target(self):
        url = urllib.parse.urlsplit(self.path)
        return local(url.path), urllib.parse.parse_qs(url.query, keep_blank_values=True)

    def do_GET(self):
        name, query = self.target()
        if name is None:
            return self.answer(403, "refused", "text/plain")
        try:
            if "tfsstat" in query:
                return self.answer(200, "<r>%s</r>" % stat_xml(name))
            if "tfslist" in query:
                stat = query["tfslist"][0] == "1"
                items = []
                for entry in sorted(os.listdir(name)):
                    extra = stat_xml(os.path.join(name, entry)) if stat else ""
                    items.append("<p><file>%s</file>%s</p>" % (escape(entry), extra))
                return self.answer(200, "<r>%s</r>" % "".join(items))
            if "tfsmkdir" in query:
                os.mkdir(name)
            elif "tfsrmdir" in query:
                os.rmdir(name)
            elif "tfsunlink" in query:
                os.unlink(name)
            elif "tfstmpfile" in query:
                fd, name = tempfile.mkstemp(dir=name)
                os.close(fd)
            else:
                with open(name, "rb") as f:
                    return self.answer(200, f.read(), "application/octet-stream")
            return self.answer(200, "<r><file>%s</file></r>" % escape(relative(name)))
        except OSError as e:
            return self.answer(404, str(e), "text/plain")

    def write(self, mode):
        name, _ = self.target()
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        if name is None:
            return self.answer(403, "refused", "text/plain")
        with open(name, mode) as f:
            f.write(data)
        self.answer(200, "ok", "text/plain")

    def do_PUT(self):
        self.write("wb")

    def do_POST(self):
        self.write("ab")


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
