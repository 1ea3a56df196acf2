#!/usr/bin/env bash
# Builds the package twice from the same files (the arguments of build-msi.sh
# without --out) and compares every table of the two: file list, components,
# product code and version, sequences, custom actions. Only the summary
# information stream (the package code and the build time, new for every
# package; its name starts with a control character)
# may differ. Prints the differing tables as a diff and exits 1 when any does.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v msidump >/dev/null || { echo "check-reproducible: msidump is missing: run scripts/setup.sh" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-msi-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
  bash "$here/build-msi.sh" "$@" --out "$work/$n.msi" >/dev/null 2>"$work/$n.log" ||
    { cat "$work/$n.log" >&2; exit 1; }
  mkdir "$work/$n"
  (cd "$work/$n" && msidump --directory . --tables --streams "../$n.msi" >/dev/null)
  rm -f "$work/$n/_SummaryInformation.idt" "$work/$n/_Streams/"*SummaryInformation
done

version=$(awk -F'\t' '$1 == "ProductVersion" { print $2 }' "$work/1/Property.idt")
files=$(tail -n +4 "$work/1/File.idt" | wc -l)
if diff -r -u "$work/1" "$work/2" > "$work/tables.diff"; then
  echo "check-reproducible: same tables in both builds: version $version, $files files"
  exit 0
fi
echo "check-reproducible: the two builds differ:" >&2
sed "s|$work/||g" "$work/tables.diff" >&2
exit 1
