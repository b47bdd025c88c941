#!/usr/bin/env bash
# One binary contract, two compilers: the plug-in module from one compiler
# must work with the host library, host program and tests from the other.
#
# Builds, once per compiler, the plug-in module, the host library, arlan-host
# and the tests that load the module or check the contract (the hosted suite,
# the host library's suite, arlan-host's suite, the binary contract test),
# and reads each compiler's plug-in module with the module checks:
# gcc in the release presets, clang in native-clang and win32-clang (clang
# --target=i686-w64-mingw32 against mingw-w64's libstdc++). Then, for the
# four pairings (host side gcc or clang, plug-in gcc or clang), copies the
# host side into a scratch folder with the other compiler's plug-in module
# beside it and runs those tests there: natively, and under Wine for the
# Windows pairings.
#
#   scripts/compilers.sh [native|win32]...   (default: both)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/platforms.sh"

host_tests=(hosted_plugin_test corvane_test arlan_host_test binary_contract_test)
targets=(arlan corvane arlan-host "${host_tests[@]}")

scratch_name=compilers
source "$root/scripts/scratch.sh"

failed=()

build() {  # preset
  local log=$scratch/build-$1.log
  if cmake --preset "$1" >"$log" 2>&1 &&
     cmake --build --preset "$1" -j "$jobs" --target "${targets[@]}" >>"$log" 2>&1; then
    return 0
  fi
  grep -v "duplicate section .* has different size" "$log" | tail -n 40
  return 1
}

# The module checks (one export, the host library import, no exception
# runtime or thread library linked in, the resources, the static objects) of
# each compiler's own plug-in module.
module_check() {  # preset
  local log=$scratch/module-$1.log
  if ctest --test-dir "build/$1" -R '^arlan_module_test$' --no-tests=error \
       --output-on-failure >"$log" 2>&1; then
    echo "ok arlan_module_test ($1)"
  else
    echo "FAILED arlan_module_test ($1)"
    tail -n 30 "$log"
    failed+=("$1: arlan_module_test")
  fi
}

pair() {  # platform host-compiler host-bin plugin-compiler plugin-bin
  local platform=$1 host=$2 host_bin=$3 plugin=$4 plugin_bin=$5
  local dir=$scratch/$platform-$host-host-$plugin-plugin exe="" module=arlan.so corvane=libcorvane.so
  if [ "$platform" = win32 ]; then exe=.exe module=arlan.dll corvane=corvane.dll; fi
  mkdir -p "$dir"
  cp "$host_bin/$corvane" "$host_bin/arlan-host$exe" "$dir/"
  for test in "${host_tests[@]}"; do cp "$host_bin/$test$exe" "$dir/"; done
  cp "$plugin_bin/$module" "$dir/"
  if [ "$host" != "$plugin" ] && cmp -s "$host_bin/$module" "$plugin_bin/$module"; then
    echo "FAILED: the $host and $plugin plug-in modules are the same file"
    failed+=("$platform $host host / $plugin plug-in: same module")
    return
  fi
  echo "--- $platform: host side by $host, plug-in by $plugin"
  for test in "${host_tests[@]}"; do
    local out=$dir/$test.log
    if [ "$platform" = win32 ]; then
      (cd "$dir" && wine "./$test$exe" >"$out" 2>&1 </dev/null)
    else
      # The copied host library, not the one of the build folder the
      # module's run path names.
      (cd "$dir" && LD_LIBRARY_PATH=$dir "./$test" >"$out" 2>&1 </dev/null)
    fi
    local status=$?
    # The result line of each case, for the count of scripts/test.sh.
    if [ -n "${ARLAN_CASE_LOG:-}" ]; then
      tr -d '\r' <"$out" | grep -E '^\[ +(OK|FAILED) +\] .* \([0-9]+ ms\)$' >>"$ARLAN_CASE_LOG"
    fi
    local summary
    summary=$(grep -E '^\[  (PASSED|FAILED)  \]' "$out" | head -n 1)
    if [ $status -ne 0 ]; then
      echo "FAILED $test ($summary)"
      tail -n 30 "$out"
      failed+=("$platform $host host / $plugin plug-in: $test")
    else
      echo "ok $test $summary"
    fi
  done
}

for platform in "${platforms[@]}"; do
  case $platform in
    native) gcc_preset=native-release clang_preset=native-clang ;;
    win32) gcc_preset=win32-release clang_preset=win32-clang ;;
    *) echo "unknown platform $platform" >&2; exit 2 ;;
  esac
  for preset in "$gcc_preset" "$clang_preset"; do
    if ! build "$preset"; then
      echo "build of $preset failed" >&2
      failed+=("build $preset")
    fi
  done
  [ ${#failed[@]} -ne 0 ] && break
  module_check "$gcc_preset"
  module_check "$clang_preset"
  gcc_bin=$root/build/$gcc_preset/bin clang_bin=$root/build/$clang_preset/bin
  if [ "$platform" = win32 ]; then
    source "$root/scripts/wine-env.sh"
    # The server and Wine's services detached from our output.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot </dev/null >/dev/null 2>&1 || true
    wine_started=yes
  fi
  pair "$platform" gcc "$gcc_bin" gcc "$gcc_bin"
  pair "$platform" clang "$clang_bin" clang "$clang_bin"
  pair "$platform" clang "$clang_bin" gcc "$gcc_bin"
  pair "$platform" gcc "$gcc_bin" clang "$clang_bin"
done

if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed:\n'; printf '    %s\n' "${failed[@]}"
  exit 1
fi
echo "every pairing passed"
