#!/usr/bin/python3
"""SMTP peer that trickles: prints its port, then takes every connection and
sends each a greeting that never ends, one byte every --every seconds.
Prints "open N" when a connection comes and "closed N" when one goes, N being
the connections open after it."""
import argparse
import select
import socket
import sys
import threading

lock = threading.Lock()
count = 0


def report(what, change):
    global count
    with lock:
        count += change
        print("%s %d" % (what, count), flush=True)


def serve(conn, every):
    report("open", 1)
    try:
        text = b"220 " + b"slow " * 100000
        for byte in text:
            readable, _, _ = select.select([conn], [], [], every)
            if readable and not conn.recv(4096):
                break
            conn.sendall(bytes([byte]))
    except OSError:
        pass
    conn.close()
    report("closed", -1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--every", type=float, default=0.2)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args.every), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
