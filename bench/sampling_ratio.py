#!/usr/bin/env python3
"""Runs the sampling benchmark in several processes and checks the sampler against its floor.

Usage: bench/sampling_ratio.py BUILD/bench/sampling_bench [--processes=N] [benchmark flags]

Every process gives, for each extent, the ratio of the sampler's median time to the plain
sum's (the floor). One process's ratio is not to be trusted: the same binary on an idle
machine gives ratios that differ from one process to the next by more than half, in two
clusters (code and buffer placement differ between processes), and within a process the
repetitions of one benchmark run back to back drift together. So the benchmark runs in
N processes (7), its repetitions interleaved at random, and the verdict is the median of
the processes' ratios. Exits 1 when that is above the target at any extent, 2 when nothing
was measured.
"""
import json
import statistics
import subprocess
import sys

TARGET = 1.25
PROCESSES = 7


def ratios_of_one_process(cmd):
    """{extent: (sampler ns, floor ns)} from one run of the benchmark."""
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"]  # nanoseconds
    pairs = {}
    for name, sampler in medians.items():
        if not name.startswith("BM_SampleBoxes/"):
            continue
        extent = int(name.split("/")[1])
        floor = medians.get(f"BM_PlainSumFloor/{extent}")
        if floor:
            pairs[extent] = (sampler, floor)
    return pairs


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    processes = PROCESSES
    extra = []
    for arg in sys.argv[2:]:
        if arg.startswith("--processes="):
            processes = int(arg.split("=", 1)[1])
        else:
            extra.append(arg)
    cmd = [sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=9",
           "--benchmark_enable_random_interleaving=true",
           "--benchmark_report_aggregates_only=true", *extra]
    try:
        runs = [ratios_of_one_process(cmd) for _ in range(max(processes, 1))]
    except (OSError, subprocess.CalledProcessError, ValueError) as e:
        print(f"sampling_ratio: the benchmark did not run: {e}", file=sys.stderr)
        return 2
    extents = sorted(set.intersection(*(set(r) for r in runs)))
    if not extents:
        print("sampling_ratio: the benchmark reported no sampler beside its floor",
              file=sys.stderr)
        return 2
    over = []
    for extent in extents:
        ratios = sorted(r[extent][0] / r[extent][1] for r in runs)
        ratio = statistics.median(ratios)
        sampler = statistics.median(r[extent][0] for r in runs)
        floor = statistics.median(r[extent][1] for r in runs)
        verdict = "ok" if ratio <= TARGET else "ABOVE TARGET"
        print(f"extent {extent:>2}: SampleBoxes {sampler / 1000:7.2f} us, "
              f"plain sum {floor / 1000:7.2f} us, ratio {ratio:.2f} (median of "
              f"{len(runs)} processes, {ratios[0]:.2f} to {ratios[-1]:.2f}; "
              f"target <= {TARGET}) {verdict}")
        if ratio > TARGET:
            over.append(extent)
    if over:
        print(f"sampling_ratio: the averaging is above {TARGET}x its floor at extent "
              + ", ".join(str(e) for e in over), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
