#!/usr/bin/env bash
# Checks what the package installs besides the programs, with the tools that
# read it: check-packaging.sh SERVICE TIMER DESKTOP MANPAGE...
# systemd-analyze verify on an instance of both units, desktop-file-validate on
# the desktop entry, groff's warnings on each man page. Any complaint fails.
set -u
service=$1 timer=$2 desktop=$3
shift 3
status=0
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$service" "$dir/parcelo@.service"
cp "$timer" "$dir/parcelo@.timer"

complain() {  # complain WHAT OUTPUT
  if [ -n "$2" ]; then
    echo "$1:"
    echo "$2"
    status=1
  fi
}

out=$(cd "$dir" && systemd-analyze verify --man=no ./parcelo@site.service ./parcelo@site.timer 2>&1) || status=1
complain "systemd-analyze verify" "$out"
out=$(desktop-file-validate "$desktop" 2>&1) || status=1
complain "desktop-file-validate" "$out"
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1) || status=1
  complain "groff $(basename "$page")" "$out"
done
[ $status -eq 0 ] && echo "units, desktop entry and man pages pass"
exit $status
