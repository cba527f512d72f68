"""A service for tests that call one over loopback: the first argument names the service, and
GET /<service>/<command> answers with the next body given for that command on the command line
(command=body pairs, in order; 404 when none is left), logs each request's path and query to
stdout, and prints its port first."""
import http.server
import sys
from collections import defaultdict

answers = defaultdict(list)
service = sys.argv[1]
for arg in sys.argv[2:]:
    command, _, body = arg.partition("=")
    answers[command].append(body)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        print("REQ", path, query, flush=True)
        parts = path.strip("/").split("/")
        queue = answers.get(parts[-1]) if len(parts) == 2 and parts[0] == service else None
        if not queue:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = queue.pop(0).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("PORT", server.server_address[1], flush=True)
server.timeout = 30
while True:
    server.handle_request()
