#!/bin/sh
# Runs a command on the current X display with the openbox window manager
# framing its windows, as a user's desktop would. The command starts once
# openbox has taken the display (a minute at most: on a busy machine openbox
# can be slow to start); when it does not, the run fails with a line saying so
# and openbox's output. The command is told openbox's process and the file
# holding its output (window-manager.sh), so that it can check openbox is still
# there; when the command fails and openbox is gone by then, that is said too.
here=$(dirname "$0")
. "$here/window-manager.sh"

if ! command -v openbox >/dev/null 2>&1; then
  echo "openbox is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! command -v xprop >/dev/null 2>&1; then
  echo "xprop is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/ormel-openbox.XXXXXX") || exit 1
wm=
trap '[ -z "$wm" ] || { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; }; rm -f "$log"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
export ORMEL_TEST_WINDOW_MANAGER=openbox
export ORMEL_TEST_WINDOW_MANAGER_LOG=$log

# The display answers first.
deadline=$(($(date +%s) + 30))
until xprop -root >/dev/null 2>&1; do
  if [ "$(date +%s)" -ge "$deadline" ]; then
    echo "window manager check: FAILED before the run: the X display ${DISPLAY:-(none)} does not answer" >&2
    exit 1
  fi
  sleep 0.1
done

# An openbox that ends before it has taken the display is started once more,
# its output shown; a second such end, or one that runs but never takes the
# display, fails the run.
attempt=1
while :; do
  openbox --sm-disable >>"$log" 2>&1 &
  wm=$!
  export ORMEL_TEST_WINDOW_MANAGER_PID=$wm
  problem=$(wait_for_window_manager 60)
  status=$?
  [ $status -eq 0 ] && break
  if [ $status -ne 2 ] || [ $attempt -ge 2 ]; then
    echo "window manager check: FAILED before the run: $problem" >&2
    window_manager_log >&2
    exit 1
  fi
  echo "with-openbox.sh: $problem before it took the display; starting it once more" >&2
  window_manager_log >&2
  wait "$wm" 2>/dev/null
  attempt=2
done

"$@"
status=$?
if [ $status -ne 0 ] && ! problem=$(window_manager_problem); then
  echo "window manager check: FAILED after the run: $problem" >&2
  window_manager_log >&2
fi
exit $status
