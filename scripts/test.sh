#!/usr/bin/env bash
# Builds everything and runs every test: the native suite with AddressSanitizer
# and UndefinedBehaviorSanitizer (64-bit and 32-bit), the Windows suite (i686,
# mingw-w64) under Wine, the window of arlan-host --gui under Xvfb, a build of
# the benchmarks, the release suites (native and Wine), the checks of the
# shipped artifact (reproducible bytes, gcc and clang pairings, installed
# library, packages), and a bounded fuzzing run. Exits non-zero when anything
# fails.
#
#   scripts/test.sh [--help]
#
# JOBS sets how many jobs each build, test run and fuzzing run uses (default:
# every core, nproc). Each step's output goes to its own log,
# build/test-logs/NN-STEP.log; the screen gets one line when a step starts
# and one when it ends with the time it took, and the log of a step that
# fails. The run ends with the count of the test cases that ran, as
# "N passed, N failed", then the failed steps (or "all steps passed").
# GoogleTest cases are counted one by one (the suites, the GUI test, the
# compiler pairings' programs), a ctest test that is no GoogleTest program as
# one case, and each scripted check (reproducible binaries, installed
# library, packages, fuzzing) as one; a configure or build that fails counts
# as one failed case (its tests then do not run), and so does a failed step
# whose output names no failed case.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,/^set -uo/{/^set -uo/d;s/^# \{0,1\}//;p}' "$0"; }
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  '') ;;
  *) echo "scripts/test.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
esac
cd "$root"

"$root/scripts/deps.sh" all || exit 1

jobs=${JOBS:-$(nproc)}
case $jobs in ''|*[!0-9]*|0) echo "scripts/test.sh: JOBS must be a positive number" >&2; exit 2 ;; esac
export JOBS=$jobs
export FUZZ_JOBS=${FUZZ_JOBS:-$jobs}
logs=$root/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
failed=()
passed_cases=0 failed_cases=0
step_number=0

