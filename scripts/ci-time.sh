#!/usr/bin/env bash
# Measures the CI run as a small CI machine has it: .ci/run on a fresh clone of
# what is committed, pinned to two processor cores, with no compiler cache.
# Prints the seconds of each phase, the machine's load before and after, the
# peak memory the compilers and linkers held at once, and the five slowest
# test entries of each test phase, so that one nearing its time limit is seen
# before it fails. The run's whole output is kept in ci-time.log.
#
#   scripts/ci-time.sh [cores]      cores as taskset takes them; default 0,1
#
# The budget: the whole run within 45 minutes on two idle cores.
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${1:-0,1}
work=$(mktemp -d /tmp/ormel-ci-time.XXXXXX)
trap 'kill "$sampler" 2>/dev/null || true; rm -rf "$work"' EXIT
git clone -q --no-local . "$work/ormel"

# Sums, every second, the resident memory of the compilers, assemblers and
# linkers that work in the clone (other builds on the machine do not count).
peak_file=$work/peak-kib
(
  peak=0
  while sleep 1; do
    now=0
    for pid in $(for name in cc1plus cc1 as ld collect2 moc rcc; do pgrep -x "$name"; done || true); do
      case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in
        "$work"/*)
          rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
          now=$((now + ${rss:-0})) ;;
      esac
    done
    if [ "$now" -gt "$peak" ]; then peak=$now; echo "$peak" > "$peak_file"; fi
  done
) &
sampler=$!

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$SECONDS
status=0
(cd "$work/ormel" && CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run < /dev/null > "$work/log" 2>&1) || status=$?
wall=$((SECONDS - start))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "CI run on cores $cores: exit $status, $((wall / 60)) min $((wall % 60)) s"
echo "load average before: $load_before; after: $load_after"
[ -f "$work/ormel/build-phases.txt" ] && sed 's/^/  /' "$work/ormel/build-phases.txt"
echo "peak memory of compilers and linkers at once: $(( $(cat "$peak_file" 2>/dev/null || echo 0) / 1024 )) MiB"
grep -E 'tests passed|tests failed' "$work/log" || true

# ctest prints a line "Test #N: name .... Passed 12.34 sec" for each entry
# and a summary line at the end of each run: the normal build's tests come
# first, then the sanitizer tests.
awk 'BEGIN { phase = 0 }
  / Test +#[0-9]+: / && $NF == "sec" {
    for (i = 1; i < NF; ++i)
      if ($i ~ /^#[0-9]+:$/) { print phase, $(NF - 1), $(i + 1); break }
  }
  /tests passed|tests failed/ { ++phase }
' "$work/log" | sort -k1,1n -k2,2gr > "$work/times"
for phase in 0 1; do
  case $phase in
    0) echo "slowest tests of the normal build:" ;;
    1) echo "slowest sanitizer tests:" ;;
  esac
  awk -v phase="$phase" '$1 == phase && shown < 5 { printf "  %8.2f s  %s\n", $2, $3; ++shown }' "$work/times"
done

cp "$work/log" ci-time.log
if [ "$status" -ne 0 ]; then
  echo "the run failed; its output is in ci-time.log"
else
  echo "the run's output is in ci-time.log"
fi
exit "$status"
