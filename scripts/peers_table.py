#!/usr/bin/env python3
"""Prints the peers benchmark's ratios from its JSON output.

Benchmarks are named "<case>/<library>". zm appears as three libraries:
"zm" (zm::message), "zm_view" (parse cases: the fields read in place
through flat_view) and "zm_builder" (build cases: the records written from
the input through flat_builder). For every case the tables give each zm
library's median CPU time over each other library's median (below 1: zm is
faster), zm_view and zm_builder over zm::message too, then the medians
themselves with each zm library's coefficient of variation, then the
allocations per iteration (counter "allocs").
"""
import json
import sys

ZM = ["zm", "zm_view", "zm_builder"]
PEERS = ["protobuf", "msgpack", "flatbuffers", "unordered_map", "absl", "memcpy", "blocks"]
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

    def present(libraries, cases):
        return [p for p in libraries if any((c, p) in median for c in cases)]

    def ratio(case, mine, theirs):
        if median.get((case, mine)) and median.get((case, theirs)):
            return "%.2f" % (median[case, mine] / median[case, theirs])
        return ""

    peers = present(PEERS, order)
    table("zm::message median / peer median (CPU time; below 1 means zm is faster)",
          "case", ["zm / " + p for p in peers], order,
          lambda case: [ratio(case, "zm", p) for p in peers])

    # zm_view and zm_builder, a row each case they run in, against
    # zm::message and every peer of that case.
    rows = [(case, lib) for case in order for lib in ZM[1:] if (case, lib) in median]
    if rows:
        others = ["zm"] + present(PEERS, [case for case, _ in rows])
        print()
        table("zm_view and zm_builder median / other median (CPU time; below 1 means "
              "zm_view or zm_builder is faster)",
              "case (library)", ["/ " + ("zm::message" if p == "zm" else p) for p in others], rows,
              lambda row: [ratio(row[0], row[1], p) for p in others],
              lambda row: "%s (%s)" % row)

    mine = present(ZM, order)
    print()
    table("Medians in ns (each zm library's coefficient of variation in brackets)",
          "case", mine + peers, order,
          lambda case: ["%.1f (%.1f%%)" % (median[case, z], 100 * cv.get((case, z), 0))
                        if median.get((case, z)) else "" for z in mine]
          + ["%.1f" % median[case, p] if (case, p) in median else "" for p in peers])
    if allocs:
        print()
        table("Allocations per iteration", "case", mine + peers, order,
              lambda case: ["%g" % round(allocs[case, p], 1) if (case, p) in allocs else ""
                            for p in mine + peers])


def table(title, heading, columns, rows, cells_of, name_of=lambda row: row):
    """Prints a Markdown table: a line a row, its name from name_of(row) and
    its cells from cells_of(row) under the given columns, all right-aligned
    but the name."""
    print(title)
    print()
    print("| %s | %s |" % (heading, " | ".join(columns)))
    print("|---|" + "---:|" * len(columns))
    for row in rows:
        print("| %s | %s |" % (name_of(row), " | ".join(cells_of(row))))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: peers_table.py BENCHMARK_JSON")
    main(sys.argv[1])
