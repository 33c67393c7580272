#!/bin/sh
# Formatting and static checks of the launcher's C++ sources.
#   scripts/lint.sh BUILD_DIR   (a configured Linux build with compile_commands.json)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/linux}

sources=$(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run --Werror $sources

# clang-tidy sees only what the Linux build compiles; the Windows sources are
# checked by the cross compiler's warnings.
tidy_sources=$(git ls-files 'lanceur/src/*.cpp' | grep -v '/win32/')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# shellcheck disable=SC2086
if ! printf '%s\n' $tidy_sources | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" \
  >"$report" 2>&1; then
  grep -v 'warnings generated' "$report"
  exit 1
fi
echo "lint: clean"
