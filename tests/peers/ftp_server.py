#!/usr/bin/python3
"""FTP peer for the tests: one user with full rights on a folder, on
127.0.0.1 and a free port. Prints the port on the first line of stdout and
serves until killed."""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", help="file receiving the server's log")
    parser.add_argument("--rate", type=int, default=0,
                        help="send downloads at this many bytes a second, in small pieces")
    args = parser.parse_args()

    if args.log:
        # Every command and reply, so that tests can assert what was sent.
        logging.basicConfig(filename=args.log, level=logging.DEBUG)
    else:
        logging.basicConfig(level=logging.WARNING)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = authorizer
    # The default delay before answering a bad log-in would outlast the short
    # time-outs the tests use, turning a refusal into a time-out.
    handler.auth_failed_timeout = 0
    if args.rate > 0:
        # A server that trickles: small pieces, steadily, never so slow that
        # a low-speed limit would end the transfer.
        ThrottledDTPHandler.write_limit = args.rate
        FileProducer.buffer_size = 256
        handler.dtp_handler = ThrottledDTPHandler
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=1)


if __name__ == "__main__":
    sys.exit(main())
