#!/bin/bash
# Starts the editor again and again on the current X display (run it under
# with-openbox.sh), each time in a new home folder holding the settings a user
# saved after a maximised session, and checks every start:
#   - the crash check: the program draws its first frame and is still running
#     a while later (it is then ended with SIGTERM);
#   - the window check: the main window comes back maximised (or, when the
#     settings say it was not, as a plain window) with its frame inside the
#     screen.
# The two checks are counted and reported apart; the script fails when either
# fails. Then the restore check, in one home folder: a window that started
# maximised is un-maximised and must lie inside the work area; the program is
# closed and started twice more, and its frame must come back on the same
# rectangle each time (also for a window that starts in its normal state).
# The window manager is checked before each start: when it is missing or has
# ended, the run stops with a failure of its own and its output.
#
# repeated-starts.sh PROGRAM SETTINGS_FOLDER [options]
#   --starts N        how many starts (20)
#   --renderer R      opengl or software (opengl)
#   --display N       the Display setting: 0-3 a fixed size, 4 the window size (4)
#   --not-maximised   settings of a session that ended with a plain window
#   --crash-only      check only that no start crashed (no restore check)
#   --settle S        seconds the program keeps running after its first frame (1)
set -u

program=${1:?program}
settings=${2:?settings folder}
shift 2
starts=20
renderer=opengl
display=4
maximised=1
crashOnly=0
settle=1
while [ $# -gt 0 ]; do
  case $1 in
    --starts) starts=$2; shift 2 ;;
    --renderer) renderer=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --not-maximised) maximised=0; shift ;;
    --crash-only) crashOnly=1; shift ;;
    --settle) settle=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

for tool in xdotool xprop xwininfo wmctrl; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display" >&2
  exit 1
fi

# The window manager: the window and restore checks mean nothing without it,
# so a missing or ended one is a failure of its own, told with its output
# (window-manager.sh), and checked before each start.
. "$(dirname "$0")/window-manager.sh"
needWindowManager=1
[ $crashOnly = 1 ] && [ -z "${ORMEL_TEST_WINDOW_MANAGER:-}" ] && needWindowManager=0
checkWindowManager() {
  [ $needWindowManager = 1 ] || return 0
  local problem
  if ! problem=$(wait_for_window_manager "$2"); then
    echo "window manager check: FAILED $1: $problem"
    window_manager_log
    exit 1
  fi
}
checkWindowManager "before the first start" 60

read -r screenWidth screenHeight < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

# Use OpenGL Renderer is bit 5 of the saved flags.
flagsFor() {
  local flags
  flags=$(sed -n 's/^Flags=dword:\([0-9]*\)$/\1/p' "$settings/Ormel.ini.in")
  if [ "$renderer" = opengl ]; then
    echo $((flags | 32))
  else
    echo $((flags & ~32))
  fi
}
flags=$(flagsFor)
maximisedBytes='@ByteArray(\\x1\\0\\0\\0)'
[ $maximised = 1 ] || maximisedBytes='@ByteArray(\\0\\0\\0\\0)'
frameText="first frame drawn (OpenGL)"
[ "$renderer" = opengl ] || frameText="first frame drawn (software)"

