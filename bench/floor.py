#!/usr/bin/python3
"""The floor of the exchange bench: the least one process does to move the messages.

usage: floor.py send FOLDER SMTP_PORT FROM TO     every *.eml in FOLDER over one SMTP connection
       floor.py receive FOLDER POP3_PORT USER PASSWORD
                                                  every message over one POP3 connection into FOLDER,
                                                  each deleted after it was written
No parsing, no store, no guarantee: a crash between a write and QUIT loses
nothing here only because the file system is not asked to keep anything.
"""
import os
import poplib
import smtplib
import sys


def send(folder, port, sender, recipient):
    with smtplib.SMTP("127.0.0.1", int(port)) as smtp:
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                smtp.sendmail(sender, [recipient], f.read())


def receive(folder, port, user, password):
    pop = poplib.POP3("127.0.0.1", int(port))
    pop.user(user)
    pop.pass_(password)
    count, _ = pop.stat()
    for i in range(1, count + 1):
        _, lines, _ = pop.retr(i)
        with open(os.path.join(folder, f"{i:06d}.eml"), "wb") as f:
            f.write(b"\r\n".join(lines) + b"\r\n")
        pop.dele(i)
    pop.quit()


if __name__ == "__main__":
    {"send": send, "receive": receive}[sys.argv[1]](*sys.argv[2:])
