#!/usr/bin/env bash
# Runs the tests of the build in build/ as a busy machine has them and prints
# each run's exit status and seconds, the load average, and the times of the
# tests that open an X display (the gl label).
#
#   scripts/loaded-test-time.sh gl [RUNS]   ctest -j 2 -L gl, RUNS times (5)
#   scripts/loaded-test-time.sh all         the whole ctest -j 2, once
#       Both pinned to two processor cores with two busy loops on the same
#       cores, all at the same priority: a small machine that is busy.
#
#   scripts/loaded-test-time.sh nice LABEL|all [RUNS] [N]
#       ctest -j N -L LABEL (or the whole ctest -j N), RUNS times (3), at
#       nice 10, pinned to N cores (4) with one busy loop at nice 0 on each of
#       them: the tests get the processor only when the loops leave it, as a
#       program started beside a heavy job does. E.g. `nice gl 3 6`.
#
# CORES (as taskset takes them) names the cores: 0,1 unless set for gl and
# all; the last N of the machine unless set for nice (and then N is the number
# of cores it names). It runs what is built: build everything first
# (scripts/test.sh, or cmake --build build). Each run's ctest output goes to
# build/loaded-test-RUN.log. CTEST_ARGS adds arguments to ctest (e.g.
# CTEST_ARGS="-R ormel_xvfb" for the screen tests alone). The busy loops end
# with the script, however it ends, and in any case after BUSY_LIMIT seconds
# (4 hours unless set).
set -euo pipefail
cd "$(dirname "$0")/.."

usage()
{
  echo "usage: $0 gl [RUNS] | all | nice LABEL|all [RUNS] [N]" >&2
  exit 2
}

what=${1:-gl}
priority=0
case $what in
  gl)
    runs=${2:-5}
    cores=${CORES:-0,1}
    jobs=2
    args=(-L gl) ;;
  all)
    runs=1
    cores=${CORES:-0,1}
    jobs=2
    args=() ;;
  nice)
    [ $# -ge 2 ] || usage
    label=$2
    runs=${3:-3}
    jobs=${4:-4}
    priority=10
    if [ -n "${CORES:-}" ]; then
      cores=$CORES
      jobs=$(taskset -c "$cores" nproc)
    else
      total=$(nproc --all)
      [ "$jobs" -ge 1 ] && [ "$jobs" -le "$total" ] || { echo "N must be 1 to $total" >&2; exit 2; }
      cores=$((total - jobs))-$((total - 1))
    fi
    if [ "$label" = all ]; then args=(); else args=(-L "$label"); fi ;;
  *) usage ;;
esac
case $runs in '' | *[!0-9]*) usage ;; esac
read -r -a extra <<<"${CTEST_ARGS:-}"
args=(-j "$jobs" "${args[@]}" "${extra[@]}" --output-on-failure)
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "no build in build/: build first (scripts/test.sh, or cmake --build build)" >&2
  exit 1
fi

# The busy loops: for nice, one a core, each pinned to its core (a loop for
# the set as a whole could leave a core idle while the scheduler moves it);
# for gl and all, two on the set.
busy=()
tests=
stop_busy()
{
  [ -z "$tests" ] || kill "$tests" 2>/dev/null || true
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${busy[@]}"; do wait "$p" 2>/dev/null || true; done
  busy=()
}
trap stop_busy EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
limit=${BUSY_LIMIT:-14400}
if [ "$what" = nice ]; then
  core_list=$(taskset -c "$cores" sh -c 'taskset -cp $$' | sed 's/.*: //')
  pins=()
  for range in ${core_list//,/ }; do
    for core in $(seq "${range%-*}" "${range#*-}"); do pins+=("$core"); done
  done
else
  pins=("$cores" "$cores")
fi
for pin in "${pins[@]}"; do
  timeout -s KILL "$limit" taskset -c "$pin" sh -c 'while :; do :; done' &
  busy+=($!)
done

passed=0
for run in $(seq 1 "$runs"); do
  log=build/loaded-test-$run.log
  start=$SECONDS
  status=0
  # In the background, so that a signal ends the wait at once and the trap
  # ends the loops (and ctest) rather than waiting for ctest to finish.
  (cd build && exec nice -n "$priority" taskset -c "$cores" ctest "${args[@]}") >"$log" 2>&1 &
  tests=$!
  wait "$tests" || status=$?
  tests=
  echo "run $run: exit $status, $((SECONDS - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -E 'Test +#[0-9]+: ormel_(xvfb|starts)' "$log" | sed -e 's/^ *[0-9]*\/[0-9]* */  /' -e 's/ \.\{3,\} / /' || true
  grep -E 'tests passed|tests failed' "$log" | sed 's/^/  /' || true
  sed -n '/The following tests FAILED/,$p' "$log" | sed 's/^/  /'
  [ "$status" -ne 0 ] || passed=$((passed + 1))
done
echo "$passed of $runs runs passed (cores $cores, ${#busy[@]} busy loops at nice 0 on them," \
  "ctest ${args[*]} at nice $priority)"
[ "$passed" -eq "$runs" ]
