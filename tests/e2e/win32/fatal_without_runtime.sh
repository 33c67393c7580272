#!/bin/sh
# The launcher on a machine without a WebView2 runtime, in an installed
# layout whose backend would show itself if started: start-up must end as a
# fatal failure with a report on standard error naming what was tried, and
# start no backend. With Microsoft's loader laid beside the launcher, the
# report gives the loader's own answer; without it, the launcher's own
# search of the installed runtimes.
#   fatal_without_runtime.sh own_wine_prefix.sh bramil.exe backend_marker.exe [WebView2Loader.dll]
set -eu
own_wine_prefix=$1 launcher=$2 marker=$3 loader=${4:-}

layout=$(mktemp -d "${TMPDIR:-/tmp}/bramil-layout.XXXXXX")
trap 'rm -rf "$layout"' EXIT
mkdir "$layout/app" "$layout/python"
cp "$launcher" "$layout/bramil.exe"
printf 'print("server")\n' >"$layout/app/server.py"
cp "$marker" "$layout/python/python.exe"

prefix="Bramil: l'étape de préparation a échoué: "
if [ -n "$loader" ]; then
  cp "$loader" "$layout/WebView2Loader.dll"
  # Wine shows the machine's files on drive Z:, with the other separator.
  loader_path="Z:$(printf '%s' "$layout/WebView2Loader.dll" | tr / '\\')"
  report="${prefix}le chargeur $loader_path n'a pas pu démarrer le moteur WebView2 (HRESULT 0x80070002)"
else
  report="${prefix}le moteur WebView2 est introuvable: ni WebView2Loader.dll dans le dossier du programme, ni runtime WebView2 installé (HRESULT 0x80070002)"
fi

status=0
# The wrapper waits for every process of its Wine prefix to end, so a
# backend started by the launcher would have left its mark by then.
"$own_wine_prefix" "$layout/bramil.exe" 2>"$layout/stderr" || status=$?

fail() {
  echo "FAIL: $1" >&2
  echo "--- expected: $report" >&2
  echo "--- standard error of the launcher:" >&2
  cat "$layout/stderr" >&2
  exit 1
}

# The C runtime writes line ends as CR LF.
[ "$(tr -d '\r' <"$layout/stderr" | grep -cxF "$report")" = 1 ] ||
  fail "the report is not on standard error once"
# Fail-fast raises STATUS_STACK_BUFFER_OVERRUN (0xC0000409); Wine gives its
# low byte as the exit status. A clean exit or a crash would give another.
[ "$status" = 9 ] || fail "exit status $status, not the fail-fast one (9)"
[ ! -e "$layout/python/started" ] || fail "a backend was started"
echo "PASS"
