#!/usr/bin/python3
"""A whole exchange between two sites, side by side with standard tools and with the floor.

For each case (N files of a size) and each repetition, in turn:
  parcelo   site alpha's run packs the files waiting in its outgoing folder
            (each zipped with a password into a message of its own) and
            sends them; site beta's run fetches and stores them, answers each
            and unpacks each into its folder; with the exactly-once marks on
            both sides.
  pipeline  what an administrator would script: per file `zip -P` and one
            `curl` over SMTP; then one `curl` per message over POP3, `munpack`
            and `unzip -P`, and one `curl` per message to delete it.
  floor     one Python process sending the same prepared messages over one
            SMTP connection; one fetching them over one POP3 connection into
            files (no parsing, no store, no guarantee).
Each side is one measured process (tree): wall time, CPU time (user+system of
the process and its children) and peak resident memory (the largest process).
The servers are the test servers (dovecot and aiosmtpd) on the loopback,
started once; every run leaves the mailbox empty for the next one.

usage: bench/exchange_bench.py --agent BUILD/bin/parcelo
           [--cases 100x10k,1000x10k,10000x10k,3x100m] [--repeat 3]
           [--write docs/performance.md]
Cases are NxSIZE, SIZE in bytes with k (1,000) or m (1,000,000). A case may
carry its own repeat count after a colon, and its own tools after a second
one: 10000x10k:1:parcelo+floor.
"""
import argparse
import email.message
import email.policy
import os
import poplib
import shutil
import signal
import smtplib
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
SERVERS = REPO / "tests" / "servers"
PIPELINE = Path(__file__).resolve().parent / "pipeline"
PYTHON = "/usr/bin/python3"  # the one with Debian's aiosmtpd
PASSWORD = "secret"
ZIP_PASSWORD = "zip-secret"
TOOLS = ("parcelo", "pipeline", "floor")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, what, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise SystemExit(f"{what} ended at start ({process.returncode})")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise SystemExit(f"{what} did not listen on {port} within {seconds} s")


