#!/usr/bin/env bash
# Installs the release trees into scratch prefixes with `cmake --install`,
# builds two downstream projects against each installed tree (find_package(zm)
# and zm::zm, nothing from this source tree) and runs them: natively, and the
# Windows builds under Wine, configured with the toolchain file the Windows
# tree installs (lib/cmake/zm/i686-w64-mingw32.cmake).
#   examples/consumer  the README's example, exactly as the README shows it:
#                      its CMakeLists.txt and main.cpp are checked against the
#                      README's blocks, and its output against the README's
#   tests/consumer     every kind of call a program makes, checked
# Expects the release trees (presets native-release and win32-release) to be
# configured; builds only what the install needs.
#
#   scripts/consumer.sh [native|win32]...   (default: both)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/platforms.sh"

scratch_name=consumer
source "$root/scripts/scratch.sh"

status=0

# readme_block LANGUAGE: the first block fenced as ```LANGUAGE in the
# README's section on using zm from another project.
readme_block() {
  awk -v fence="\`\`\`$1" '
    /^## / { in_section = ($0 == "## Installing and using zm from another project") }
    in_section && !done && $0 == fence { inside = 1; next }
    inside && $0 == "```" { inside = 0; done = 1; next }
    inside { print }' README.md
}
for pair in "cmake CMakeLists.txt" "cpp main.cpp" "text expected-output"; do
  language=${pair% *} file=${pair#* }
  readme_block "$language" >"$scratch/readme-$file"
  if [ ! -s "$scratch/readme-$file" ]; then
    echo "FAILED: the README shows no \`\`\`$language block for the example" >&2; status=1
  elif [ "$file" != expected-output ] && ! diff -u "$scratch/readme-$file" "examples/consumer/$file"; then
    echo "FAILED: examples/consumer/$file is not the README's" >&2; status=1
  fi
done

# consumer PLATFORM PREFIX SOURCE NAME PROGRAM CMAKE-ARGUMENTS...: builds
# SOURCE against PREFIX in the scratch folder (configured with -G Ninja, the
# prefix and the arguments, as the README does) and runs PROGRAM; its output
# goes to $scratch/NAME.out.
consumer() {
  local platform=$1 prefix=$2 source=$3 name=$4 program=$5; shift 5
  local build=$scratch/$name
  if ! { cmake -S "$source" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" "$@" \
           >"$build.log" 2>&1 &&
         cmake --build "$build" >>"$build.log" 2>&1; }; then
    cat "$build.log"; echo "FAILED: $name build" >&2; return 1
  fi
  # It found the installed package, not this source tree.
  local found
  found=$(sed -n 's/^zm_DIR:PATH=//p' "$build/CMakeCache.txt")
  if [ "$found" != "$prefix/lib/cmake/zm" ]; then
    echo "FAILED: $name found zm in [$found]" >&2; return 1
  fi
  local run=()
  [ "$platform" = win32 ] && run=(wine)
  (cd "$build" && "${run[@]}" "./$program" >"$scratch/$name.out.raw" 2>&1 </dev/null)
  local code=$?
  tr -d '\r' <"$scratch/$name.out.raw" >"$scratch/$name.out"
  cat "$scratch/$name.out"
  if [ $code -ne 0 ]; then
    echo "FAILED: $name run (exit $code)" >&2; return 1
  fi
}

for platform in "${platforms[@]}"; do
  case $platform in
    native) preset=native-release exe= ;;
    win32) preset=win32-release exe=.exe ;;
    *) echo "unknown platform $platform" >&2; exit 2 ;;
  esac
  prefix=$scratch/$platform-prefix
  echo "--- $platform: install $preset into $prefix"
  # What the install lays out: with the Python package where the tree has it.
  targets=(zm arlan_support arlan_platform arlan corvane arlan-host zmdump zmpack)
  if ! { cmake --preset "$preset" >/dev/null &&
         { grep -q '^ARLAN_BUILD_PYTHON:BOOL=ON$' "build/$preset/CMakeCache.txt" && targets+=(zm_python) || true; } &&
         cmake --build --preset "$preset" -j "$jobs" --target "${targets[@]}" >/dev/null &&
         cmake --install "build/$preset" --prefix "$prefix" >/dev/null; }; then
    echo "FAILED: $platform install" >&2; status=1; continue
  fi
  toolchain=()
  if [ "$platform" = win32 ]; then
    toolchain=(--toolchain "$prefix/lib/cmake/zm/i686-w64-mingw32.cmake")
    if [ ! -f "${toolchain[1]}" ]; then
      echo "FAILED: the Windows tree installs no toolchain file" >&2; status=1; continue
    fi
    source "$root/scripts/wine-env.sh"
    # The server and Wine's services detached from our output, so no pipe
    # or file of ours is held open by a service that outlives the program.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1 || true
    wine_started=yes
  fi
  echo "--- $platform: examples/consumer (the README's)"
  if consumer "$platform" "$prefix" examples/consumer "$platform-readme" "app$exe" "${toolchain[@]}"; then
    if ! diff -u "$scratch/readme-expected-output" "$scratch/$platform-readme.out"; then
      echo "FAILED: $platform README example prints other than the README shows" >&2; status=1
    fi
  else
    status=1
  fi
  echo "--- $platform: tests/consumer"
  if consumer "$platform" "$prefix" tests/consumer "$platform-test" "zm_consumer$exe" "${toolchain[@]}" \
       -DCMAKE_BUILD_TYPE=Release; then
    grep -q '^zm_consumer: ok' "$scratch/$platform-test.out" ||
      { echo "FAILED: $platform tests/consumer did not say ok" >&2; status=1; }
  else
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "consumer built and ran against every installed tree"
exit "$status"
