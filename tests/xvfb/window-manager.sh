# The window manager of the screen tests, as the scripts that run them check
# it (sourced by with-openbox.sh and repeated-starts.sh; plain sh).
#
# with-openbox.sh tells the command it runs which process the window manager
# is (ORMEL_TEST_WINDOW_MANAGER_PID) and where its output goes
# (ORMEL_TEST_WINDOW_MANAGER_LOG).

# Prints why the display has no working window manager and returns 1 (2 when
# its process has ended, so that waiting longer helps nothing); prints nothing
# and returns 0 when it has one. A working window manager runs, has named its
# check window on the root window (_NET_SUPPORTING_WM_CHECK), and that window
# exists and names itself.
window_manager_problem() {
  if [ -n "${ORMEL_TEST_WINDOW_MANAGER_PID:-}" ]; then
    wm_state=
    if [ -r "/proc/$ORMEL_TEST_WINDOW_MANAGER_PID/stat" ]; then
      wm_state=$(sed -n 's/^.*) \([A-Za-z]\) .*$/\1/p' "/proc/$ORMEL_TEST_WINDOW_MANAGER_PID/stat" 2>/dev/null)
    fi
    case $wm_state in
      '' | Z | X)
        echo "${ORMEL_TEST_WINDOW_MANAGER:-the window manager} (process $ORMEL_TEST_WINDOW_MANAGER_PID) is no longer running"
        return 2 ;;
    esac
  fi
  wm_check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/^.*window id # \(0x[0-9a-fA-F]*\).*$/\1/p')
  if [ -z "$wm_check" ]; then
    echo "no window manager has taken the display (the root window names no _NET_SUPPORTING_WM_CHECK window)"
    return 1
  fi
  wm_self=$(xprop -id "$wm_check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/^.*window id # \(0x[0-9a-fA-F]*\).*$/\1/p')
  if [ -z "$wm_self" ] || [ $((wm_self)) -ne $((wm_check)) ]; then
    echo "the window manager's check window $wm_check is gone"
    return 1
  fi
  return 0
}

# Waits until the display has a working window manager, at most $1 seconds;
# prints the problem and returns non-zero when it has none by then.
wait_for_window_manager() {
  wm_deadline=$(($(date +%s) + $1))
  while :; do
    wm_problem=$(window_manager_problem)
    wm_status=$?
    [ $wm_status -eq 0 ] && return 0
    if [ $wm_status -eq 2 ] || [ "$(date +%s)" -ge "$wm_deadline" ]; then
      echo "$wm_problem"
      return $wm_status
    fi
    sleep 0.1
  done
}

# Prints the window manager's output (its last 40 lines), when it is known.
window_manager_log() {
  [ -n "${ORMEL_TEST_WINDOW_MANAGER_LOG:-}" ] || return 0
  echo "${ORMEL_TEST_WINDOW_MANAGER:-the window manager}'s output ($ORMEL_TEST_WINDOW_MANAGER_LOG):"
  if [ -s "$ORMEL_TEST_WINDOW_MANAGER_LOG" ]; then
    tail -n 40 "$ORMEL_TEST_WINDOW_MANAGER_LOG" | sed 's/^/    | /'
  else
    echo "    (nothing)"
  fi
}
