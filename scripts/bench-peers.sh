#!/usr/bin/env bash
# Builds the peers benchmark (release, preset native-release-peers), runs it
# on one pinned core in random interleaved order with repetitions, keeps the
# JSON and prints the medians of zm (zm::message, zm_view, zm_builder) over
# each other library's, case by case, with the medians and allocations.
#
#   scripts/bench-peers.sh [--core N] [--repetitions N] [--filter REGEX] [--out FILE] [--optimize FLAG]
#
# --core: the core to pin to (default: the last one); --repetitions: runs of
# every benchmark (default 10); --filter: only the benchmarks whose name
# matches; --out: where the JSON goes (default
# build/native-release-peers/peers.json); --optimize: the optimisation flag of
# the whole build, zm and the benchmark alike (default -O3, the release
# build's; -O2 shows the code as a build at -O2 runs it, where GCC does not
# vectorise element loops). The table needs only python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The build runs in the source folder; --out FILE is taken from the caller's.
caller=$PWD
cd "$root"

core=$(( $(nproc) - 1 ))
repetitions=10
filter=.
out=$root/build/native-release-peers/peers.json
optimize=-O3
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --out) case $2 in /*) out=$2 ;; *) out=$caller/$2 ;; esac; shift 2 ;;
    --optimize) optimize=$2; shift 2 ;;
    *) echo "usage: $0 [--core N] [--repetitions N] [--filter REGEX] [--out FILE] [--optimize FLAG]" >&2
       exit 2 ;;
  esac
done

"$root/scripts/deps.sh" peers
# The flags are given every time, so that a run without --optimize goes back
# to the release build's own.
cmake --preset native-release-peers -DCMAKE_CXX_FLAGS_RELEASE="$optimize -DNDEBUG" >/dev/null
cmake --build --preset native-release-peers --target peers_bench -j "${ARLAN_JOBS:-4}"

echo "peers_bench: $optimize, core $core, $repetitions repetitions, load average $(cut -d' ' -f1-3 /proc/loadavg)"
taskset -c "$core" "$root/build/native-release-peers/bin/peers_bench" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true \
  --benchmark_filter="$filter" \
  --benchmark_out="$out" --benchmark_out_format=json

python3 "$root/scripts/peers_table.py" "$out"
