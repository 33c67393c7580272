#!/bin/sh
# Runs loop_fixture in one mode and compares what it printed and how it
# ended with what the host promises.
#   loop_fixture_test.sh own_wine_prefix.sh loop_fixture.exe quit|fail
set -eu
own_wine_prefix=$1 fixture=$2 mode=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

status=0
"$own_wine_prefix" "$fixture" "$mode" >"$out/stdout" 2>"$out/stderr" || status=$?
tr -d '\r' <"$out/stdout" >"$out/events"
tr -d '\r' <"$out/stderr" >"$out/report"

fail() {
  echo "FAIL: $1" >&2
  echo "--- stdout:" >&2
  cat "$out/events" >&2
  echo "--- stderr:" >&2
  cat "$out/report" >&2
  exit 1
}

case $mode in
  quit)
    # Set-up once before the ready event, one exit event, then a clean end
    # although a thread is still running.
    printf 'setup\nready\nexit\n' | cmp -s - "$out/events" || fail "events differ"
    [ "$status" = 0 ] || fail "exit status $status, not 0"
    ;;
  fail)
    # A failed set-up step: its report as it stands, alone, then fail-fast
    # and no ready event.
    printf 'setup\n' | cmp -s - "$out/events" || fail "events differ"
    printf "Essai: raison de l'essai\n" | cmp -s - "$out/report" ||
      fail "the report is not the set-up step's, alone"
    [ "$status" = 9 ] || fail "exit status $status, not the fail-fast one (9)"
    ;;
esac
echo PASS
