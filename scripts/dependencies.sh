# Sourced by the scripts in this folder and by bench/run.sh: installs the
# Debian packages that are missing from a set.
#   bramil_install_dependencies linux     build and run the Linux launcher
#   bramil_install_dependencies checks    what the Linux suites and checks add
#   bramil_install_dependencies windows   cross-build and run it under Wine
#   bramil_install_packages PACKAGE...    any other list (the benchmark's)
# The demo asks for the Linux set alone, the tests for all three.

# The linux preset builds the suites too, so GoogleTest is part of a build;
# the X tools and iproute2 serve the demo's own X server (tests/support).
bramil_linux_packages="
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  googletest libgtest-dev
  python3 dbus-daemon
  xvfb xauth x11-utils xdotool imagemagick fonts-noto-color-emoji fonts-dejavu-core
  iproute2 util-linux
"
bramil_checks_packages="
  librsvg2-bin dpkg-dev desktop-file-utils appstream lintian
  at-spi2-core dbus-bin python3-gi gir1.2-atspi-2.0
  clang-format clang-tidy
  devscripts blhc
  rpm rpmlint cpio python3-yaml
"
bramil_windows_packages="
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  nsis
"

bramil_install_packages() {
  missing=""
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  sudo_prefix=""
  [ "$(id -u)" -eq 0 ] || sudo_prefix="sudo"
  $sudo_prefix apt-get -o DPkg::Lock::Timeout=600 update
  # One transaction: a package named here satisfies another's alternatives.
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_prefix apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends $missing
}

bramil_install_dependencies() {
  packages=""
  for name in "$@"; do
    case "$name" in
      linux) packages="$packages $bramil_linux_packages" ;;
      checks) packages="$packages $bramil_checks_packages" ;;
      windows) packages="$packages $bramil_windows_packages" ;;
      *)
        echo "dependencies.sh: no package set named '$name'" >&2
        return 2
        ;;
    esac
  done
  # shellcheck disable=SC2086
  bramil_install_packages $packages
}

# Debian packages no Brotli decoder for mingw-w64, so the Windows build
# compiles it from Debian's own brotli source package, which the build checks
# against a pinned hash. The source entries mirror the binary ones the
# machine already uses; the build pins the tarball by its hash.

bramil_fetch_brotli_source() {
  into="$1"
  ls "$into"/brotli_*.orig.tar.gz >/dev/null 2>&1 && return 0
  sudo_prefix=""
  [ "$(id -u)" -eq 0 ] || sudo_prefix="sudo"
  sources=/etc/apt/sources.list.d/bramil-deb-src.sources
  if [ ! -f "$sources" ]; then
    # The first stanza is the main archive, which holds the pinned version.
    sed -n '/^Types:/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed '/^$/q' |
      sed 's/^Types:.*/Types: deb-src/' | $sudo_prefix tee "$sources" >/dev/null
    $sudo_prefix apt-get update
  fi
  mkdir -p "$into"
  (cd "$into" && apt-get source --download-only brotli)
}
