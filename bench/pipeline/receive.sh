#!/bin/bash
# The standard-tools pipeline of the exchange bench, receiving side: one curl
# call per message to fetch it, munpack and unzip to get the file out, then
# one curl call per message to delete it (each call is a POP3 session of its
# own, so the first message is deleted as often as there were messages).
# usage: receive.sh POP3_URL WORK_FOLDER ZIP_PASSWORD    (POP3_URL with user:password@)
set -euo pipefail
pop=$1 work=$2 password=$3
mkdir -p "$work/files"
count=$(curl -sS "$pop/" | wc -l)
for i in $(seq 1 "$count"); do
  curl -sS "$pop/$i" -o "$work/$i.eml"
  mkdir "$work/$i"
  (cd "$work/$i" && munpack -q "../$i.eml" >/dev/null)
  unzip -q -P "$password" "$work/$i"/*.zip -d "$work/files"
done
for i in $(seq 1 "$count"); do
  curl -sS "$pop/1" -X DELE -I >/dev/null
done
