#!/usr/bin/python3
"""SMTP test server (Debian python3-aiosmtpd 1.4.x) delivering every message into a Maildir.

usage: /usr/bin/python3 smtp_maildir_server.py [--port 10025] --mailroot DIR [--tls-cert C --tls-key K]
       [--implicit-tls-port P] [--require-auth] [--users 'name:pw ...']
RCPT TO a local part starting "refused-for-good" is answered 550, "refused-for-now" 451,
"refused-unauthenticated" 530.
With --tls-cert, STARTTLS is offered on --port, and --implicit-tls-port (if given) listens with TLS from the
first byte.
Stops cleanly on SIGTERM/SIGINT.
"""
import argparse, os, signal, socket, ssl, threading, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

ap = argparse.ArgumentParser()
ap.add_argument("--host", default="127.0.0.1")
ap.add_argument("--port", type=int, default=10025)
ap.add_argument("--mailroot", required=True, help="delivers to MAILROOT/<local part of each recipient>/Maildir")
ap.add_argument("--users", default="testuser:secret", help="blank-separated name:password pairs accepted by AUTH")
ap.add_argument("--require-auth", action="store_true", help="reject MAIL FROM before AUTH")
ap.add_argument("--tls-cert"); ap.add_argument("--tls-key")
ap.add_argument("--require-starttls", action="store_true")
ap.add_argument("--implicit-tls-port", type=int, default=0)
ap.add_argument("--data-size-limit", type=int, default=None, help="largest message accepted; 0 = no limit")
a = ap.parse_args()

class MaildirHandler:
    def __init__(self, mailroot):
        self.mailroot = mailroot
        self.seq = 0

    def maildir_for(self, rcpt):
        local = rcpt.split("@", 1)[0].strip("<>").lower()
        md = os.path.join(self.mailroot, local, "Maildir")
        for d in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(md, d), exist_ok=True)
        return md

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # Scripted refusals by local part, for the tests of what a sender does with them.
        local = address.split("@", 1)[0].lower()
        if local.startswith("refused-for-good"):
            return "550 5.1.1 Mailbox refused for good"
        if local.startswith("refused-for-now"):
            return "451 4.3.0 Try again later"
        if local.startswith("refused-unauthenticated"):
            return "530 5.7.0 Authentication required"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.seq += 1
        body = envelope.original_content or envelope.content   # raw bytes as received (dot-unstuffed, CRLF)
        if isinstance(body, str):
            body = body.encode("utf-8", "surrogateescape")
        # drop any Return-Path the client put in the header block; the MTA writes the envelope sender
        head, sep, rest = body.partition(b"\r\n\r\n")
        head = b"\r\n".join(l for l in head.split(b"\r\n") if not l.lower().startswith(b"return-path:"))
        body = head + sep + rest
        hdr = (f"Return-Path: <{envelope.mail_from}>\r\n"
               f"Delivered-To: {', '.join(envelope.rcpt_tos)}\r\n"
               f"Received: from {session.host_name} ({session.peer[0]}) by {socket.gethostname()} "
               f"with {'ESMTPSA' if session.authenticated else 'ESMTP'}; {time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime())}\r\n").encode()
        data = (hdr + body).replace(b"\r\n", b"\n")            # maildir files conventionally use LF
        for rcpt in envelope.rcpt_tos:
            md = self.maildir_for(rcpt)
            name = f"{time.time_ns()}.P{os.getpid()}Q{self.seq}.{socket.gethostname()}"
            tmp = os.path.join(md, "tmp", name)
            with open(tmp, "wb") as f:
                f.write(data); f.flush(); os.fsync(f.fileno())
            os.chmod(tmp, 0o644)
            os.rename(tmp, os.path.join(md, "new", name))   # atomic hand-over to the POP3 server
        print(f"delivered {len(data)} bytes from={envelope.mail_from} to={envelope.rcpt_tos} auth={getattr(session.auth_data, 'login', None)!r} ", flush=True)
        return "250 Message accepted for delivery"

def authenticator(server, session, envelope, mechanism, auth_data):
    # called for AUTH PLAIN / AUTH LOGIN; auth_data is LoginPassword(login: bytes, password: bytes)
    accounts = dict(pair.split(":", 1) for pair in a.users.split())
    ok = (isinstance(auth_data, LoginPassword)
          and accounts.get(auth_data.login.decode(errors="replace")) == auth_data.password.decode(errors="replace"))
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)  # auth_data -> session.auth_data

tls_ctx = None
if a.tls_cert:
    tls_ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls_ctx.load_cert_chain(a.tls_cert, a.tls_key)

size_limit = {} if a.data_size_limit is None else {"data_size_limit": a.data_size_limit or None}
controller = Controller(
    MaildirHandler(a.mailroot), hostname=a.host, port=a.port,
    server_hostname="localhost",
    authenticator=authenticator,
    auth_required=a.require_auth,
    auth_require_tls=False,          # default True: AUTH would only be offered after STARTTLS
    tls_context=tls_ctx,             # enables STARTTLS (explicit TLS); None = no STARTTLS
    require_starttls=a.require_starttls,
    decode_data=False,
    **size_limit,
)
t0 = time.monotonic()
controller.start()                   # returns when the socket is listening
implicit = None
if a.implicit_tls_port and tls_ctx:
    implicit = Controller(
        MaildirHandler(a.mailroot), hostname=a.host, port=a.implicit_tls_port,
        server_hostname="localhost", authenticator=authenticator, auth_required=a.require_auth,
        auth_require_tls=False, ssl_context=tls_ctx, decode_data=False, **size_limit)
    implicit.start()
print(f"SMTP listening on {a.host}:{a.port} (start took {time.monotonic()-t0:.3f}s) pid={os.getpid()}", flush=True)
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
signal.signal(signal.SIGINT, lambda *_: stop.set())
stop.wait()
controller.stop()
if implicit:
    implicit.stop()
print("SMTP stopped", flush=True)
