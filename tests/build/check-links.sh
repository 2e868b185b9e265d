#!/usr/bin/env bash
# Checks the libraries a program loads: check-links.sh PROGRAM FORBIDDEN...
# Fails when PROGRAM links a shared library whose name contains one of FORBIDDEN.
set -u
program=$1
shift
[ -x "$program" ] || { echo "no program $program"; exit 1; }
linked=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
status=0
for forbidden in "$@"; do
  if grep -q -- "$forbidden" <<<"$linked"; then
    echo "$(basename "$program") links $forbidden:"
    grep -- "$forbidden" <<<"$linked"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(basename "$program") links none of: $*"
exit $status
