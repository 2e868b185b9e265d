#!/usr/bin/python3
"""Prints what a test needs of one raw message as JSON: the headers From, To,
Subject and Message-ID, the decoded text of the message, and every attachment
(file name and content, base64). Lines of a maildir file end in LF; they are
read back as the CR LF they were on the wire.

usage: /usr/bin/python3 read_mail.py MESSAGE_FILE
"""
import base64, email, email.policy, json, sys

raw = open(sys.argv[1], "rb").read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
msg = email.message_from_bytes(raw, policy=email.policy.default)
out = {h: str(msg[h]) if msg[h] is not None else None for h in ("From", "To", "Subject", "Message-ID")}
out["text"] = None
out["attachments"] = []
for part in msg.walk():
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True) or b""
    if part.get_filename() is not None:
        out["attachments"].append({"name": part.get_filename(), "data": base64.b64encode(data).decode()})
    elif out["text"] is None and part.get_content_maintype() == "text":
        out["text"] = base64.b64encode(data).decode()
print(json.dumps(out))
