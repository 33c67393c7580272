#!/bin/sh
# Runs the launcher benchmark on Debian under Xvfb and writes bench/results/.
#   bench/run.sh [driver options]      (see bench/driver.py --help)
# BENCH_RUNS (default 30) and BENCH_WAIT_RUNS (default 3) set the counted runs.
# Installs its Debian packages when missing, builds the launcher in
# build/bench/launcher and the suite's programs in build/bench/tools.
set -eu

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")

# The benchmark's own packages, beside the launcher's Linux set, which builds
# it. gir1.2-webkit2-4.0 is named with python3-webview so that the same
# transaction gives it its GTK backend rather than pulling in Qt. The Wayland
# watcher takes the compositor's screen copy protocol from the sources of a
# Rust crate, the one package of Debian's that ships it.
bench_packages="
  binutils libx11-dev libxext-dev libxdamage-dev
  chromium python3-webview gir1.2-webkit2-4.0 python3-gi python3-gi-cairo
  python3-matplotlib python3-numpy dbus at-spi2-core
  sway weston libwayland-dev librust-wayland-protocols-dev
"
. "$root/scripts/dependencies.sh"
# shellcheck disable=SC2086
bramil_install_packages $bramil_linux_packages $bench_packages

launcher_build="$root/build/bench/launcher"
tools_build="$root/build/bench/tools"
cmake -S "$bench" -B "$tools_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools_build" -j8 >/dev/null

launcher_options=""
if cmake -S "$root" -B "$launcher_build" -DCMAKE_BUILD_TYPE=Release -DBRAMIL_BUILD_TESTS=OFF \
  -DBRAMIL_WARNINGS_AS_ERRORS=OFF >"$tools_build/launcher-build.log" 2>&1 &&
  cmake --build "$launcher_build" --target bramil -j8 >>"$tools_build/launcher-build.log" 2>&1; then
  launcher_options="--launcher $launcher_build/bramil"
else
  echo "The launcher did not build (see $tools_build/launcher-build.log): its rows will be n/a" >&2
fi
[ ! -f "$root/build/windows/bramil.exe" ] ||
  launcher_options="$launcher_options --windows-exe $root/build/windows/bramil.exe"
deb=$(find "$root/build" -maxdepth 3 -name 'bramil_*.deb' 2>/dev/null | sort | tail -n 1)
[ -z "$deb" ] || launcher_options="$launcher_options --deb $deb"

# shellcheck disable=SC2086
exec /usr/bin/python3 "$bench/driver.py" --tools "$tools_build" $launcher_options \
  --runs "${BENCH_RUNS:-30}" --wait-runs "${BENCH_WAIT_RUNS:-3}" "$@"
