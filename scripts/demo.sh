#!/bin/sh
# Builds the launcher and runs it the way a user would, with the stand-in
# companion installed beside it: the loading page, then the companion's page.
# With a display the window opens there and the demo ends when you close it;
# without one it runs under Xvfb and saves screenshots in build/demo/.
set -eu
cd "$(dirname "$0")/.."
. scripts/dependencies.sh
bramil_install_dependencies linux

cmake --preset linux
cmake --build --preset linux --target bramil

# An installed layout: the launcher with app/server.py beside it.
demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/app"
cp build/linux/bramil "$demo/bramil"
cp exemple/app/server.py "$demo/app/server.py"

if [ -n "${DISPLAY:-}" ]; then
  exec "$demo/bramil"
fi
exec tests/support/isolated.sh --display python3 scripts/demo_capture.py "$demo"
