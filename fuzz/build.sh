#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# with clang into build-fuzz, and writes their seeds to build-fuzz/seeds.
# Installs clang first when it is missing. Not part of the normal build or the
# test command. Usage: fuzz/build.sh [ninja target...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORMEL_FUZZ_BUILD:-$root/build-fuzz}"
jobs="${ORMEL_FUZZ_JOBS:-4}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "Installing clang"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q clang
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$jobs" ${1+--target "$@"}

# Seeds: the sample files of tests/data as they are, plus what SeedMaker writes.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
copy() { # target, then file patterns under tests/data
  local target="$1"
  shift
  mkdir -p "$seeds/$target"
  local pattern file
  for pattern in "$@"; do
    for file in "$root"/tests/data/$pattern; do
      # Large samples slow every mutation; the small ones cover the same code.
      if [ -f "$file" ] && [ "$(stat -c %s "$file")" -le 300000 ]; then
        cp "$file" "$seeds/$target/"
      fi
    done
  done
}
copy ProjectFileFuzz '*.oml'
copy ChunkContainerFuzz '*.cpx' '*.wtr' '*.wfl' '*.veg'
copy RaceRulesFuzz '*.cpx'
copy PodDirectoryFuzz '*.pod'
copy PodHeightsFuzz '*.pod'
copy PodTrackLoadFuzz '*.pod'
# Pods kept gzip-compressed, unpacked, for the same three.
for file in "$root"/tests/data/*.pod.gz; do
  [ -f "$file" ] || continue
  name=$(basename "$file" .gz)
  gunzip -c "$file" > "$seeds/$name"
  if [ "$(stat -c %s "$seeds/$name")" -le 300000 ]; then
    for target in PodDirectoryFuzz PodHeightsFuzz PodTrackLoadFuzz; do cp "$seeds/$name" "$seeds/$target/"; done
  fi
  rm -f "$seeds/$name"
done
copy SituationFileFuzz '*.sit' '*.si2' '*.si3'
copy ModelFuzz '*.bin'
copy FarCardFuzz '*.bin'
copy ClipboardBitmapFuzz '*.dib'
copy PaletteFileFuzz '*.pal' '*.act'
copy PatternsFileFuzz 'patterns/*.omp'
if [ -x "$build/SeedMaker" ]; then
  ASAN_OPTIONS=detect_leaks=0 "$build/SeedMaker" "$root/tests/data" "$seeds"
fi
echo "Fuzz targets in $build; run them with fuzz/run.sh SECONDS"
