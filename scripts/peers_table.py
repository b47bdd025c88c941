#!/usr/bin/env python3
"""Prints the peers benchmark's ratios from its JSON output.

Benchmarks are named "<case>/<library>". For every case the table gives
zm's median CPU time over each other library's median (below 1: zm is
faster), then the medians themselves with zm's coefficient of variation,
then the allocations per iteration (counter "allocs").
"""
import json
import sys

PEERS = ["protobuf", "msgpack", "unordered_map", "absl", "memcpy", "blocks"]
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # Cases in the program's order of registration (the runs themselves come
    # in random order).
    median, cv, allocs, first = {}, {}, {}, {}
    for r in runs:
        if r.get("run_type") != "aggregate":
            continue
        case, _, library = r["run_name"].rpartition("/")
        first[case] = min(first.get(case, r["family_index"]), r["family_index"])
        if r["aggregate_name"] == "median":
            median[case, library] = r["cpu_time"] * SCALE[r["time_unit"]]
            if "allocs" in r:
                allocs[case, library] = r["allocs"]
        elif r["aggregate_name"] == "cv":
            cv[case, library] = r["cpu_time"]
    order = sorted(first, key=first.get)
    peers = [p for p in PEERS if any((c, p) in median for c in order)]

    print("zm median / peer median (CPU time; below 1 means zm is faster)")
    print()
    print("| case | " + " | ".join("zm / " + p for p in peers) + " |")
    print("|---|" + "---:|" * len(peers))
    for case in order:
        zm = median.get((case, "zm"))
        cells = []
        for p in peers:
            other = median.get((case, p))
            cells.append("%.2f" % (zm / other) if zm and other else "")
        print("| %s | %s |" % (case, " | ".join(cells)))
    print()
    print("Medians in ns (zm's coefficient of variation in brackets)")
    print()
    print("| case | zm | " + " | ".join(peers) + " |")
    print("|---|---:|" + "---:|" * len(peers))
    for case in order:
        zm = median.get((case, "zm"))
        zm_text = "%.1f (%.1f%%)" % (zm, 100 * cv.get((case, "zm"), 0)) if zm else ""
        cells = ["%.1f" % median[case, p] if (case, p) in median else "" for p in peers]
        print("| %s | %s | %s |" % (case, zm_text, " | ".join(cells)))
    if allocs:
        print()
        print("Allocations per iteration")
        print()
        print("| case | zm | " + " | ".join(peers) + " |")
        print("|---|---:|" + "---:|" * len(peers))
        for case in order:
            cells = ["%g" % round(allocs[case, p], 1) if (case, p) in allocs else ""
                     for p in ["zm"] + peers]
            print("| %s | %s |" % (case, " | ".join(cells)))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: peers_table.py BENCHMARK_JSON")
    main(sys.argv[1])