class Servers:
    """dovecot (POP3) and aiosmtpd (SMTP) sharing maildirs, plaintext on the loopback."""

    def __init__(self, root):
        self.root = root
        root.mkdir()
        # dovecot's mail processes run as another account: they must reach the maildirs.
        os.chmod(root.parent, 0o755)
        os.chmod(root, 0o755)
        self.mailroot = root / "mail"
        self.pop3 = free_port()
        self.smtp = free_port()
        dovecot_root = root / "dovecot"
        env = dict(os.environ, ROOT=str(dovecot_root), MAILROOT=str(self.mailroot), POP3_PORT=str(self.pop3),
                   TLS="no", USERS=f"alpha:{PASSWORD} beta:{PASSWORD}")
        subprocess.run(["/bin/sh", str(SERVERS / "make-dovecot-conf.sh")], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        self.dovecot = subprocess.Popen(["dovecot", "-F", "-c", str(dovecot_root / "dovecot.conf")])
        self.aiosmtpd = subprocess.Popen(
            [PYTHON, str(SERVERS / "smtp_maildir_server.py"), "--port", str(self.smtp), "--mailroot",
             str(self.mailroot), "--users", f"alpha:{PASSWORD} beta:{PASSWORD}", "--data-size-limit", "0"],
            stdout=subprocess.DEVNULL)
        wait_for_port(self.pop3, self.dovecot, "dovecot")
        wait_for_port(self.smtp, self.aiosmtpd, "aiosmtpd")

    def mailbox_size(self, user):
        md = self.mailroot / user / "Maildir"
        return sum(len(os.listdir(md / sub)) for sub in ("new", "cur"))

    def stop(self):
        for p in (self.aiosmtpd, self.dovecot):
            p.send_signal(signal.SIGTERM)
        for p in (self.aiosmtpd, self.dovecot):
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def measure(argv, cwd=None, env=None):
    """Runs argv; returns (wall s, cpu s, peak RSS MiB, exit status, stderr tail).

    GNU time does the counting: a process started straight from this one
    would report this one's memory as its own peak (exec carries the old high
    water mark over), while GNU time's own footprint is a few hundred KiB.
    The figures cover the process and every child it waited for."""
    err = tempfile.TemporaryFile()
    with tempfile.NamedTemporaryFile("r") as counts:
        start = time.monotonic()
        p = subprocess.run(["/usr/bin/time", "-q", "-f", "%U %S %M", "-o", counts.name] + argv, cwd=cwd, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
        wall = time.monotonic() - start
        user, system, peak_kib = counts.read().split()[-3:]
    err.seek(0)
    tail = err.read()[-2000:].decode(errors="replace")
    return wall, float(user) + float(system), int(peak_kib) / 1024, p.returncode, tail


# ---- the agent's sites ------------------------------------------------------------------------------

SETTINGS = {
    "id": 1, "CommUserPassword": PASSWORD, "SystemMailPrfx": "PARCEL", "OutMailCount": "00000",
    "OutMailPrfx": "ABC", "OutRmvDays": 0, "InRmvDays": 0, "ZipPswd": ZIP_PASSWORD, "AppMode": 2,
    "AttExtention": "z00", "CompanyName": "Bench Site", "ArchiveYN": -1,
}


def make_site(agent, folder, user, servers, send_only):
    folder.mkdir(parents=True)
    for sub in ("attach", "out", "in"):
        (folder / sub).mkdir()
    # The agent creates the database with its schema and stops: no settings yet.
    subprocess.run([agent, "--site", str(folder)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=agent_env())
    row = dict(SETTINGS, CommUserName=user, CommAttachDir=str(folder / "attach"), OutMailDir=str(folder / "out") + "/",
               InSysMailDir=str(folder / "in"), CommSMTP=f"127.0.0.1:{servers.smtp}",
               CommPOP3=f"127.0.0.1:{servers.pop3}", DefMailAddr=f"{user}@localhost",
               SendOnly=-1 if send_only else 0)
    with sqlite3.connect(folder / "Parcelo.db") as db:
        db.execute("DELETE FROM MailSettings")
        db.execute(f"INSERT INTO MailSettings ({','.join(row)}) VALUES ({','.join('?' * len(row))})",
                   list(row.values()))
    return folder


def queue_files(site, files):
    """The files wait in the site's outgoing folder for beta: the sending run packs each into its own
    message (zipped with the password) before it sends the queue."""
    outbox = site / "outbox"
    outbox.mkdir()
    old = time.time() - 60  # a file changed in the last seconds waits for the next run
    for f in files:
        target = outbox / f.name
        os.link(f, target) if f.stat().st_dev == outbox.stat().st_dev else shutil.copyfile(f, target)
    for f in files:
        os.utime(outbox / f.name, (old, old))
    with sqlite3.connect(site / "Parcelo.db") as db:
        db.execute("INSERT INTO OutFileLoc (FileDir, FileExt, EMail, Active) VALUES (?, '*.*', 'beta@localhost', 1)",
                   (str(outbox),))


def scalar(site, sql):
    with sqlite3.connect(site / "Parcelo.db") as db:
        return db.execute(sql).fetchone()[0]


def agent_env():
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


# ---- the floor's messages ---------------------------------------------------------------------------

def prepare_messages(files, folder):
    """One message per file, as the agent would send it: a text part and the file in base64."""
    folder.mkdir()
    for f in files:
        m = email.message.EmailMessage(policy=email.policy.SMTP)
        m["From"] = "alpha@localhost"
        m["To"] = "beta@localhost"
        m["Subject"] = "PARCELDATDEM2026120510:00" + f.name
        m.set_content("one file\r\n")
        m.add_attachment(f.read_bytes(), maintype="application", subtype="octet-stream", filename=f.name)
        (folder / (f.name + ".eml")).write_bytes(m.as_bytes())


# ---- one repetition of one case ---------------------------------------------------------------------

def check(ok, what):
    if not ok:
        raise SystemExit("bench: " + what)


def run_parcelo(args, servers, work, files):
    alpha = make_site(args.agent, work / "alpha", "alpha", servers, True)
    beta = make_site(args.agent, work / "beta", "beta", servers, False)
    queue_files(alpha, files)
    env = agent_env()
    send = measure([args.agent, "--site", str(alpha)], env=env)
    check(send[3] == 0, f"the sending run ended with {send[3]}: {send[4]}")
    check(scalar(alpha, "SELECT count(*) FROM OutMail WHERE Status = 2") == len(files), "not every row was sent")
    receive = measure([args.agent, "--site", str(beta)], env=env)
    check(receive[3] == 0, f"the receiving run ended with {receive[3]}: {receive[4]}")
    stored = scalar(beta, "SELECT count(*) FROM InMail WHERE MessageNumber = 0")
    check(stored == len(files), f"{stored} of {len(files)} messages stored")
    placed = len(os.listdir(beta / "in"))
    check(placed == len(files), f"{placed} of {len(files)} files placed")
    answered = scalar(beta, "SELECT count(*) FROM OutMail WHERE Status = 2")
    check(answered == len(files), f"{answered} of {len(files)} messages answered")
    return send, receive


def run_pipeline(args, servers, work, files):
    out = work / "zips"
    inbox = work / "inbox"
    out.mkdir()
    inbox.mkdir()
    send = measure(["/bin/bash", str(PIPELINE / "send.sh"), str(files[0].parent), str(out),
                    f"smtp://127.0.0.1:{servers.smtp}", "alpha@localhost", "beta@localhost", ZIP_PASSWORD])
    check(send[3] == 0, f"the pipeline's sending ended with {send[3]}: {send[4]}")
    receive = measure(["/bin/bash", str(PIPELINE / "receive.sh"),
                       f"pop3://beta:{PASSWORD}@127.0.0.1:{servers.pop3}", str(inbox), ZIP_PASSWORD])
    check(receive[3] == 0, f"the pipeline's receiving ended with {receive[3]}: {receive[4]}")
    got = len(os.listdir(inbox / "files"))
    check(got == len(files), f"the pipeline unpacked {got} of {len(files)} files")
    return send, receive


def run_floor(args, servers, work, files, prepared):
    inbox = work / "inbox"
    inbox.mkdir()
    floor = str(Path(__file__).resolve().parent / "floor.py")
    send = measure([PYTHON, floor, "send", str(prepared), str(servers.smtp), "alpha@localhost", "beta@localhost"])
    check(send[3] == 0, f"the floor's sending ended with {send[3]}: {send[4]}")
    receive = measure([PYTHON, floor, "receive", str(inbox), str(servers.pop3), "beta", PASSWORD])
    check(receive[3] == 0, f"the floor's receiving ended with {receive[3]}: {receive[4]}")
    check(len(os.listdir(inbox)) == len(files), "the floor fetched a different number of messages")
    return send, receive


# ---- the table --------------------------------------------------------------------------------------

def parse_cases(text, repeat):
    cases = []
    for item in text.split(","):
        case_name, _, rest = item.partition(":")
        reps, _, tools = rest.partition(":")
        count, _, size = case_name.lower().partition("x")
        scale = {"k": 1000, "m": 1000 * 1000}.get(size[-1], 1)
        digits = size[:-1] if size[-1] in "km" else size
        cases.append((case_name, int(count), int(digits) * scale, int(reps) if reps else repeat,
                      tools.split("+") if tools else None))
    return cases


def fmt_size(n):
    return f"{n // 1000000} MB" if n >= 1000000 else f"{n // 1000} KB"


def table(results, cases):
    lines = [
        "| files | side | tool | wall s | CPU s | peak MiB | wall ratio parcelo/tool | runs |",
        "|---|---|---|---:|---:|---:|---:|---:|",
    ]
    for case_name, count, size, _, _ in cases:
        for side in ("send", "receive"):
            base = statistics.median(r[0] for r in results[case_name]["parcelo"][side])
            for tool in TOOLS:
                runs = results[case_name][tool][side]
                if not runs:
                    continue
                wall = statistics.median(r[0] for r in runs)
                cpu = statistics.median(r[1] for r in runs)
                peak = max(r[2] for r in runs)
                ratio = "" if tool == "parcelo" else f"{base / wall:.2f}"
                lines.append(f"| {count:,} x {fmt_size(size)} | {side} | {tool} | {wall:.2f} | {cpu:.2f} | "
                             f"{peak:.1f} | {ratio} | {len(runs)} |")
    return "\n".join(lines)


def write_table(path, text, command):
    doc = Path(path)
    content = doc.read_text() if doc.exists() else ""
    begin, end = "<!-- bench:begin -->", "<!-- bench:end -->"
    block = (f"{begin}\nProduced by `{command}` on {time.strftime('%Y-%m-%d')} "
             f"({os.cpu_count()} cores); medians of the runs, peak memory the largest.\n\n{text}\n{end}")
    if begin in content and end in content:
        content = content[:content.index(begin)] + block + content[content.index(end) + len(end):]
    else:
        content += "\n" + block + "\n"
    doc.write_text(content)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--agent", required=True, help="the parcelo executable")
    ap.add_argument("--cases", default="100x10k,1000x10k,10000x10k,3x100m")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--tools", default=",".join(TOOLS))
    ap.add_argument("--write", help="the Markdown file whose bench block gets the table")
    args = ap.parse_args()
    args.agent = str(Path(args.agent).resolve())
    tools = [t for t in TOOLS if t in args.tools.split(",")]
    cases = parse_cases(args.cases, args.repeat)

    root = Path(tempfile.mkdtemp(prefix="parcelo-bench-"))
    servers = Servers(root / "servers")
    results = {}
    try:
        for case_name, count, size, repeat, case_tools in cases:
            tools_here = [t for t in tools if case_tools is None or t in case_tools]
            source = root / case_name / "files"
            source.mkdir(parents=True)
            files = []
            for i in range(count):
                f = source / f"data{i:05d}.dat"
                with open(f, "wb") as out:
                    for left in range(size, 0, -(1 << 20)):
                        out.write(os.urandom(min(left, 1 << 20)))
                files.append(f)
            prepared = root / case_name / "prepared"
            if "floor" in tools_here:
                prepare_messages(files, prepared)
            results[case_name] = {t: {"send": [], "receive": []} for t in TOOLS}
            for rep in range(repeat):
                # The order turns with each repetition, so no tool always runs on a warm cache.
                order = tools_here[rep % len(tools_here):] + tools_here[:rep % len(tools_here)]
                for tool in order:
                    work = root / case_name / f"{tool}-{rep}"
                    work.mkdir()
                    if tool == "parcelo":
                        send, receive = run_parcelo(args, servers, work, files)
                    elif tool == "pipeline":
                        send, receive = run_pipeline(args, servers, work, files)
                    else:
                        send, receive = run_floor(args, servers, work, files, prepared)
                    check(servers.mailbox_size("beta") == 0, f"{tool} left messages on the server")
                    results[case_name][tool]["send"].append(send)
                    results[case_name][tool]["receive"].append(receive)
                    print(f"{case_name} #{rep + 1} {tool:8}  send {send[0]:7.2f} s {send[1]:7.2f} cpu {send[2]:6.1f} MiB"
                          f"  receive {receive[0]:7.2f} s {receive[1]:7.2f} cpu {receive[2]:6.1f} MiB", flush=True)
                    shutil.rmtree(work)
            shutil.rmtree(root / case_name)
    finally:
        servers.stop()
        shutil.rmtree(root, ignore_errors=True)

    text = table(results, cases)
    print()
    print(text)
    if args.write:
        command = "bench/exchange_bench.py " + " ".join(
            a if not a.startswith("/") else os.path.relpath(a, REPO) for a in sys.argv[1:])
        write_table(args.write, text, command)


if __name__ == "__main__":
    main()
