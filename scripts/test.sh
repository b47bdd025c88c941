#!/usr/bin/env bash
# Builds everything and runs every test: the native suite with AddressSanitizer
# and UndefinedBehaviorSanitizer (64-bit and 32-bit), the Windows suite (i686, mingw-w64) under
# Wine, a build of the benchmarks, and a bounded fuzzing run. Exits non-zero
# when anything fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh" all || exit 1

jobs=$(nproc)
failed=()
step() {
  local name=$1; shift
  echo "==> $name"
  if ! "$@"; then
    echo "==> FAILED: $name"
    failed+=("$name")
    return 1
  fi
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Native suite.
step "native configure" cmake --preset native-debug &&
step "native build" cmake --build --preset native-debug -j "$jobs" &&
step "native tests" ctest --preset native-debug -j "$jobs"

# The same native suite as 32-bit code (-m32), the product's word size.
step "native32 configure" cmake --preset native32-debug &&
step "native32 build" cmake --build --preset native32-debug -j "$jobs" &&
step "native32 tests" ctest --preset native32-debug -j "$jobs"

# Windows suite under Wine: one persistent wineserver for the whole run.
if step "win32 configure" cmake --preset win32 &&
   step "win32 build" cmake --build --preset win32 -j "$jobs"; then
  source "$root/scripts/wine-env.sh"
  # Start the server and Wine's own services detached from our output, so
  # that no test's output pipe is held open by a service that outlives it.
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1 || true
  step "win32 tests (Wine)" ctest --preset win32 -j "$jobs"
  wineserver -k </dev/null >/dev/null 2>&1 || true
fi

# Benchmarks must keep building; they are run by hand (see README).
step "benchmarks configure" cmake --preset native-release &&
step "benchmarks build" cmake --build --preset native-release -j "$jobs"

# Bounded fuzzing when clang's fuzzer runtime is present.
if [ -x "$root/scripts/fuzz.sh" ]; then
  step "fuzzing" "$root/scripts/fuzz.sh"
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf '==> failed steps:\n'; printf '    %s\n' "${failed[@]}"
  exit 1
fi
echo "==> all steps passed"
