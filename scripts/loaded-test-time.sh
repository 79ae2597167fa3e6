#!/usr/bin/env bash
# Runs the tests of the build in build/ as a small, busy machine has them:
# pinned to two processor cores with two busy loops on the same cores, ctest
# with two jobs. Prints each run's exit status and seconds, the load average,
# and the times of the tests that open an X display (the gl label).
#
#   scripts/loaded-test-time.sh gl [RUNS]   ctest -j 2 -L gl, RUNS times (5)
#   scripts/loaded-test-time.sh all         the whole ctest -j 2, once
#
# CORES (as taskset takes them; 0,1 unless set) names the cores. It runs what
# is built: build everything first (scripts/test.sh, or cmake --build build).
# Each run's ctest output goes to build/loaded-test-RUN.log.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-gl}
runs=${2:-5}
cores=${CORES:-0,1}
case $what in
  gl) args=(-j 2 -L gl --output-on-failure) ;;
  all) args=(-j 2 --output-on-failure); runs=1 ;;
  *) echo "usage: $0 gl [RUNS] | all" >&2; exit 2 ;;
esac
if [ ! -f build/CTestTestfile.cmake ]; then
  echo "no build in build/: build first (scripts/test.sh, or cmake --build build)" >&2
  exit 1
fi

busy=()
trap 'for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
for _ in 1 2; do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy+=($!)
done

passed=0
for run in $(seq 1 "$runs"); do
  log=build/loaded-test-$run.log
  start=$SECONDS
  status=0
  (cd build && taskset -c "$cores" ctest "${args[@]}") >"$log" 2>&1 || status=$?
  echo "run $run: exit $status, $((SECONDS - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -E 'Test +#[0-9]+: ormel_(xvfb|starts)' "$log" | sed -e 's/^ *[0-9]*\/[0-9]* */  /' -e 's/ \.\{3,\} / /' || true
  grep -E 'tests passed|tests failed' "$log" | sed 's/^/  /' || true
  sed -n '/The following tests FAILED/,$p' "$log" | sed 's/^/  /'
  [ "$status" -ne 0 ] || passed=$((passed + 1))
done
echo "$passed of $runs runs passed (cores $cores, two busy loops on them, ctest ${args[*]})"
[ "$passed" -eq "$runs" ]
