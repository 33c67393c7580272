# Sourced by the scripts in this folder: installs the Debian packages the
# launcher's build, demo and tests need, when something is missing.

bramil_packages="
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  googletest libgtest-dev
  python3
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
