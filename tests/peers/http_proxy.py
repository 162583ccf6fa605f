#!/usr/bin/python3
"""A forwarding HTTP proxy for tests, on loopback only.

Prints "PORT <n>" once listening, then "REQUEST <request line>" for every
request it takes, and forwards it to its origin (which must be a loopback
address) with the request line in origin form.
"""
import socket
import sys
import threading
from urllib.parse import urlsplit


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def serve(conn):
    with conn:
        head = read_head(conn)
        if head is None:
            return
        first, rest = head.split(b"\r\n", 1)
        method, target, version = first.decode("latin-1").split(" ", 2)
        print("REQUEST " + first.decode("latin-1"), flush=True)
        url = urlsplit(target)
        if url.hostname not in ("127.0.0.1", "::1", "localhost") or url.port is None:
            conn.sendall(b"HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        upstream = socket.create_connection(("127.0.0.1", url.port), timeout=10)
        with upstream:
            upstream.sendall(f"{method} {path} HTTP/1.0\r\n".encode("latin-1") + rest)
            while True:
                chunk = upstream.recv(65536)
                if not chunk:
                    break
                conn.sendall(chunk)


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print("PORT %d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
