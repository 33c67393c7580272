#!/bin/sh
# Runs a Windows program under Wine with a Wine prefix, and so a wineserver,
# of its own. Wine creates every socket inside the wineserver, so a test in a
# network namespace of its own must not reach a wineserver started outside
# it: its sockets would live in the outer namespace.
#   own_wine_prefix.sh program.exe [argument...]
#   own_wine_prefix.sh --unix command [argument...]
# The second form runs a Unix command instead, with WINEPREFIX naming the
# prefix, for a test that prepares the prefix or starts several Windows
# programs in it itself.
# The prefix is a copy of $WINEPREFIX (default ~/.wine), hard-linked where
# Wine only reads, and is removed afterwards.
set -eu

base=${WINEPREFIX:-$HOME/.wine}
if [ ! -f "$base/system.reg" ]; then
  echo "own_wine_prefix.sh: no initialised Wine prefix at $base (run wineboot -i)" >&2
  exit 2
fi
# Hard links need the copy on the base's file system: the temporary folder
# when it is there, else beside the base.
scratch=${TMPDIR:-/tmp}
if [ "$(stat -c %d "$scratch")" != "$(stat -c %d "$base")" ]; then
  scratch=$(dirname "$base")
fi
prefix=$(mktemp -d "$scratch/bramil-wine.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# The registry files, which Wine rewrites, are copied rather than linked so
# that the base prefix never changes.
# Other tests run Wine on the base prefix meanwhile, and its wineserver may
# replace a file while it is being linked: each try starts from an empty
# copy, and the last one copies outright.
copy_base() {
  rm -rf "$prefix" && mkdir "$prefix" && "$@" "$base/." "$prefix/"
}
copy_base cp -al 2>/dev/null || copy_base cp -al 2>/dev/null || copy_base cp -a
for file in system.reg user.reg userdef.reg; do
  if [ -f "$base/$file" ]; then
    cp --remove-destination "$base/$file" "$prefix/$file"
  fi
done

export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
# No lingering after the last client: the prefix can go as soon as the test ends.
wineserver -p0
status=0
if [ "${1:-}" = --unix ]; then
  shift
  "$@" || status=$?
else
  wine "$@" || status=$?
fi
wineserver -w
exit "$status"
