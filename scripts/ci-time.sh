#!/usr/bin/env bash
# Measures the CI run as a small CI machine has it: .ci/run on a fresh clone of
# what is committed, pinned to two processor cores, with no compiler cache.
# Prints the seconds of each phase, the machine's load before and after, and
# the peak memory the compilers and linkers held at once.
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
if [ "$status" -ne 0 ]; then
  cp "$work/log" ci-time.log
  echo "the run failed; its output is in ci-time.log"
fi
exit "$status"
