#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it with a new track.
# Arguments are passed to the editor (a project file to open).
set -euo pipefail

# A relative path names a file of the folder the script was started from, not
# of the project folder it moves to: it is made absolute first. Options and
# the values of Qt's options that are not paths (-style fusion) stay as typed.
args=()
keep_next=false
for arg in "$@"; do
  if ! $keep_next && [ -n "$arg" ] && [[ $arg != -* && $arg != /* ]]; then
    arg="$PWD/$arg"
  fi
  keep_next=false
  case $arg in
    -platform | --platform | -platformtheme | --platformtheme | -plugin | --plugin | \
    -qwindowgeometry | --qwindowgeometry | -qwindowtitle | --qwindowtitle | -session | --session | \
    -style | --style | -display | --display | -geometry | --geometry)
      keep_next=true ;;
  esac
  args+=("$arg")
done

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

exec ./build/src/ormel "${args[@]}"
