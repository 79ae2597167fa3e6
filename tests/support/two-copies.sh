#!/bin/bash
# Runs two copies of a test program at once with the same tests, as ctest
# does when a test has an entry of its own and is also in a group's entry, or
# as a person does who starts two copies by hand. The copies share one
# temporary folder, as two copies share /tmp. Both must pass within the time
# limit, and neither may leave a folder or a file of its own there.
#
# two-copies.sh PROGRAM FILTER [REPEAT [SECONDS]]
#   FILTER    the --gtest_filter both copies run
#   REPEAT    how many times each copy runs the tests (--gtest_repeat, 1)
#   SECONDS   the time limit of each copy (100); a copy past it is ended
set -u

program=${1:?program}
filter=${2:?gtest filter}
repeat=${3:-1}
limit=${4:-100}

shared=$(mktemp -d "${TMPDIR:-/tmp}/ormel-two-copies.XXXXXX") || exit 1
logs=$(mktemp -d "${TMPDIR:-/tmp}/ormel-two-copies-logs.XXXXXX") || { rm -rf "$shared"; exit 1; }
trap 'rm -rf "$shared" "$logs"' EXIT

pids=()
for copy in 1 2; do
  TMPDIR=$shared timeout --kill-after=10 "$limit" "$program" --gtest_filter="$filter" \
    --gtest_repeat="$repeat" >"$logs/copy$copy.txt" 2>&1 &
  pids+=($!)
done

status=0
for copy in 1 2; do
  wait "${pids[$((copy - 1))]}"
  code=$?
  log=$logs/copy$copy.txt
  if [ $code -eq 124 ] || [ $code -eq 137 ]; then
    echo "copy $copy: FAILED (ended after ${limit} s)"
    tail -n 20 "$log" | sed 's/^/    | /'
    status=1
  elif [ $code -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9]' "$log"; then
    echo "copy $copy: FAILED (exit status $code)"
    grep -E '^\[  FAILED  \]|Failure|exception|error' "$log" | head -n 20 | sed 's/^/    | /'
    status=1
  else
    echo "copy $copy: passed ($(grep -c '^\[       OK \]' "$log") tests run, $filter, $repeat times)"
  fi
done

left=$(find "$shared" -mindepth 1 -maxdepth 1 -name 'ormel-*' -printf '%f\n')
if [ -n "$left" ]; then
  echo "left in the temporary folder:"
  echo "$left" | sed 's/^/    /'
  status=1
fi
exit $status
