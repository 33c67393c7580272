#!/bin/sh
# Builds the launcher for Linux and Windows and runs every test suite:
# unit, integration and end-to-end on Linux, the Windows suites under Wine.
set -eu
cd "$(dirname "$0")/.."
. scripts/dependencies.sh
bramil_install_dependencies

jobs=$(nproc)

cmake --preset linux
cmake --build --preset linux -j "$jobs"
scripts/lint.sh build/linux
ctest --preset linux -j "$jobs"

export BRAMIL_BROTLI_SOURCE_DIR="$PWD/build/debian-sources/brotli"
bramil_fetch_brotli_source "$BRAMIL_BROTLI_SOURCE_DIR"
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wine}" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
cmake --preset windows
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
