#!/usr/bin/env python3
"""Where a tick of kemro goes, per tick, on the same Xvfb and painter as bench/peers.py.

Usage: bench/profile_tick.py callgrind|strace|allocs [--interval MS] [--ticks N]
                             [--build DIR] [--kemro PATH] [--top K]

The program starts as a user starts it; with --interval 1 (the default) its interval is
then typed into the interval editor. Once it runs, the chosen tool watches it over N
ticks (screen reads counted at the X server; 2000 by default, 200 at 100 ms):
  callgrind  instructions (valgrind --tool=callgrind, instrumented only over the ticks):
             the total per tick and the top K functions by their own instructions
  strace     system calls per tick, all threads (strace -c -f, attached for the ticks)
  allocs     heap allocations and bytes per tick (bench's liballoc_count.so preloaded)
Instruction counts are repeatable for the same binary and inputs; under callgrind the
program runs far slower, so at 1 ms its ticks merge as they do on a busy machine, and a
tick there is a tick that ran.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402


def ticks_of(bench, pid):
    _, get, shm_get, _, _ = bench.counter.snap(pid)
    return get + shm_get


def wait_ticks(bench, pid, count, timeout):
    """Waits until the server has seen `count` more screen reads from pid."""
    start = ticks_of(bench, pid)
    deadline = time.monotonic() + timeout
    while True:
        done = ticks_of(bench, pid) - start
        if done >= count:
            return done
        if time.monotonic() > deadline:
            raise peers.Failure(f"only {done} of {count} ticks within {timeout} s")
        time.sleep(0.05)


def start(bench, args, cmd, env_extra=None):
    saved = dict(bench.env)
    bench.env.update(env_extra or {})
    proc = bench.spawn(cmd, os.path.join(bench.work, "program.log"))
    bench.env = saved  # xdotool and the rest run without the program's extras
    mapped = bench.counter.first_map(proc.pid, 300)  # valgrind keeps the program's pid
    if mapped is None:
        raise peers.Failure("no window mapped\n" + peers.tail(os.path.join(bench.work,
                                                                           "program.log")))
    if args.interval != 100:
        bench.set_kemro_interval(mapped[1], str(args.interval))  # moves the window too
    else:
        bench.move_kemro(mapped[1])  # off its own copy, as in peers.py
    return proc


def run_callgrind(bench, args):
    out = os.path.join(bench.work, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", "--instr-atstart=no", f"--callgrind-out-file={out}",
           args.kemro]
    proc = start(bench, args, cmd)
    pid = proc.pid  # valgrind runs the program in its own process
    bench.counter.record(True)
    wait_ticks(bench, pid, 20, 300)  # settled
    subprocess.run(["callgrind_control", "-i", "on", str(pid)], check=True,
                   stdout=subprocess.DEVNULL)
    ticks = wait_ticks(bench, pid, args.ticks, 1200)
    subprocess.run(["callgrind_control", "-i", "off", str(pid)], check=True,
                   stdout=subprocess.DEVNULL)
    bench.counter.record(False)
    proc.send_signal(signal.SIGTERM)
    proc.wait(120)
    files = [f for f in os.listdir(bench.work) if f.startswith("callgrind.out")]
    if not files:
        raise peers.Failure("callgrind wrote no profile")
    path = os.path.join(bench.work, sorted(files)[0])
    if args.out:
        shutil.copyfile(path, args.out)
    report = subprocess.run(["callgrind_annotate", "--threshold=100", path],
                            capture_output=True, text=True, check=True).stdout
    total = None
    rows = []
    for line in report.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(\S.*)", line)
        if not m:
            continue
        ir = int(m.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in m.group(3):
            total = ir
        else:
            rows.append((ir, float(m.group(2)), m.group(3)))
    if total is None:
        raise peers.Failure("callgrind_annotate gave no total")
    print(f"callgrind, interval {args.interval} ms, {ticks} ticks: "
          f"{total / ticks:,.0f} instructions a tick (all threads)")
    print(f"top {args.top} by own instructions (per tick, share of all):")
    for ir, share, name in rows[:args.top]:
        print(f"  {ir / ticks:>10,.0f}  {share:5.1f} %  {shorten(name)}")
    return total / ticks


def shorten(name):
    # The object file only where the function has no name (a library without symbols).
    m = re.match(r"(.*?)\s*\[([^\]]*)\]$", name)
    if m:
        name = m.group(1)
        if name.startswith("???"):
            name += " in " + os.path.basename(m.group(2))
    return name if len(name) <= 110 else name[:107] + "..."


def run_strace(bench, args):
    proc = start(bench, args, [args.kemro])
    bench.counter.record(True)
    wait_ticks(bench, proc.pid, 20, 60)
    out = os.path.join(bench.work, "strace.out")
    tids = os.listdir(f"/proc/{proc.pid}/task")
    before = ticks_of(bench, proc.pid)
    tracer = subprocess.Popen(["strace", "-c", "-f", "-o", out,
                               *[a for t in tids for a in ("-p", t)]],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_ticks(bench, proc.pid, args.ticks, 600)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(30)
    ticks = ticks_of(bench, proc.pid) - before
    bench.counter.record(False)
    bench.stop(proc)
    print(f"strace -c -f, interval {args.interval} ms, {ticks} ticks "
          f"(threads {', '.join(tids)}):")
    calls_total = 0
    rows = []
    with open(out) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
                calls = int(parts[3])
                rows.append((calls, parts[-1]))
                calls_total += calls
    print(f"  {calls_total / ticks:8.2f}  system calls a tick, of which:")
    for calls, name in sorted(rows, reverse=True):
        if calls / ticks >= 0.01:
            print(f"  {calls / ticks:8.2f}  {name}")


def run_allocs(bench, args):
    shim = bench.tool("liballoc_count.so")
    counts = os.path.join(bench.work, "allocs")
    proc = start(bench, args, [args.kemro],
                 {"LD_PRELOAD": shim, "KEMRO_ALLOC_COUNTS": counts})
    bench.counter.record(True)
    wait_ticks(bench, proc.pid, 20, 60)

    def totals():
        with open(counts, "rb") as f:
            data = f.read(16)
        return int.from_bytes(data[:8], "little"), int.from_bytes(data[8:], "little")

    calls0, bytes0 = totals()
    ticks = wait_ticks(bench, proc.pid, args.ticks, 600)
    calls1, bytes1 = totals()
    bench.counter.record(False)
    bench.stop(proc)
    print(f"allocations, interval {args.interval} ms, {ticks} ticks: "
          f"{(calls1 - calls0) / ticks:.1f} a tick, {(bytes1 - bytes0) / ticks / 1024:.1f} KiB "
          "a tick (malloc, calloc, realloc, aligned; all threads)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tool", choices=("callgrind", "strace", "allocs"))
    parser.add_argument("--interval", type=int, default=1)
    parser.add_argument("--ticks", type=int)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--build", default=os.path.join(peers.ROOT, "build", "default"))
    parser.add_argument("--kemro")
    parser.add_argument("--out", help="callgrind: keep the profile in this file")
    args = parser.parse_args()
    args.kemro = args.kemro or os.path.join(args.build, "app", "kemro")
    args.ticks = args.ticks or (200 if args.interval >= 100 else 2000)
    args.short = True
    args.paint_hz = 10
    bench = peers.Bench(args)
    try:
        bench.start_server()
        {"callgrind": run_callgrind, "strace": run_strace, "allocs": run_allocs}[args.tool](
            bench, args)
    except (peers.Failure, subprocess.CalledProcessError, OSError) as e:
        print(f"profile_tick: {e}", file=sys.stderr)
        return 1
    finally:
        bench.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
