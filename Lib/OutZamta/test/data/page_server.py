"""Serves the browser-window tests' pages on 127.0.0.1 at a free port.

Prints the port, then one line "GET <path>" per request. Pages: /a and /b (titled), /same (whose
title is its own address), /opener (opens a 500 x 400 window without position), /slow (a page
whose body takes two seconds).
"""
import http.server
import sys
import time

PAGES = {
    "/a": "<html><head><title>Page A</title></head><body>a</body></html>",
    "/b": "<html><head><title>Page B</title></head><body>b</body></html>",
    "/opener": "<html><body><script>function go(){ window.open('/b', 'Zamta_Popup', 'width=500,height=400'); }"
               "</script>opener</body></html>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, flush=True)
        path = self.path.split("?")[0]
        if path == "/same":
            own = "http://127.0.0.1:%d/same" % self.server.server_address[1]
            body = ("<html><head><title>%s</title></head><body>same</body></html>" % own.upper()).encode()
        elif path == "/slow":
            body = b"<html><head><title>Slow</title></head><body>" + b"x" * 1024 + b"</body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:512])
            self.wfile.flush()
            time.sleep(2)
            self.wfile.write(body[512:])
            return
        elif path in PAGES:
            body = PAGES[path].encode()
        else:
            self.send_response(404)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
