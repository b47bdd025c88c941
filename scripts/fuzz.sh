#!/usr/bin/env bash
# Bounded fuzzing of the message reader, the dump and the round trip.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 20)
#
# Builds the fuzz preset (clang, AddressSanitizer and UBSan, libFuzzer) in
# $FUZZ_BUILD_DIR (default build/fuzz) and runs each target on a working copy
# of fuzz/seeds for the given time. Prints each target's executions. Exits
# non-zero when a target finds an input that fails (the input is left in the
# build directory's artifacts/ folder: copy it into fuzz/findings/ so the
# replay test keeps running it), and 0 with a note when clang's fuzzer
# runtime is not installed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
targets=(fuzz_read fuzz_dump fuzz_round_trip fuzz_json)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz: clang's libFuzzer runtime is not available; fuzzing skipped"
  exit 0
fi

cmake --preset fuzz -B "$build" >/dev/null || { echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" --target "${targets[@]}" >/dev/null || { echo "fuzz: build failed"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root"/fuzz/seeds/* "$corpus"/
  log="$build/$target.log"
  "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
    "$corpus" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" -ne 0 ]; then
    echo "fuzz: $target FAILED after ${runs:-?} executions (exit $rc); log $log"
    grep -E "ERROR|check_|SUMMARY|Test unit written" "$log" | head -20
    status=1
  else
    echo "fuzz: $target ran ${runs:-?} executions in ${seconds}s, no finding"
  fi
done
exit $status
