#!/usr/bin/env bash
# Bounded fuzzing of the message reader, the dump, the round trip, the
# message API, the string and vector operations, and the flat view and
# builder against the message.
#
#   scripts/fuzz.sh [--long] [--update-corpus] [TOTAL_SECONDS]
#
# TOTAL_SECONDS is the fuzzing time of all targets together: by default
# $FUZZ_SECONDS, or 100 (the short run of the test command, 20 seconds a
# target); --long makes the default 1800 (half an hour, for runs by hand).
#
# Builds the fuzz preset (clang, AddressSanitizer and UBSan, libFuzzer) in
# $FUZZ_BUILD_DIR (default build/fuzz) and runs the targets one after another,
# each with -fork=$FUZZ_JOBS workers (default: every core) for its share of
# the total time, on a working copy of its in-tree corpus fuzz/corpus/<target>
# and the seeds in fuzz/seeds. Prints each target's executions and coverage
# (cov: edges, ft: features). With --update-corpus the working corpus is
# minimised with -merge=1 back into fuzz/corpus/<target>.
#
# Exits non-zero when a target finds an input that fails (the input is left
# in the build directory's artifacts/ folder: copy it into fuzz/findings/ so
# the replay test keeps running it), and 0 with a note when clang's fuzzer
# runtime is not installed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
update_corpus=0
total=${FUZZ_SECONDS:-100}
given=
while [ $# -gt 0 ]; do
  case $1 in
    --long) total=1800; shift ;;
    --update-corpus) update_corpus=1; shift ;;
    -*) echo "usage: scripts/fuzz.sh [--long] [--update-corpus] [TOTAL_SECONDS]" >&2; exit 2 ;;
    *) given=$1; shift ;;
  esac
done
# TOTAL_SECONDS wherever it stands; --long changes only the default.
[ -z "$given" ] || total=$given
case $total in ''|*[!0-9]*) echo "fuzz: TOTAL_SECONDS must be a number of seconds" >&2; exit 2 ;; esac
jobs=${FUZZ_JOBS:-$(nproc)}
build=$(realpath -m "${FUZZ_BUILD_DIR:-$root/build/fuzz}")
targets=(fuzz_read fuzz_dump fuzz_round_trip fuzz_ops fuzz_containers fuzz_json fuzz_view fuzz_builder)

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  > "$probe/probe.cpp"
if ! command -v clang++ >/dev/null 2>&1 ||
   ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz: clang's libFuzzer runtime is not available; fuzzing skipped"
  exit 0
fi

# The presets are read from the source folder.
(cd "$root" && cmake --preset fuzz -B "$build" >/dev/null) || { echo "fuzz: configure failed"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null || { echo "fuzz: build failed"; exit 1; }

seconds=$(( total / ${#targets[@]} ))
[ "$seconds" -ge 1 ] || seconds=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$root"/fuzz/seeds/* "$corpus"/
  if [ -d "$root/fuzz/corpus/$target" ]; then cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null; fi
  log="$build/$target.log"
  # Fork mode by itself passes over a worker's timeout or out-of-memory
  # (the worker writes the input to artifacts/, and the run goes on and can
  # end with status 0); both are findings here, as a crash is. An input
  # written during the run is one too, whatever the status: fork mode drops
  # a corpus input that fails from its starting corpus without a word in the
  # log, writing it to artifacts/ under its hash, so the same input found by
  # an earlier target or an earlier run is written again under the name it
  # already has. The files written since the run started are therefore
  # looked for by time, beside the names that are new.
  # libFuzzer starts its workers through the shell with their paths
  # unquoted, so the paths are given relative to the build folder, where no
  # blank in the checkout's path can split them.
  before=$(LC_ALL=C ls -A "$artifacts")
  stamp="$build/$target.started"
  touch "$stamp"
  (cd "$build" && "./bin/$target" -fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=artifacts/ "corpus/$target") >"$log" 2>&1
  rc=$?
  found=$( (LC_ALL=C comm -13 <(printf '%s\n' "$before") <(LC_ALL=C ls -A "$artifacts")
            find "$artifacts" -maxdepth 1 -type f -newer "$stamp" -printf '%f\n') |
          sed '/^$/d' | LC_ALL=C sort -u)
  # Fork mode reports "#<runs>: cov: <edges> ft: <features> corp: ..." lines.
  last=$(grep -E '^#[0-9]+: cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  cov=$(sed -E 's/.* cov: ([0-9]+) .*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+) .*/\1/' <<<"$last")
  if [ "$rc" -ne 0 ] || [ -n "$found" ] || grep -q "Test unit written" "$log"; then
    echo "fuzz: $target FAILED after ${runs:-?} executions (exit $rc); log $log"
    grep -E "==ERROR|^check_|^SUMMARY|Test unit written" "$log" | head -20
    [ -z "$found" ] || while IFS= read -r input; do echo "  input: $artifacts$input"; done <<<"$found"
    status=1
  else
    echo "fuzz: $target ran ${runs:-?} executions in ${seconds}s on $jobs workers, cov ${cov:-?} ft ${ft:-?}, no finding"
  fi
  if [ "$update_corpus" -eq 1 ]; then
    merged="$build/merged/$target"
    rm -rf "$merged"
    mkdir -p "$merged"
    if (cd "$build" && "./bin/$target" -merge=1 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
          "merged/$target" "corpus/$target") >"$build/$target.merge.log" 2>&1; then
      rm -rf "$root/fuzz/corpus/$target"
      mkdir -p "$root/fuzz/corpus/$target"
      cp "$merged"/* "$root/fuzz/corpus/$target"/ 2>/dev/null
      echo "fuzz: $target corpus minimised to $(ls "$root/fuzz/corpus/$target" | wc -l) inputs"
    else
      echo "fuzz: $target corpus merge failed; log $build/$target.merge.log"
      status=1
    fi
  fi
done
exit $status
