# Sourced by the scripts in this folder: installs the Debian packages the
# launcher's build, demo and tests need, when something is missing.

bramil_packages="
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  googletest libgtest-dev
  python3 dbus-daemon
  xvfb xauth x11-utils xdotool imagemagick fonts-noto-color-emoji fonts-dejavu-core
  iproute2 util-linux
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  nsis librsvg2-bin dpkg-dev desktop-file-utils appstream
  clang-format clang-tidy
"

bramil_install_dependencies() {
  missing=""
  for package in $bramil_packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  sudo_prefix=""
  [ "$(id -u)" -eq 0 ] || sudo_prefix="sudo"
  $sudo_prefix apt-get update
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo_prefix apt-get install -y --no-install-recommends $missing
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
