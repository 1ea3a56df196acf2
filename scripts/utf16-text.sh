#!/bin/sh
# Writes a UTF-8 text file as UTF-16LE with a byte-order mark and CR LF line ends.
# Usage: utf16-text.sh <input> <output>
set -e
in="$1"
out="$2"
tmp="$out.tmp"
printf '\377\376' > "$tmp"
sed 's/\r*$/\r/' "$in" | iconv -f UTF-8 -t UTF-16LE >> "$tmp"
mv "$tmp" "$out"
