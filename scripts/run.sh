#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it with a new track.
# Arguments are passed to the editor (a project file to open).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ormel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: the editor needs a graphical session." >&2
  echo "Run this from a desktop session, over 'ssh -X', or in a virtual one:" >&2
  echo "  xvfb-run -a -s '-screen 0 1600x1200x24' ./scripts/run.sh" >&2
  exit 1
fi

exec ./build/src/ormel "$@"
