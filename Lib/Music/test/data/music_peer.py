#!/usr/bin/env python3
"""Loopback peers of the music tests.

  music_peer.py icy  DIR PORTFILE LIFETIME   an ICY (Shoutcast) server
  music_peer.py http DIR PORTFILE LIFETIME   Python's http.server over DIR

Both listen on 127.0.0.1 at a port the system picks, write it to PORTFILE and exit after LIFETIME
seconds.

The ICY server answers a request for /NAME from DIR/NAME.json:
  head        the status line and headers, sent as Latin-1 bytes
  metaint     audio bytes between metadata blocks (0: no metadata)
  audio       an MP3 file whose bytes are the audio (repeated as needed)
  audio_bytes audio bytes to send before closing the connection
  chunk       when given, the answer after the head goes out in pieces of this many bytes ...
  delay       ... with this many seconds between them
  blocks      metadata blocks in order: {"hex": bytes} with the length byte ceil(n / 16) and zero
              padding, or {"hex": bytes, "length": L} sending length byte L and L x 16 bytes;
              blocks beyond the list are empty (length byte 0)
The request it received is written to DIR/NAME.request.
"""
import functools
import http.server
import json
import os
import socket
import sys
import threading
import time


def exit_later(seconds):
    timer = threading.Timer(seconds, lambda: os._exit(0))
    timer.daemon = True
    timer.start()


def read_request(conn):
    data = b""
    conn.settimeout(5)
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def metadata_block(block):
    text = bytes.fromhex(block.get("hex", ""))
    if "length" in block:
        length = block["length"]
        body = (text + b"\0" * (length * 16))[: length * 16]
    else:
        length = (len(text) + 15) // 16
        body = text + b"\0" * (length * 16 - len(text))
    return bytes([length]) + body


def serve_icy(conn, directory):
    try:
        request = read_request(conn)
        line = request.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        path = parts[1] if len(parts) > 1 else "/"
        name = path.strip("/").replace("/", "_") or "root"
        if not name.replace("_", "").replace("-", "").isalnum():
            return
        with open(os.path.join(directory, name + ".request"), "wb") as f:
            f.write(request)
        scenario_path = os.path.join(directory, name + ".json")
        if not os.path.exists(scenario_path):
            conn.sendall(b"ICY 404 Resource Not Found\r\n\r\n")
            return
        with open(scenario_path) as f:
            scenario = json.load(f)
        conn.sendall(scenario["head"].encode("latin-1"))
        audio = b""
        if scenario.get("audio"):
            with open(scenario["audio"], "rb") as f:
                audio = f.read()
        total = scenario.get("audio_bytes", 0)
        interval = scenario.get("metaint", 0)
        blocks = scenario.get("blocks", [])
        out = bytearray()
        sent = 0
        index = 0
        while sent < total:
            step = min(interval if interval else 4096, total - sent)
            for i in range(step):
                out.append(audio[(sent + i) % len(audio)] if audio else 0)
            sent += step
            if interval and step == interval:
                out += metadata_block(blocks[index] if index < len(blocks) else {})
                index += 1
        chunk = scenario.get("chunk", 0)
        if chunk:
            for at in range(0, len(out), chunk):
                conn.sendall(bytes(out[at:at + chunk]))
                time.sleep(scenario.get("delay", 0))
        else:
            conn.sendall(bytes(out))
    except OSError:
        pass
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def run_icy(directory, port_file):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    write_port(port_file, server.getsockname()[1])
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve_icy, args=(conn, directory), daemon=True).start()


def run_http(directory, port_file):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    write_port(port_file, server.server_address[1])
    server.serve_forever()


def write_port(port_file, port):
    temporary = port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(port))
    os.rename(temporary, port_file)


def main():
    mode, directory, port_file, lifetime = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    exit_later(lifetime)
    if mode == "icy":
        run_icy(directory, port_file)
    else:
        run_http(directory, port_file)


if __name__ == "__main__":
    main()
