#!/bin/sh
# Runs a command on the current X display with the openbox window manager
# framing its windows, as a user's desktop would. The test program itself
# waits (a few seconds at most) until openbox has taken the display.
if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT INT TERM
ORMEL_TEST_WINDOW_MANAGER=openbox "$@"
status=$?
exit $status
