#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tests of the HTTP sessions.

Run as: http_server.py PORT_FILE. It binds a free port, writes the number to
PORT_FILE and serves until it is terminated. Paths:
  /hello, /second     fixed bodies
  /two-types          two Content-Type lines
  /missing            404 Not Found
  /secret             Basic auth for user "scott", password "tiger"
  /slow               a body that trickles in slowly; HEAD answers late
  /stall              one byte of the body, then nothing for a minute
  /stall-header       the status line, then nothing for a minute
  /huge-header        200 with a header line of 200,000 bytes
  /late-head          as /hello, but HEAD answers late
  /redirect           302 to /hello; /redirect-file: 302 to file:///etc/passwd
  /echo               the request's User-Agent, Accept and Range headers
  /big?size=N         N bytes of "x"
"""
import base64
import http.server
import os
import sys
import time
import urllib.parse

BODIES = {"/hello": b"Hello, world\n", "/second": b"second body"}
SLOW_CHUNKS = 600  # one byte every 100 ms: a minute in all


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        if self.path in ("/slow", "/late-head"):
            time.sleep(10)
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path in BODIES:
            self.answer(200, BODIES[url.path], [("Content-Type", "text/plain")])
        elif url.path == "/late-head":
            self.answer(200, BODIES["/hello"], [("Content-Type", "text/plain")])
        elif url.path == "/two-types":
            self.answer(200, b"two", [("Content-Type", "text/plain"), ("Content-Type", "text/html")])
        elif url.path == "/missing":
            self.answer(404, b"no such page", [("Content-Type", "text/plain")])
        elif url.path == "/secret":
            self.secret()
        elif url.path == "/slow":
            self.slow()
        elif url.path == "/stall":
            self.stall()
        elif url.path == "/stall-header":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            self.wfile.flush()
            time.sleep(60)
        elif url.path == "/huge-header":
            self.answer(200, b"", [("X-Huge", "h" * 200000)])
        elif url.path == "/redirect":
            self.answer(302, b"", [("Location", "/hello")])
        elif url.path == "/redirect-file":
            self.answer(302, b"", [("Location", "file:///etc/passwd")])
        elif url.path == "/echo":
            lines = ["%s=%s" % (name, self.headers.get(name, "")) for name in ("User-Agent", "Accept", "Range")]
            self.answer(200, "\n".join(lines).encode(), [("Content-Type", "text/plain")])
        elif url.path == "/big":
            self.big(int(urllib.parse.parse_qs(url.query)["size"][0]))
        else:
            self.answer(404, b"", [])

    def secret(self):
        expected = "Basic " + base64.b64encode(b"scott:tiger").decode()
        if self.headers.get("Authorization") == expected:
            self.answer(200, b"Welcome, scott", [("Content-Type", "text/plain")])
        else:
            self.answer(401, b"", [("WWW-Authenticate", 'Basic realm="test"')])

    def slow(self):
        self.send_response(200)
        self.send_header("Content-Length", str(SLOW_CHUNKS))
        self.end_headers()
        try:
            for _ in range(SLOW_CHUNKS):
                self.wfile.write(b"s")
                self.wfile.flush()
                time.sleep(0.1)
        except OSError:
            pass

    def stall(self):
        self.send_response(200)
        self.send_header("Content-Length", "10")
        self.end_headers()
        self.wfile.write(b"s")
        self.wfile.flush()
        time.sleep(60)

    def big(self, size):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = b"x" * (1 << 20)
        while size > 0:
            piece = chunk[: min(size, len(chunk))]
            self.wfile.write(piece)
            size -= len(piece)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    temp = sys.argv[1] + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temp, sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
