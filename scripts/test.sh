#!/usr/bin/env bash
# Builds everything and runs every test: the native suite with AddressSanitizer
# and UndefinedBehaviorSanitizer (64-bit and 32-bit), the Windows suite (i686,
# mingw-w64) under Wine, the window of arlan-host --gui under Xvfb, a build of
# the benchmarks, the release suites (native and Wine), the checks of the
# shipped artifact (reproducible bytes, gcc and clang pairings, installed
# library, packages), and a bounded fuzzing run. Exits non-zero when anything
# fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

"$root/scripts/deps.sh" all || exit 1

jobs=${JOBS:-$(nproc)}
failed=()
# step NAME COMMAND...: runs one step and prints how long it took, so the
# cost of each step shows in every run.
step() {
  local name=$1; shift
  local start=$SECONDS
  echo "==> $name"
  if ! "$@"; then
    echo "==> FAILED: $name ($((SECONDS - start)) s)"
    failed+=("$name")
    return 1
  fi
  echo "==> done: $name ($((SECONDS - start)) s)"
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
  # arlan-host --gui driven from a Windows test program, on an Xvfb display.
  step "arlan-host --gui (Xvfb, Wine)" "$root/scripts/gui-test.sh"
fi

# Benchmarks must keep building; they are run by hand (see README).
step "benchmarks configure" cmake --preset native-release &&
step "benchmarks build" cmake --build --preset native-release -j "$jobs"

# Release builds, natively and for Windows, run their whole suites too: the
# native release tree is the benchmarks' one; the Windows release DLL runs
# the Wine suite and the artifact checks as the debug one does.
step "native release tests" ctest --preset native-release -j "$jobs"
if step "win32-release configure" cmake --preset win32-release &&
   step "win32-release build" cmake --build --preset win32-release -j "$jobs"; then
  source "$root/scripts/wine-env.sh"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1 || true
  step "win32-release tests (Wine)" ctest --preset win32-release -j "$jobs"
  wineserver -k </dev/null >/dev/null 2>&1 || true
fi

# The shipped artifact: the same bytes from two builds, one contract across
# two compilers, a downstream project built against the installed zm, and
# the packages used as a user would.
step "reproducible Windows binaries" "$root/scripts/reproducible.sh" "$jobs"
step "compiler pairings (gcc, clang)" env JOBS="$jobs" "$root/scripts/compilers.sh"
step "installed zm consumer" env JOBS="$jobs" "$root/scripts/consumer.sh"
step "packages" env JOBS="$jobs" "$root/scripts/check_packages.sh"

# Bounded fuzzing when clang's fuzzer runtime is present.
if [ -x "$root/scripts/fuzz.sh" ]; then
  step "fuzzing" "$root/scripts/fuzz.sh"
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf '==> failed steps:\n'; printf '    %s\n' "${failed[@]}"
  exit 1
fi
echo "==> all steps passed ($SECONDS s)"
