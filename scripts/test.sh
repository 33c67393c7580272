#!/bin/sh
# Builds the launcher for Linux and Windows and runs every test suite:
# unit, integration and end-to-end on Linux, again in Debug, the portable and
# POSIX suites and a set of the real window's cases under AddressSanitizer +
# UndefinedBehaviorSanitizer, the portable suites under ThreadSanitizer, then
# the Windows suites under Wine, and last checks that the packages of both
# are reproducible.
set -eu
cd "$(dirname "$0")/.."
. scripts/dependencies.sh
bramil_install_dependencies linux checks windows

jobs=$(nproc)

cmake --preset linux
cmake --build --preset linux -j "$jobs"
scripts/lint.sh build/linux
ctest --preset linux -j "$jobs"

# Each preset says which suites it builds and runs (CMakePresets.json).
for preset in linux-debug linux-asan linux-tsan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# The real window under AddressSanitizer, leak checking on: the cases that
# walk recovery, navigation, downloads, the session bus and the exit.
ctest --preset linux-asan-window -j "$jobs"

export BRAMIL_BROTLI_SOURCE_DIR="$PWD/build/debian-sources/brotli"
bramil_fetch_brotli_source "$BRAMIL_BROTLI_SOURCE_DIR"
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine}" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
cmake --preset windows
cmake --build --preset windows -j "$jobs"
scripts/lint.sh --windows build/windows
ctest --preset windows -j "$jobs"
# Both platforms' packages built twice and compared, on every core, alone.
ctest --preset reproducibility
