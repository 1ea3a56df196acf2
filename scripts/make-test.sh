#!/usr/bin/env bash
# make test: set-up, both presets' builds and every x64 test, with the time of
# each phase printed at the end.
#
# No test needs the x86 build (32-bit code cannot run here): it is built at the
# lowest priority beside the tests, which leave much of the processor idle
# while they wait for windows, timers and Wine. Only the shipped program folder
# is built of it (tidewell_program: every product source, compiled alone, with
# the shipped optimisation); the demo is built and run by the x64 tests. Its
# output goes to build/x86-build.log and is shown when it fails.
set -uo pipefail
cd "$(dirname "$0")/.."
phases=()
add_phase() { phases+=("$(printf '%-34s %4d s' "$1" "$2")"); }
run_phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  local rc=$?
  add_phase "$name" $((SECONDS - start))
  return $rc
}
x86_pid=
# Ends a process and everything it started, children first.
end_tree() {
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill "$1" 2>/dev/null
}
finish() {
  [ -n "$x86_pid" ] && kill -0 "$x86_pid" 2>/dev/null && end_tree "$x86_pid"
  echo "---- make test phases"
  local line
  for line in "${phases[@]}"; do echo "  $line"; done
  printf '  %-34s %4d s\n' total "$SECONDS"
}
trap finish EXIT
trap 'exit 130' INT TERM

run_phase setup bash scripts/setup.sh || exit 1
run_phase "x64 configure+build" bash -c 'cmake --preset x64 >/dev/null && cmake --build --preset x64' || exit 1

x86_log=build/x86-build.log
x86_result=build/x86-build.result
rm -f "$x86_result"
(
  start=$SECONDS
  nice -n 19 bash -c 'cmake --preset x86 >/dev/null && cmake --build --preset x86 --target tidewell_program' >"$x86_log" 2>&1
  echo "$? $((SECONDS - start))" >"$x86_result"
) &
x86_pid=$!

run_phase tests bash scripts/run-tests.sh
tests_rc=$?

wait "$x86_pid"
x86_pid=
read -r x86_rc x86_seconds <"$x86_result" || { x86_rc=1 x86_seconds=0; }
add_phase "x86 configure+build (beside tests)" "$x86_seconds"
if [ "$x86_rc" -ne 0 ]; then
  echo "---- the x86 build failed (build/x86-build.log):"
  tail -n 40 "$x86_log"
  exit 1
fi
exit $tests_rc
