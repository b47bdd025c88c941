#!/usr/bin/env bash
# Builds the shipped Windows binaries (arlan.dll, corvane.dll, arlan-host.exe,
# zmdump.exe, zmpack.exe) twice from this source tree, in two temporary folders of
# different names and a few seconds apart, and compares them byte for byte.
# Prints the SHA-256 of each file from both builds; exits non-zero when any
# pair differs (and then names the first differing bytes).
#
#   scripts/reproducible.sh [JOBS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}
shipped=(arlan.dll corvane.dll arlan-host.exe zmdump.exe zmpack.exe)

scratch=$(mktemp -d /tmp/arlan-repro.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

build() {  # folder
  cmake -S "$root" -B "$1" -G Ninja --toolchain "$root/cmake/i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DARLAN_SPLIT_DEBUG=ON -DARLAN_BUILD_TESTS=OFF >/dev/null &&
    cmake --build "$1" -j "$jobs" --target arlan corvane arlan-host zmdump zmpack >/dev/null
}

first=$scratch/first-build
second=$scratch/second/build-at-another-path
build "$first" || { echo "first build failed" >&2; exit 1; }
sleep 2  # a time stamp that slipped in would differ
build "$second" || { echo "second build failed" >&2; exit 1; }

status=0
for file in "${shipped[@]}"; do
  a=$(sha256sum "$first/bin/$file" | cut -d' ' -f1)
  b=$(sha256sum "$second/bin/$file" | cut -d' ' -f1)
  printf "%-15s %s\n%-15s %s\n" "$file" "$a" "" "$b"
  if [ "$a" != "$b" ]; then
    echo "DIFFERENT: $file" >&2
    cmp "$first/bin/$file" "$second/bin/$file" | head -n 1 >&2
    status=1
  fi
  # No folder of either build may be written into the file.
  for folder in "$first" "$second" "$root"; do
    if grep -qF "$folder" "$first/bin/$file" "$second/bin/$file"; then
      echo "BUILD PATH in $file: $folder" >&2
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "identical: ${shipped[*]}"
exit "$status"
