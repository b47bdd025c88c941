#!/usr/bin/env bash
# Installs the release trees into scratch prefixes with `cmake --install`,
# builds the downstream project in tests/consumer against each installed tree
# (find_package(zm) and zm::zm, nothing from this source tree), and runs it:
# natively, and the Windows build under Wine. Expects the release trees
# (presets native-release and win32-release) to be configured; builds only
# what the install needs.
#
#   scripts/consumer.sh [native|win32]...   (default: both)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/platforms.sh"

scratch_name=consumer
source "$root/scripts/scratch.sh"

status=0
for platform in "${platforms[@]}"; do
  case $platform in
    native) preset=native-release toolchain=() run=() program=zm_consumer ;;
    win32) preset=win32-release toolchain=(--toolchain "$root/cmake/i686-w64-mingw32.cmake")
           run=(wine) program=zm_consumer.exe ;;
    *) echo "unknown platform $platform" >&2; exit 2 ;;
  esac
  prefix=$scratch/$platform-prefix build=$scratch/$platform-build
  echo "--- $platform: install $preset into $prefix"
  if ! { cmake --preset "$preset" >/dev/null &&
         cmake --build --preset "$preset" -j "$jobs" --target zm arlan_support arlan_platform \
           arlan corvane arlan-host zmdump zmpack >/dev/null &&
         cmake --install "build/$preset" --prefix "$prefix" >/dev/null; }; then
    echo "FAILED: $platform install" >&2; status=1; continue
  fi
  if ! { cmake -S tests/consumer -B "$build" -G Ninja "${toolchain[@]}" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$build.log" 2>&1 &&
         cmake --build "$build" >>"$build.log" 2>&1; }; then
    cat "$build.log"; echo "FAILED: $platform consumer build" >&2; status=1; continue
  fi
  # It found the installed package, not this source tree.
  found=$(sed -n 's/^zm_DIR:PATH=//p' "$build/CMakeCache.txt")
  if [ "$found" != "$prefix/lib/cmake/zm" ]; then
    echo "FAILED: $platform consumer found zm in [$found]" >&2; status=1; continue
  fi
  if [ "$platform" = win32 ]; then
    source "$root/scripts/wine-env.sh"
    # The server and Wine's services detached from our output, so no pipe
    # or file of ours is held open by a service that outlives the program.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1 || true
    wine_started=yes
  fi
  (cd "$build" && "${run[@]}" "./$program" >"$build/run.log" 2>&1 </dev/null)
  code=$?
  tr -d '\r' <"$build/run.log"
  if [ $code -ne 0 ] || ! grep -q '^zm_consumer: ok' "$build/run.log"; then
    echo "FAILED: $platform consumer run (exit $code)" >&2; status=1
  fi
done
[ "$status" -eq 0 ] && echo "consumer built and ran against every installed tree"
exit "$status"
