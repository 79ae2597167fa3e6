#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# once as a normal build (tests and benchmark programs), then the core tests
# once more with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# ORMEL_DEBUG_INFO=0 builds the normal run without debug information, as CI
# does: it halves the compile and link time, and the tests check the same code.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
started=$SECONDS
phase_started=$SECONDS
phases=()
phase() {
  local now=$SECONDS
  phases+=("$(printf '%-18s %4d s' "$1" $((now - phase_started)))")
  phase_started=$now
}
# The seconds of each phase go to build-phases.txt; ctest's summary stays the
# last thing printed.
report() {
  {
    for p in "${phases[@]}"; do echo "$p"; done
    printf '%-18s %4d s\n' total $((SECONDS - started))
  } > build-phases.txt
}
trap report EXIT

./scripts/install-deps.sh
./scripts/check-layers.sh
phase install

normal_flags=()
if [ "${ORMEL_DEBUG_INFO:-1}" = 0 ]; then
  normal_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
else
  normal_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${normal_flags[@]}"
cmake --build build -j "$jobs"
phase "normal build"
(cd build && ctest --output-on-failure -j "$jobs")
phase "tests"

# No debug information here: it only slows the build, and the sanitizers
# report with symbols all the same.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
  -DORMEL_SANITIZE=ON -DORMEL_BUILD_BENCH=OFF -DORMEL_BUILD_UI=OFF
cmake --build build-asan -j "$jobs"
phase "sanitizer build"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" -L core)
phase "sanitizer tests"
