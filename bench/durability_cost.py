#!/usr/bin/python3
"""What each journal mode and synchronous level costs per sent message.

Replays the database work of sending N messages on a fresh copy of the schema's
two tables that sending writes: per message, the hand-over (status 1 and its
transaction log row, one transaction) and the sent mark (status 2, one
transaction). Prints milliseconds per message and syncs per message (counted
with strace when it is installed) for each setting.

usage: bench/durability_cost.py [N] [FOLDER]     (N 1000; FOLDER a temporary folder on the disk under test)
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

SETTINGS = [
    # name, journal mode, synchronous of the hand-over, synchronous of the sent mark, what it keeps
    ("rollback journal, FULL (before)", "DELETE", "FULL", "FULL"),
    ("WAL, FULL", "WAL", "FULL", "FULL"),
    ("WAL, FULL; hand-over deferred", "WAL", "NORMAL", "FULL"),
    ("WAL, FULL; hand-over deferred, sent marks synced once a second and at the end (now)", "WAL", "NORMAL",
     "PACED"),
    ("WAL, NORMAL", "WAL", "NORMAL", "NORMAL"),
    ("WAL, OFF", "WAL", "OFF", "OFF"),
]


def run(path, journal, handover_sync, sent_sync, n):
    db = sqlite3.connect(path, isolation_level=None)
    db.execute(f"PRAGMA journal_mode = {journal}")
    db.execute("CREATE TABLE OutMail (message_id INTEGER PRIMARY KEY, Status INTEGER NOT NULL DEFAULT 0, DateSent TEXT)")
    db.execute("CREATE INDEX OutMail_Status ON OutMail(Status)")
    db.execute("CREATE TABLE tblTransLogHeader (Message_id INTEGER, type INTEGER, TransDate TEXT, ToAddr TEXT, "
               "Subject TEXT)")
    db.execute("BEGIN")
    db.executemany("INSERT INTO OutMail (message_id) VALUES (?)", [(i,) for i in range(1, n + 1)])
    db.execute("COMMIT")
    start = time.monotonic()
    last_sync = start
    for i in range(1, n + 1):
        db.execute(f"PRAGMA synchronous = {handover_sync}")
        db.execute("BEGIN")
        db.execute("UPDATE OutMail SET Status = 1 WHERE message_id = ?", (i,))
        db.execute("INSERT INTO tblTransLogHeader VALUES (?, 0, '2026-12-05 10:00:00', 'beta@localhost', "
                   "'PARCELDATDEM2026120510:00data.dat ')", (i,))
        db.execute("COMMIT")
        sync = sent_sync
        if sent_sync == "PACED":
            now = time.monotonic()
            sync = "FULL" if i == n or now - last_sync >= 1.0 else "NORMAL"
            if sync == "FULL":
                last_sync = now
        db.execute(f"PRAGMA synchronous = {sync}")
        db.execute("BEGIN")
        db.execute("UPDATE OutMail SET Status = 2, DateSent = '2026-12-05 10:00:01' WHERE message_id = ?", (i,))
        db.execute("COMMIT")
    elapsed = time.monotonic() - start
    db.close()
    return elapsed


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--one":
        _, _, path, journal, handover, sent, n = sys.argv
        print(run(path, journal, handover, sent, int(n)))
        return
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    folder = tempfile.mkdtemp(prefix="parcelo-durability-", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    strace = shutil.which("strace")
    print(f"{n} messages, a hand-over and a sent mark each, in {folder}\n")
    print("| setting | ms per message | syncs per message |")
    print("|---|---:|---:|")
    try:
        for name, journal, handover, sent in SETTINGS:
            path = os.path.join(folder, "timed.db")
            elapsed = run(path, journal, handover, sent, n)
            syncs = ""
            if strace:
                counted = os.path.join(folder, "counted.db")
                out = subprocess.run([strace, "-f", "-c", "-e", "trace=fsync,fdatasync", sys.executable, __file__,
                                      "--one", counted, journal, handover, sent, str(n)],
                                     capture_output=True, text=True).stderr
                calls = sum(int(line.split()[3]) for line in out.splitlines()
                            if line.strip().endswith(("fsync", "fdatasync")) and len(line.split()) >= 5)
                syncs = f"{calls / n:.2f}"
            print(f"| {name} | {elapsed * 1000 / n:.2f} | {syncs} |", flush=True)
            for f in os.listdir(folder):
                os.remove(os.path.join(folder, f))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
