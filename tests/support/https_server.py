#!/usr/bin/env python3
"""A loopback HTTPS server for the download tests.

Usage: https_server.py CERT KEY ROOT

Binds 127.0.0.1 on a free port and prints the port on its first line. Serves files under ROOT; the
first path segments may script the answer instead (they compose: /nolength/gate/g1/a.bin):

  /status/<code>/...        answers <code> with a short body
  /redirect/https/...       302 to the same path without this prefix, as https://localhost:<port>
  /redirect/http/...        302 to the same path, as plain http (a client must refuse to follow)
  /redirect/loop/...        302 to itself, forever
  /nolength/...             the file without a Content-Length (the connection closes at its end)
  /longer/<n>/...           a Content-Length n bytes larger than the file, then the file, then close
  /shorter/<n>/...          a Content-Length n bytes smaller than the file, then the whole file
  /append/<n>/...           a Content-Length of the file plus n, and n extra zero bytes after it
  /stall/<n>/...            the first n bytes, then nothing until the client goes away
  /slow/...                 an endless body, one byte every 50 ms
  /trickle/<ms>/...         the file one byte at a time, a byte every <ms> milliseconds
  /gate/<name>/...          half of the file, then waits until ROOT/gate-<name> exists, then the rest;
                            while waiting it creates ROOT/waiting-<name>
  /endless/...              endless zero bytes as fast as the client reads them
"""

import http.server
import os
import socket
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            pass

    def send_bytes(self, data):
        self.wfile.write(data)
        self.wfile.flush()

    def answer(self):
        path = self.path.split("?", 1)[0]
        parts = [p for p in path.split("/") if p]
        length_delta = 0
        send_length = True
        stall_after = None
        trickle_ms = None
        gate = None
        append = 0

        while parts:
            head = parts[0]
            if head == "status":
                code = int(parts[1])
                body = b"scripted status\n"
                self.send_response(code)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.send_bytes(body)
                return
            if head == "redirect":
                kind = parts[1]
                rest = "/" + "/".join(parts[2:])
                port = self.server.server_address[1]
                if kind == "https":
                    location = "https://localhost:%d%s" % (port, rest)
                elif kind == "http":
                    location = "http://127.0.0.1:%d%s" % (port, rest)
                else:
                    location = self.path
                self.send_response(302)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if head == "slow" or head == "endless":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                chunk = b"\0" * (1 if head == "slow" else 65536)
                while True:
                    self.send_bytes(chunk)
                    if head == "slow":
                        time.sleep(0.05)
            if head == "nolength":
                send_length = False
                parts = parts[1:]
            elif head == "longer":
                length_delta = int(parts[1])
                parts = parts[2:]
            elif head == "shorter":
                length_delta = -int(parts[1])
                parts = parts[2:]
            elif head == "append":
                append = int(parts[1])
                parts = parts[2:]
            elif head == "stall":
                stall_after = int(parts[1])
                parts = parts[2:]
            elif head == "trickle":
                trickle_ms = int(parts[1])
                parts = parts[2:]
            elif head == "gate":
                gate = parts[1]
                parts = parts[2:]
            else:
                break

        root = self.server.root
        file_path = os.path.realpath(os.path.join(root, *parts))
        if not file_path.startswith(root + os.sep) or not os.path.isfile(file_path):
            body = b"not found\n"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.send_bytes(body)
            return

        with open(file_path, "rb") as f:
            data = f.read()
        data += b"\0" * append

        self.send_response(200)
        if send_length:
            self.send_header("Content-Length", str(max(0, len(data) + length_delta)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()

        if stall_after is not None:
            self.send_bytes(data[:stall_after])
            while True:
                time.sleep(0.1)
                # Probe the connection; a closed client ends the wait with an error.
                self.connection.settimeout(0.1)
                try:
                    if self.connection.recv(1) == b"":
                        return
                except socket.timeout:
                    pass
                except ssl.SSLWantReadError:
                    pass

        if trickle_ms is not None:
            for i in range(len(data)):
                self.send_bytes(data[i:i + 1])
                time.sleep(trickle_ms / 1000.0)
            return

        if gate is not None:
            half = len(data) // 2
            self.send_bytes(data[:half])
            open(os.path.join(root, "waiting-" + gate), "w").close()
            while not os.path.exists(os.path.join(root, "gate-" + gate)):
                time.sleep(0.02)
            data = data[half:]

        self.send_bytes(data)
        if length_delta > 0:
            self.close_connection = True
        if not send_length:
            self.end_tls()

    def end_tls(self):
        # A body without a length ends with the connection; TLS must say so with close_notify, or the
        # client rightly takes the end for a cut.
        self.close_connection = True
        self.connection.settimeout(2)
        try:
            self.connection.unwrap()
        except (OSError, ValueError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    cert, key, root = sys.argv[1], sys.argv[2], sys.argv[3]
    server = Server(("127.0.0.1", 0), Handler)
    server.root = os.path.realpath(root)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