# The area the window manager leaves for windows (the screen less its panels).
read -r workLeft workTop workWidth workHeight < <(xprop -root _NET_WORKAREA 2>/dev/null |
  sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
if [ -z "${workWidth:-}" ]; then
  workLeft=0 workTop=0 workWidth=$screenWidth workHeight=$screenHeight
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ormel-starts.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A new home folder holding the saved settings.
makeHome() {
  local home=$1 tracks=$1/tracks
  mkdir -p "$home/.config/Quillmoor" "$tracks/Art" "$tracks/Models"
  sed -e "s#@TRACKS@#$tracks#g" -e "s#@HOME@#$home#g" -e "s#^Flags=.*#Flags=dword:$flags#" \
      -e "s#^Display=.*#Display=dword:$display#" -e "s#^Maximized=.*#Maximized=$maximisedBytes#" \
      "$settings/Ormel.ini.in" >"$home/.config/Quillmoor/Ormel.ini"
  sed -e "s#@TRACKS@#$tracks#g" -e "s#@HOME@#$home#g" "$settings/QtProject.conf.in" >"$home/.config/QtProject.conf"
}

# Starts the program in a home folder and waits until it has drawn its first
# frame and its window is on screen, and then for the window manager's answer
# to a maximise when the window should come back maximised (wantMaximised 1).
# Sets pid, window (empty when it never came) and drawn.
startProgram() {
  local home=$1 wantMaximised=$2 deadline
  checkWindowManager "before the start in ${home##*/}" 5
  log=$home/log.txt
  : >"$log"
  (cd "$home/tracks" && HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
     QT_QPA_PLATFORM=xcb ORMEL_REPORT_FIRST_FRAME=1 exec "$program") >"$log" 2>&1 &
  pid=$!

  # Shown and drawn: the first frame is told on standard error and the window
  # is on screen. A start on a busy two-core machine takes several seconds.
  window=
  drawn=0
  deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 $pid 2>/dev/null || break
    if [ $drawn = 0 ] && grep -qF "$frameText" "$log"; then
      drawn=1
    fi
    if [ $drawn = 1 ] && [ -z "$window" ]; then
      window=$(xdotool search --onlyvisible --pid $pid --name ' - Ormel$' 2>/dev/null | head -n 1)
    fi
    [ $drawn = 1 ] && [ -n "$window" ] && break
    sleep 0.05
  done

  if kill -0 $pid 2>/dev/null && [ $drawn = 1 ] && [ -n "$window" ]; then
    # The window manager's frame, and its answer to a maximise request, come a little later.
    deadline=$((SECONDS + 20))
    while [ $SECONDS -lt $deadline ]; do
      framedAsAsked "$window" "$wantMaximised" && break
      sleep 0.05
    done
    sleep "$settle"
  fi
}

# Whether the window manager has framed the window (its _NET_FRAME_EXTENTS)
# and, when wanted (1), maximised it.
framedAsAsked() {
  [ $needWindowManager = 1 ] || return 0
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= *[0-9]' || return 1
  [ "$2" = 0 ] || [ "$(isMaximisedNow "$1")" = 1 ]
}

# Whether the window is maximised (1) or not (0).
isMaximisedNow() {
  local state
  state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
  if [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* ]] && [[ $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]; then
    echo 1
  else
    echo 0
  fi
}

# The window's frame, its area and the window manager's borders, as
# "left top right bottom"; empty without the window manager's frame extents.
frameOf() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "${left:-}" ] && echo "$((x - left)) $((y - top)) $((x + w + right)) $((y + h + bottom))"
}

# Closes the main window as the window manager's close button does, which
# saves the settings, and waits for the program to end; kills it after 15 s.
closeProgram() {
  local deadline=$((SECONDS + 15))
  wmctrl -i -c "$window"
  while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
    sleep 0.05
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    return 1
  fi
  wait $pid
}

crashes=0
windowFaults=0
for i in $(seq 1 "$starts"); do
  home=$work/home$i
  makeHome "$home"
  startProgram "$home" $maximised

  problem=

  if kill -0 $pid 2>/dev/null; then
    if [ $drawn = 0 ] || [ -z "$window" ]; then
      problem="never showed its first frame"
    elif [ $crashOnly = 0 ]; then
      # The window check: the state, then the frame (the window's area and the
      # window manager's borders) inside the screen.
      isMaximised=$(isMaximisedNow "$window")
      fault=
      [ $isMaximised = $maximised ] || fault="maximised=$isMaximised, the settings say $maximised"
      frame=$(frameOf "$window")
      if [ -z "$frame" ]; then
        fault="${fault:+$fault; }no frame extents from the window manager"
      else
        read -r fl ft fr fb <<<"$frame"
        if [ $fl -lt 0 ] || [ $ft -lt 0 ] || [ $fr -gt "$screenWidth" ] || [ $fb -gt "$screenHeight" ]; then
          fault="${fault:+$fault; }frame ($fl,$ft)-($fr,$fb) outside the ${screenWidth}x$screenHeight screen"
        fi
      fi
      if [ -n "$fault" ]; then
        windowFaults=$((windowFaults + 1))
        echo "start $i: window check failed: $fault"
      fi
    fi
    kill -TERM $pid 2>/dev/null
  fi
  # A program that does not end on SIGTERM is killed, and counted.
  deadline=$((SECONDS + 30))
  while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.05
  done
  if kill -0 $pid 2>/dev/null; then
    kill -KILL $pid 2>/dev/null
    [ -n "$problem" ] || problem="did not end within 30 s of SIGTERM"
  fi
  wait $pid
  status=$?
  # Ended by the script (SIGTERM), or by itself without a fault before it was asked to.
  if [ -z "$problem" ] && [ $status -ne 143 ]; then
    if [ $status -gt 128 ]; then
      problem="ended by signal $((status - 128))"
    else
      problem="ended by itself with status $status"
    fi
  fi
  if [ -n "$problem" ]; then
    crashes=$((crashes + 1))
    echo "start $i: crash check failed: the program $problem"
    sed 's/^/    | /' "$log" | tail -n 5
  fi
