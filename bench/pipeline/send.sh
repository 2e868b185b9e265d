#!/bin/bash
# The standard-tools pipeline of the exchange bench, sending side, as an
# administrator would script it: each file zipped with a password and sent as
# one message by one curl call.
# usage: send.sh SOURCE_FOLDER WORK_FOLDER SMTP_URL FROM TO ZIP_PASSWORD
set -euo pipefail
source=$1 work=$2 smtp=$3 from=$4 to=$5 password=$6
for f in "$source"/*; do
  name=$(basename "$f")
  zip -q -j -P "$password" "$work/$name.zip" "$f"
  curl -sS "$smtp" --mail-from "$from" --mail-rcpt "$to" \
    -H "From: $from" -H "To: $to" -H "Subject: $name" \
    -F "=one file;type=text/plain" -F "=@$work/$name.zip;encoder=base64"
done
