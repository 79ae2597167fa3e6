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
# fails.
#
# repeated-starts.sh PROGRAM SETTINGS_FOLDER [options]
#   --starts N        how many starts (20)
#   --renderer R      opengl or software (opengl)
#   --display N       the Display setting: 0-3 a fixed size, 4 the window size (4)
#   --not-maximised   settings of a session that ended with a plain window
#   --crash-only      check only that no start crashed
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

for tool in xdotool xprop xwininfo; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if [ -z "${DISPLAY:-}" ]; then
  echo "no X display" >&2
  exit 1
fi

# The window manager takes the display before the first start.
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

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

work=$(mktemp -d "${TMPDIR:-/tmp}/ormel-starts.XXXXXX")
trap 'rm -rf "$work"' EXIT

crashes=0
windowFaults=0
for i in $(seq 1 "$starts"); do
  home=$work/home$i
  tracks=$home/tracks
  mkdir -p "$home/.config/Quillmoor" "$tracks/Art" "$tracks/Models"
  sed -e "s#@TRACKS@#$tracks#g" -e "s#@HOME@#$home#g" -e "s#^Flags=.*#Flags=dword:$flags#" \
      -e "s#^Display=.*#Display=dword:$display#" -e "s#^Maximized=.*#Maximized=$maximisedBytes#" \
      "$settings/Ormel.ini.in" >"$home/.config/Quillmoor/Ormel.ini"
  sed -e "s#@TRACKS@#$tracks#g" -e "s#@HOME@#$home#g" "$settings/QtProject.conf.in" >"$home/.config/QtProject.conf"

  log=$home/log.txt
  : >"$log"
  (cd "$tracks" && HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
     QT_QPA_PLATFORM=xcb ORMEL_REPORT_FIRST_FRAME=1 exec "$program") >"$log" 2>&1 &
  pid=$!

  # Shown and drawn: the first frame is told on standard error and the window is on screen.
  window=
  drawn=0
  deadline=$((SECONDS + 30))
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

  problem=
  if kill -0 $pid 2>/dev/null && [ $drawn = 1 ] && [ -n "$window" ]; then
    # The window manager's answer to a maximise request comes a little later.
    deadline=$((SECONDS + 10))
    while [ $SECONDS -lt $deadline ]; do
      state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)
      if [ $maximised = 0 ] || { [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* ]] && [[ $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]; }; then
        break
      fi
      sleep 0.05
    done
    sleep "$settle"
  fi

  if kill -0 $pid 2>/dev/null; then
    if [ $drawn = 0 ] || [ -z "$window" ]; then
      problem="never showed its first frame"
    elif [ $crashOnly = 0 ]; then
      # The window check: the state, then the frame (the window's area and the
      # window manager's borders) inside the screen.
      state=$(xprop -id "$window" _NET_WM_STATE 2>/dev/null)
      isMaximised=0
      [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* ]] && [[ $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] && isMaximised=1
      read -r x y w h < <(xwininfo -id "$window" |
        awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
      read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p')
      fault=
      [ $isMaximised = $maximised ] || fault="maximised=$isMaximised, the settings say $maximised"
      if [ -z "${left:-}" ]; then
        fault="${fault:+$fault; }no frame extents from the window manager"
      else
        fl=$((x - left)) ft=$((y - top)) fr=$((x + w + right)) fb=$((y + h + bottom))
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
fi
exit $status
