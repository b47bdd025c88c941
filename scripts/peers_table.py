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

    table("zm median / peer median (CPU time; below 1 means zm is faster)",
          ["zm / " + p for p in peers], order,
          lambda case: ["%.2f" % (median[case, "zm"] / median[case, p])
                        if median.get((case, "zm")) and median.get((case, p)) else ""
                        for p in peers])
    print()
    table("Medians in ns (zm's coefficient of variation in brackets)",
          ["zm"] + peers, order,
          lambda case: ["%.1f (%.1f%%)" % (median[case, "zm"], 100 * cv.get((case, "zm"), 0))
                        if median.get((case, "zm")) else ""]
          + ["%.1f" % median[case, p] if (case, p) in median else "" for p in peers])
    if allocs:
        print()
        table("Allocations per iteration", ["zm"] + peers, order,
              lambda case: ["%g" % round(allocs[case, p], 1) if (case, p) in allocs else ""
                            for p in ["zm"] + peers])


def table(title, columns, cases, cells_of):
    """Prints a Markdown table: a row a case, its cells from cells_of(case)
    under the given columns, all right-aligned but the case's name."""
    print(title)
    print()
    print("| case | " + " | ".join(columns) + " |")
    print("|---|" + "---:|" * len(columns))
    for case in cases:
        print("| %s | %s |" % (case, " | ".join(cells_of(case))))

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: peers_table.py BENCHMARK_JSON")
    main(sys.argv[1])
