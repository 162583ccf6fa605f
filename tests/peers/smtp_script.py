#!/usr/bin/python3
"""Scripted SMTP peer: prints its port, serves one connection with the given
replies and, when the client has gone, prints the bytes it received as hex.

The first reply is the greeting; each line the client sends gets the next
reply, and after a "354" reply the message up to its final dot is read first.
"SILENT" answers nothing until the client leaves; "CLOSE" hangs up; "FLOOD"
sends "250-" continuation lines without end until the client leaves. Replies
are written as they stand, so "\\r\\n" inside one gives several lines.
"""
import socket
import sys


def main():
    replies = [r.encode().decode("unicode_escape").encode("latin-1") for r in sys.argv[1:]]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    listener.settimeout(60)
    conn, _ = listener.accept()
    conn.settimeout(60)
    received = b""
    pending = b""
    in_data = False

    def answer():
        nonlocal in_data
        if not replies:
            return True
        reply = replies.pop(0)
        if reply == b"CLOSE":
            return False
        if reply == b"FLOOD":
            line = b"250-" + b"x" * 60 + b"\r\n"
            try:
                while True:
                    conn.sendall(line * 64)
            except (socket.timeout, ConnectionError):
                return False
        if reply == b"SILENT":
            replies.insert(0, reply)
            return True
        conn.sendall(reply)
        in_data = reply.startswith(b"354")
        return True

    try:
        alive = answer()
        while alive:
            chunk = conn.recv(4096)
            if not chunk:
                break
            received += chunk
            pending += chunk
            while alive:
                end = b"\r\n.\r\n" if in_data else b"\n"
                at = pending.find(end)
                if at < 0:
                    break
                pending = pending[at + len(end):]
                in_data = False
                if not (replies and replies[0] == b"SILENT"):
                    alive = answer()
    except (socket.timeout, ConnectionError):
        pass
    conn.close()
    print(received.hex(), flush=True)


if __name__ == "__main__":
    main()
