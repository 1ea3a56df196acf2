#!/usr/bin/env bash
# make test: set-up, both presets' builds and every x64 test, with the time of
# each phase printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
phases=()
run_phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local rc=$?
  phases+=("$(printf '%-22s %4d s' "$name" $((SECONDS - start)))")
  return $rc
}
print_phases() {
  echo "---- make test phases"
  local line
  for line in "${phases[@]}"; do echo "  $line"; done
  printf '  %-22s %4d s\n' total "$SECONDS"
}
trap print_phases EXIT
run_phase setup bash scripts/setup.sh || exit 1
run_phase "x86 configure+build" bash -c 'cmake --preset x86 >/dev/null && cmake --build --preset x86' || exit 1
run_phase "x64 configure+build" bash -c 'cmake --preset x64 >/dev/null && cmake --build --preset x64' || exit 1
run_phase tests bash scripts/run-tests.sh