done

# The restore check: what the window is restored to, and what a start gives
# back of what the last session stored, in one home folder.
restoreFaults=
restoreNote() {
  restoreFaults="${restoreFaults:+$restoreFaults; }$1"
}
insideWorkArea() {
  local fl ft fr fb
  read -r fl ft fr fb <<<"$1"
  [ $fl -ge $workLeft ] && [ $ft -ge $workTop ] && [ $fr -le $((workLeft + workWidth)) ] &&
    [ $fb -le $((workTop + workHeight)) ]
}
if [ $crashOnly = 0 ]; then
  home=$work/restore
  makeHome "$home"
  startProgram "$home" $maximised
  rectangles=()
  if [ $drawn = 0 ] || [ -z "$window" ] || ! kill -0 $pid 2>/dev/null; then
    restoreNote "the first start never showed its window"
  else
    if [ $maximised = 1 ]; then
      wmctrl -i -r "$window" -b remove,maximized_vert,maximized_horz
      deadline=$((SECONDS + 20))
      while [ $SECONDS -lt $deadline ] && [ "$(isMaximisedNow "$window")" = 1 ]; do
        sleep 0.05
      done
      sleep "$settle"
      [ "$(isMaximisedNow "$window")" = 0 ] || restoreNote "the window stayed maximised"
    fi
    frame=$(frameOf "$window")
    if [ -z "$frame" ]; then
      restoreNote "no frame extents from the window manager"
    else
      insideWorkArea "$frame" ||
        restoreNote "restored, the frame ($frame) leaves the work area $workLeft $workTop $workWidth x $workHeight"
      rectangles+=("$frame")
    fi
    closeProgram || restoreNote "the program did not end when its window was closed"
    for again in 1 2; do
      startProgram "$home" 0
      if [ $drawn = 0 ] || [ -z "$window" ] || ! kill -0 $pid 2>/dev/null; then
        restoreNote "restart $again never showed its window"
        break
      fi
      [ "$(isMaximisedNow "$window")" = 0 ] || restoreNote "restart $again came back maximised"
      rectangles+=("$(frameOf "$window")")
      closeProgram || restoreNote "the program did not end when its window was closed"
    done
    for r in "${rectangles[@]:1}"; do
      if [ "$r" != "${rectangles[0]}" ]; then
        restoreNote "the frame came back on other rectangles: $(printf '(%s) ' "${rectangles[@]}")"
        break
      fi
    done
  fi
  kill -0 $pid 2>/dev/null && { kill -KILL $pid; wait $pid 2>/dev/null; }
fi
checkWindowManager "after the last start" 0

mode="renderer $renderer, Display $display, $([ $maximised = 1 ] && echo maximised || echo not maximised)"
status=0
if [ $crashes -eq 0 ]; then
  echo "crash check: passed ($starts starts, $mode: none crashed)"
else
  echo "crash check: FAILED ($crashes of $starts starts crashed or never drew, $mode)"
  status=1
fi
if [ $crashOnly = 0 ]; then
  checked=$((starts - crashes))
  if [ $windowFaults -eq 0 ] && [ $checked -gt 0 ]; then
    echo "window check: passed ($checked starts: $([ $maximised = 1 ] && echo maximised || echo a plain window), frame inside the ${screenWidth}x$screenHeight screen)"
  else
    echo "window check: FAILED ($windowFaults of $checked starts)"
    status=1
  fi
  if [ -z "$restoreFaults" ]; then
    echo "restore check: passed ($([ $maximised = 1 ] && echo "un-maximised and " )restarted twice: ${rectangles[0]:-} each time, inside the work area)"
  else
    echo "restore check: FAILED ($restoreFaults)"
    status=1
  fi
fi
exit $status
