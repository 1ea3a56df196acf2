#!/bin/sh
# Runs a host program for a test under Wine, which starts it but cannot wait
# for it: the exit code goes to the file named first, once the program ended.
out=$1
shift
"$@"
echo $? > "$out.tmp" && mv "$out.tmp" "$out"