# step NAME KIND COMMAND...: runs one step with its output in its own log
# and prints how long it took, so the cost of each step shows in every run.
# KIND says how its test cases are counted:
#   build         none; a failure counts as one failed case
#   check         one case, passed or failed
#   gtest         the GoogleTest result lines in its output
#   ctest:FOLDER  the ctest log of the build folder FOLDER
step() {
  local name=$1 kind=$2; shift 2
  local start=$SECONDS status
  step_number=$((step_number + 1))
  local log
  log=$logs/$(printf '%02d' "$step_number")-$(tr -c 'A-Za-z0-9\n' '-' <<<"$name" | tr -s '-').log
  echo "==> $name"
  [ "${kind#ctest:}" != "$kind" ] && rm -f "${kind#ctest:}/Testing/Temporary/LastTest.log"
  # A step that runs GoogleTest programs with their output kept elsewhere
  # copies their result lines to $ARLAN_CASE_LOG for the count.
  ARLAN_CASE_LOG=$log.cases "$@" </dev/null >"$log" 2>&1
  status=$?
  local counts="0 0"
  case $kind in
    build) [ $status -ne 0 ] && counts="0 1" ;;
    check) if [ $status -eq 0 ]; then counts="1 0"; else counts="0 1"; fi ;;
    gtest) counts=$(python3 "$root/scripts/test-count.py" gtest "$log" \
                      $([ -f "$log.cases" ] && echo "$log.cases")) || counts="0 0" ;;
    ctest:*)
      local ctest_log=${kind#ctest:}/Testing/Temporary/LastTest.log
      if [ -f "$ctest_log" ]; then
        counts=$(python3 "$root/scripts/test-count.py" ctest "$ctest_log") || counts="0 0"
      fi ;;
  esac
  local p=${counts% *} f=${counts#* }
  # A failed step whose output shows no failed case still is a failure.
  [ $status -ne 0 ] && [ "$f" -eq 0 ] && f=1
  passed_cases=$((passed_cases + p)) failed_cases=$((failed_cases + f))
  if [ $status -ne 0 ]; then
    local lines
    lines=$(wc -l <"$log")
    if [ "$lines" -gt 300 ]; then
      echo "--- last 300 of $lines lines of $log"
      tail -n 300 "$log"
    else
      echo "--- $log"
      cat "$log"
    fi
    echo "==> FAILED: $name ($((SECONDS - start)) s; log: ${log#"$root"/})"
    failed+=("$name")
    return 1
  fi
  echo "==> done: $name ($((SECONDS - start)) s)"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The tests' Wine prefixes are the project's own (scripts/wine-env.sh).
unset ARLAN_WINEPREFIX

# Native suite.
step "native configure" build cmake --preset native-debug &&
step "native build" build cmake --build --preset native-debug -j "$jobs" &&
step "native tests" ctest:build/native-debug ctest --preset native-debug -j "$jobs"

# The same native suite as 32-bit code (-m32), the product's word size.
step "native32 configure" build cmake --preset native32-debug &&
step "native32 build" build cmake --build --preset native32-debug -j "$jobs" &&
step "native32 tests" ctest:build/native32-debug ctest --preset native32-debug -j "$jobs"

# Windows suite under Wine: one persistent wineserver for the whole run.
if step "win32 configure" build cmake --preset win32 &&
   step "win32 build" build cmake --build --preset win32 -j "$jobs"; then
  source "$root/scripts/wine-env.sh"
  # Start the server and Wine's own services detached from our output, so
  # that no test's output pipe is held open by a service that outlives it.
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1 || true
  step "win32 tests (Wine)" ctest:build/win32 ctest --preset win32 -j "$jobs"
  wineserver -k </dev/null >/dev/null 2>&1 || true
  # arlan-host --gui driven from a Windows test program, on an Xvfb display.
  step "arlan-host --gui (Xvfb, Wine)" gtest "$root/scripts/gui-test.sh"
fi

# Benchmarks must keep building; they are run by hand (see README).
step "benchmarks configure" build cmake --preset native-release &&
step "benchmarks build" build cmake --build --preset native-release -j "$jobs" &&
# Release builds, natively and for Windows, run their whole suites too: the
# native release tree is the benchmarks' one; the Windows release DLL runs
# the Wine suite and the artifact checks as the debug one does.
step "native release tests" ctest:build/native-release ctest --preset native-release -j "$jobs"
if step "win32-release configure" build cmake --preset win32-release &&
   step "win32-release build" build cmake --build --preset win32-release -j "$jobs"; then
  source "$root/scripts/wine-env.sh"
  wineserver -p </dev/null >/dev/null 2>&1
  wineboot </dev/null >/dev/null 2>&1 || true
  step "win32-release tests (Wine)" ctest:build/win32-release ctest --preset win32-release -j "$jobs"
  wineserver -k </dev/null >/dev/null 2>&1 || true
fi

# The shipped artifact: the same bytes from two builds, one contract across
# two compilers, a downstream project built against the installed zm, and
# the packages used as a user would.
step "reproducible Windows binaries" check "$root/scripts/reproducible.sh" "$jobs"
step "compiler pairings (gcc, clang)" gtest "$root/scripts/compilers.sh"
step "installed zm consumer" check "$root/scripts/consumer.sh"
step "packages" check "$root/scripts/check_packages.sh"

# Bounded fuzzing when clang's fuzzer runtime is present.
if [ -x "$root/scripts/fuzz.sh" ]; then
  step "fuzzing" check "$root/scripts/fuzz.sh"
fi

echo "$passed_cases passed, $failed_cases failed"
if [ ${#failed[@]} -ne 0 ]; then
  printf '==> failed steps:\n'; printf '    %s\n' "${failed[@]}"
  exit 1
fi
echo "==> all steps passed ($SECONDS s)"
