#!/usr/bin/env python3
"""Runs the sampling benchmark and prints the sampler's median time beside the floor's.

Usage: bench/sampling_ratio.py BUILD/bench/sampling_bench [extra benchmark flags]
"""
import json
import subprocess
import sys

TARGET = 1.25


def main() -> int:
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    cmd = [sys.argv[1], "--benchmark_format=json", "--benchmark_repetitions=9",
           "--benchmark_report_aggregates_only=true", *sys.argv[2:]]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"]  # nanoseconds
    worst = 0.0
    for name, sampler in sorted(medians.items()):
        if not name.startswith("BM_SampleBoxes/"):
            continue
        extent = name.split("/")[1]
        floor = medians.get(f"BM_PlainSumFloor/{extent}")
        if floor is None:
            continue
        ratio = sampler / floor
        worst = max(worst, ratio)
        print(f"extent {extent:>2}: SampleBoxes {sampler / 1000:7.2f} us, "
              f"plain sum {floor / 1000:7.2f} us, ratio {ratio:.2f} (target <= {TARGET})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
