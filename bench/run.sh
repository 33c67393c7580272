#!/bin/sh
# Runs the launcher benchmark on Debian under Xvfb and writes bench/results/.
#   bench/run.sh [driver options]      (see bench/driver.py --help)
# BENCH_RUNS (default 10) and BENCH_WAIT_RUNS (default 3) set the counted runs.
# Installs its Debian packages when missing, builds the launcher in
# build/bench/launcher and the suite's programs in build/bench/tools.
set -eu

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")

packages="
  build-essential cmake pkg-config binutils
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev libx11-dev libxext-dev libxdamage-dev
  chromium python3-webview gir1.2-webkit2-4.0 python3-gi python3-gi-cairo
  python3 python3-matplotlib
  xvfb x11-utils dbus at-spi2-core fonts-noto-color-emoji fonts-dejavu-core
  iproute2 util-linux
"
sudo_prefix=""
[ "$(id -u)" -eq 0 ] || sudo_prefix="sudo"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  echo "Installing:$missing"
  # gir1.2-webkit2-4.0 comes first so that python3-webview takes its GTK
  # backend rather than pulling in Qt.
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_prefix apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends $missing
fi

launcher_build="$root/build/bench/launcher"
tools_build="$root/build/bench/tools"
cmake -S "$bench" -B "$tools_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools_build" -j8 >/dev/null

launcher_options=""
if cmake -S "$root" -B "$launcher_build" -DCMAKE_BUILD_TYPE=Release -DBRAMIL_BUILD_TESTS=OFF \
  >"$tools_build/launcher-build.log" 2>&1 &&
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
  --runs "${BENCH_RUNS:-10}" --wait-runs "${BENCH_WAIT_RUNS:-3}" "$@"
