#!/usr/bin/env bash
# The main job: builds the plug-in, the stand-in host library and arlan-host,
# then runs arlan-host, which loads the plug-in and prints an Arlan interface
# window. Arguments go to arlan-host (try --help).
#   scripts/run.sh [arlan-host arguments]          native (arlan.so)
#   scripts/run.sh --wine [arlan-host arguments]   Windows build under Wine (arlan.dll)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build runs in the source folder; arlan-host runs in the caller's, so
# that a MESSAGE_FILE or --plugin PATH given relative to it is found.
caller=$PWD
cd "$root"

if [ "${1:-}" = --wine ]; then
  shift
  "$root/scripts/deps.sh" all >&2
  cmake --preset win32 -B build/run-win32 -DARLAN_BUILD_TESTS=OFF >/dev/null
  cmake --build build/run-win32 --target arlan-host arlan corvane >/dev/null
  source "$root/scripts/wine-env.sh"
  cd "$caller"
  exec wine "$root/build/run-win32/bin/arlan-host.exe" "$@"
fi

"$root/scripts/deps.sh" native >&2
cmake --preset native-release -B build/run -DARLAN_BUILD_TESTS=OFF -DARLAN_BUILD_BENCH=OFF >/dev/null
cmake --build build/run --target arlan-host arlan corvane >/dev/null
cd "$caller"
exec "$root/build/run/bin/arlan-host" "$@"
