#!/usr/bin/env bash
# Builds the peers benchmark (release, preset native-release-peers), runs it
# on one pinned core in random interleaved order with repetitions, keeps the
# JSON and prints zm's median over each peer's median, case by case.
#
#   scripts/bench-peers.sh [--core N] [--repetitions N] [--filter REGEX] [--out FILE]
#
# --core: the core to pin to (default: the last one); --repetitions: runs of
# every benchmark (default 10); --filter: only the benchmarks whose name
# matches; --out: where the JSON goes (default
# build/native-release-peers/peers.json). The table needs only python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

core=$(( $(nproc) - 1 ))
repetitions=10
filter=.
out=$root/build/native-release-peers/peers.json
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--core N] [--repetitions N] [--filter REGEX] [--out FILE]" >&2; exit 2 ;;
  esac
done

"$root/scripts/deps.sh" peers
cmake --preset native-release-peers >/dev/null
cmake --build --preset native-release-peers --target peers_bench -j "${ARLAN_JOBS:-4}"

echo "peers_bench: core $core, $repetitions repetitions, load average $(cut -d' ' -f1-3 /proc/loadavg)"
taskset -c "$core" "$root/build/native-release-peers/bin/peers_bench" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true \
  --benchmark_filter="$filter" \
  --benchmark_out="$out" --benchmark_out_format=json

python3 "$root/scripts/peers_table.py" "$out"
