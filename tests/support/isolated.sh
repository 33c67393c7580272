#!/bin/sh
# Runs a command in a network namespace of its own, with only loopback up, so
# that tests which need the fixed port 127.0.0.1:8765 never meet each other
# or anything else listening on the machine.
#   isolated.sh [--display] command [argument...]
# With --display the command also gets an X server of its own (Xvfb, 24 bits,
# 1920x1080) and a fresh HOME with its own XDG directories, and no session bus.
set -eu

if [ "${BRAMIL_ISOLATED:-}" != 1 ]; then
  BRAMIL_ISOLATED=1 exec unshare --net -- "$0" "$@"
fi

ip link set lo up

if [ "${1:-}" = --display ]; then
  shift
  # Each test claims a display number with an atomic mkdir, skipping those
  # another server holds, so parallel tests never share or race for one.
  display=100
  until [ ! -e "/tmp/.X$display-lock" ] && mkdir "/tmp/bramil-display-$display" 2>/dev/null; do
    display=$((display + 1))
  done
  home=$(mktemp -d)
  xvfb=""
  trap '[ -z "$xvfb" ] || { kill "$xvfb"; wait "$xvfb"; } 2>/dev/null
        rm -rf "$home" "/tmp/bramil-display-$display"' EXIT
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export GDK_BACKEND=x11 NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
  # Nor the caller's session bus: a launcher would hand its launch to one
  # found there. A test that needs a bus starts its own.
  unset DBUS_SESSION_BUS_ADDRESS
  # -noreset: a server resets when its last client leaves, refusing
  # connections meanwhile, and the probe below is its first client.
  Xvfb ":$display" -screen 0 "${BRAMIL_SCREEN:-1920x1080x24}" -nolisten tcp -noreset \
    2>"$home/xvfb.log" &
  xvfb=$!
  tries=0
  until xdpyinfo -display ":$display" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$xvfb" 2>/dev/null; then
      cat "$home/xvfb.log" >&2
      echo "isolated.sh: the X server did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$display"
  status=0
  "$@" || status=$?
  exit "$status"
else
  "$@"
fi
