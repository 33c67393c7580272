#!/bin/sh
# Formatting and static checks of the launcher's C++ sources.
#   scripts/lint.sh [BUILD_DIR]        formatting, and clang-tidy on the sources
#                                      a Linux build compiles (default build/linux)
#   scripts/lint.sh --windows BUILD_DIR  clang-tidy on the Win32 sources, against
#                                      a configured Windows build
# Each needs the build's compile_commands.json.
set -eu
cd "$(dirname "$0")/.."

tidy() {
  report=$(mktemp)
  # shellcheck disable=SC2086
  if ! printf '%s\n' $tidy_sources | xargs -P "$(nproc)" -n 4 clang-tidy --quiet -p "$build" "$@" \
    >"$report" 2>&1; then
    grep -v 'warnings generated' "$report"
    rm -f "$report"
    exit 1
  fi
  rm -f "$report"
}

if [ "${1:-}" = --windows ]; then
  build=${2:?"scripts/lint.sh --windows BUILD_DIR"}
  tidy_sources="$(git ls-files 'lanceur/src/*.cpp' | grep '/win32/')
packaging/windows/desinstaller/desinstaller.cpp"
  # Clang takes the mingw-w64 target and its C headers from the target name,
  # but does not find GCC's C++ library in Debian's "12-posix" folder: it is
  # given the cross compiler's own C++ include folders.
  extra="--extra-arg=--target=x86_64-w64-mingw32"
  for folder in $(echo | x86_64-w64-mingw32-g++-posix -E -x c++ - -v 2>&1 |
    sed -n '/search starts here:/,/End of search list/p' | grep '/include/c++'); do
    extra="$extra --extra-arg=-isystem$folder"
  done
  # shellcheck disable=SC2086
  tidy $extra
  echo "lint (Windows sources): clean"
  exit 0
fi

build=${1:-build/linux}
sources=$(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
# shellcheck disable=SC2086
clang-format --dry-run --Werror $sources

tidy_sources="$(git ls-files 'lanceur/src/*.cpp' | grep -v '/win32/')
packaging/windows/desinstaller/commande.cpp"
tidy
echo "lint: clean"
