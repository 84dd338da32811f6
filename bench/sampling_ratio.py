#!/usr/bin/env python3
"""Checks the sampler against its floor, the plain sum of the same boxes' channels.

Usage: bench/sampling_ratio.py BUILD/bench/sampling_bench [--processes=N] [benchmark flags]

The verdict is on instructions: the benchmark's --calls mode under callgrind, the count
for 3000 calls less the count for 1000, over 2000, so start-up drops out. The same binary
gives the same count on every run, however busy the machine, so the check cannot flake.
Exits 1 when the sampler's count is above TARGET times the floor's at any extent, 2 when
nothing was measured.

Wall-clock ratios are reported beside it and not judged: the same binary on an idle
machine gives time ratios that differ from one process to the next by more than half, in
two clusters (code and buffer placement differ between processes), and within a process
the repetitions of one benchmark drift together; 1.03 to 1.39 were seen for one build. So
the benchmark runs in N processes (7), its repetitions interleaved at random, and the
report gives the median of the processes' ratios and their range.
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

TARGET = 1.25  # sampler instructions over the floor's
PROCESSES = 7
EXTENTS = (10, 20)  # the initial extent and the largest
CALLS = (1000, 3000)


def instructions(bench, case, extent, calls, work):
    """Callgrind's instruction count for one run of `calls` calls."""
    log = os.path.join(work, "log")
    subprocess.run(["valgrind", "--tool=callgrind", f"--log-file={log}",
                    f"--callgrind-out-file={os.path.join(work, 'out')}",
                    bench, f"--calls={calls}", case, str(extent)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(log) as f:
        found = re.search(r"I\s+refs:\s+([\d,]+)", f.read())
    if not found:
        raise ValueError("callgrind gave no instruction count")
    return int(found.group(1).replace(",", ""))


def per_call(bench, case, extent, work):
    low, high = (instructions(bench, case, extent, n, work) for n in CALLS)
    return (high - low) / (CALLS[1] - CALLS[0])


def judge_instructions(bench):
    """Prints the counts; returns the extents above the target."""
    work = tempfile.mkdtemp(prefix="sampling_ratio.")
    over = []
    try:
        for extent in EXTENTS:
            sampler = per_call(bench, "sampler", extent, work)
            floor = per_call(bench, "floor", extent, work)
            ratio = sampler / floor
            verdict = "ok" if ratio <= TARGET else "ABOVE TARGET"
            print(f"extent {extent:>2}: SampleBoxes {sampler:9.0f} instructions, plain sum "
                  f"{floor:9.0f}, ratio {ratio:.3f} (target <= {TARGET}) {verdict}")
            if ratio > TARGET:
                over.append(extent)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return over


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
    if shutil.which("valgrind") is None:
        print("sampling_ratio: valgrind is not installed (scripts/install-deps.sh)",
              file=sys.stderr)
        return 2
    try:
        print("instructions per call, under callgrind (judged):")
        over = judge_instructions(sys.argv[1])
        runs = [ratios_of_one_process(cmd) for _ in range(max(processes, 1))]
    except (OSError, subprocess.CalledProcessError, ValueError) as e:
        print(f"sampling_ratio: the benchmark did not run: {e}", file=sys.stderr)
        return 2
    extents = sorted(set.intersection(*(set(r) for r in runs)))
    if not extents:
        print("sampling_ratio: the benchmark reported no sampler beside its floor",
              file=sys.stderr)
        return 2
    print(f"wall-clock medians, {len(runs)} processes (reported, not judged):")
    for extent in extents:
        ratios = sorted(r[extent][0] / r[extent][1] for r in runs)
        sampler = statistics.median(r[extent][0] for r in runs)
        floor = statistics.median(r[extent][1] for r in runs)
        print(f"extent {extent:>2}: SampleBoxes {sampler / 1000:7.2f} us, "
              f"plain sum {floor / 1000:7.2f} us, ratio {statistics.median(ratios):.2f} "
              f"(median of the processes' ratios, {ratios[0]:.2f} to {ratios[-1]:.2f})")
    if over:
        print(f"sampling_ratio: the averaging takes above {TARGET}x its floor's instructions "
              "at extent " + ", ".join(str(e) for e in over), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
