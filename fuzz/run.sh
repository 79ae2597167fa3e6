#!/usr/bin/env bash
# Runs each fuzz target built by fuzz/build.sh for SECONDS (default 30), or only
# the targets named, and reports every crash, hang, leak or memory blow-up with
# the input that caused it. Each run is bounded: -max_total_time, a per-input
# -timeout (30 s: the largest pictures the readers accept take seconds under
# the sanitizers), -rss_limit_mb, and a hard timeout around the whole process.
# Usage: fuzz/run.sh [SECONDS] [Target...]
# Environment: ORMEL_FUZZ_BUILD (build folder), ORMEL_FUZZ_PARALLEL (targets
# run at once, default 1).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORMEL_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-30}"
shift || true
parallel="${ORMEL_FUZZ_PARALLEL:-1}"

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: fuzz/run.sh [SECONDS] [Target...]" >&2
  exit 2
fi

targets=()
if [ $# -gt 0 ]; then
  targets=("$@")
else
  for binary in "$build"/*Fuzz; do
    [ -x "$binary" ] && targets+=("$(basename "$binary")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "No fuzz targets in $build; run fuzz/build.sh first" >&2
  exit 2
fi

run_one() {
  local target="$1"
  local binary="$build/$target"
  local corpus="$build/corpus/$target"
  local seeds="$build/seeds/$target"
  local artifacts="$build/crashes/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$corpus" "$seeds" "$artifacts" "$build/tmp" "$(dirname "$log")"
  rm -f "$artifacts"/slow-unit-*
  if [ ! -x "$binary" ]; then
    echo "MISSING $target" >"$build/logs/$target.result"
    return
  fi
  local before
  before=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  # The target's temporary folder is this run's own: another run of the same
  # target removes only its own when it ends.
  local scratch
  if ! scratch=$(mktemp -d "$build/tmp/$target.XXXXXX"); then
    echo "FAIL $target (no temporary folder in $build/tmp)" >"$build/logs/$target.result"
    return
  fi
  TMPDIR="$scratch" ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    timeout --kill-after=10 $((seconds + 120)) \
    "$binary" "$corpus" "$seeds" \
      -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$log" 2>&1
  local status=$?
  rm -rf "$scratch"
  local after
  after=$(find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l)
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "FAIL $target (exit $status, ${runs:-?} runs; see $log and $artifacts)" >"$build/logs/$target.result"
  else
    echo "ok   $target (${runs:-?} runs)" >"$build/logs/$target.result"
  fi
}

mkdir -p "$build/logs"
running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  result=$(cat "$build/logs/$target.result")
  echo "$result"
  case "$result" in
    ok*) ;;
    *) failed=$((failed + 1)) ;;
  esac
done
echo "${#targets[@]} targets, $failed failed, ${seconds}s each"
[ "$failed" -eq 0 ]
