#!/usr/bin/python3
"""SMTP peer of the tests: prints its port, then one JSON line per event.

Events: {"event": "message", ...} for every message accepted, and
{"event": "auth", ...} for every log-in attempt.
"""
import argparse
import warnings
import asyncio
import json
import logging
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


warnings.simplefilter("ignore")
# Refused handshakes are part of the tests; their tracebacks are noise.
logging.getLogger("mail.log").setLevel(logging.CRITICAL)


def emit(record):
    sys.stdout.write(json.dumps(record) + "\n")
    sys.stdout.flush()


class Handler:
    def __init__(self, refuse):
        self.refuse = set(refuse)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refuse:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        emit({
            "event": "message",
            "peer_port": session.peer[1],
            "host_name": session.host_name,
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": envelope.original_content.hex(),
        })
        return "250 Message accepted"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        emit({"event": "auth", "mechanism": mechanism, "ok": ok,
              "tls": session.ssl is not None})
        # A refusal must say it is handled=False, or the server goes silent.
        return AuthResult(success=True) if ok else AuthResult(success=False, handled=False)

    tls_context = None
    if args.cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.cert, args.key)

    handler = Handler(args.refuse)

    def factory():
        return SMTP(handler, decode_data=False, hostname="peer.test",
                    authenticator=authenticator if args.user else None,
                    auth_require_tls=tls_context is not None,
                    tls_context=tls_context, require_starttls=False)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))
    emit(server.sockets[0].getsockname()[1])
    loop.run_forever()


if __name__ == "__main__":
    main()
