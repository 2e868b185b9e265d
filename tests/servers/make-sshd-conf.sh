#!/bin/sh
# Writes an sshd configuration for an SFTP-only test server on a loopback port, with its own host key.
# Usage (as root): ROOT=dir PORT=n SFTP_USER=name SFTP_PASSWORD=pw sh make-sshd-conf.sh
# Then run: /usr/sbin/sshd -D -e -f "$ROOT/sshd_config"   (sshd wants the absolute path)
# The user is a system account made once and shared by every instance; each session starts in
# ROOT/home (what "~/" names for the client), so instances running side by side do not meet.
# ROOT/known_hosts receives the server's key line for clients to check the server by.
set -eu
: "${ROOT:?}" "${PORT:?}" "${SFTP_USER:?}" "${SFTP_PASSWORD:?}"
mkdir -p "$ROOT/home" /run/sshd /run/lock
chmod 0755 "$ROOT"
[ -f "$ROOT/host_ed25519" ] || ssh-keygen -q -t ed25519 -N '' -f "$ROOT/host_ed25519"
# The account and its password are shared: instances set them up one at a time.
flock /run/lock/parcelo-test-sftp-user.lock sh -c '
  id "$0" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$0"
  echo "$0:$1" | chpasswd' "$SFTP_USER" "$SFTP_PASSWORD"
chown "$SFTP_USER" "$ROOT/home"
cat > "$ROOT/sshd_config" <<CONF
Port $PORT
ListenAddress 127.0.0.1
HostKey $ROOT/host_ed25519
PidFile $ROOT/sshd.pid
UsePAM no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
PermitRootLogin no
AllowUsers $SFTP_USER
Subsystem sftp internal-sftp -d $ROOT/home
ForceCommand internal-sftp -d $ROOT/home
AllowTcpForwarding no
X11Forwarding no
StrictModes no
LogLevel VERBOSE
CONF
printf '[127.0.0.1]:%s %s\n' "$PORT" "$(cut -d' ' -f1,2 "$ROOT/host_ed25519.pub")" > "$ROOT/known_hosts"
