#!/usr/bin/env python3
"""Checks a whole tick of the program on X11 against its target, by instructions.

Usage: bench/tick_ratio.py [--build DIR] [--kemro PATH] [--ticks N]

The program runs as bench/profile_tick.py callgrind runs it at its 100 ms start-up
interval, on an Xvfb of its own whose copied part is repainted every tick, so that every
tick copies, compares, averages and shows everything (the presenter's path at depth 24):
callgrind counts the instructions of all its threads over N ticks (100, counted at the X
server) once it has settled. The count per tick repeats to a few instructions in ten
thousand for one binary, however busy the machine, so the verdict cannot flake; it takes
about 15 s.

Exits 1 when the count per tick is above TARGET, 2 when nothing was measured.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402
import profile_tick  # noqa: E402

# Before the copy went straight into the window's own memory, a tick took 372,198
# instructions; the target is 0.6 of that.
BEFORE = 372_198
TARGET = round(0.6 * BEFORE)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(peers.ROOT, "build", "default"))
    parser.add_argument("--kemro")
    parser.add_argument("--ticks", type=int, default=100)
    args = parser.parse_args()
    args.kemro = args.kemro or os.path.join(args.build, "app", "kemro")
    args.interval = 100
    args.top = 5
    args.out = None
    args.short = True
    args.paint_hz = 10
    if shutil.which("valgrind") is None:
        print("tick_ratio: valgrind is not installed (scripts/install-deps.sh)", file=sys.stderr)
        return 2
    bench = peers.Bench(args)
    try:
        bench.start_server()
        per_tick = profile_tick.run_callgrind(bench, args)
    except (peers.Failure, subprocess.CalledProcessError, OSError) as e:
        print(f"tick_ratio: the program did not run: {e}", file=sys.stderr)
        return 2
    finally:
        bench.close()
    verdict = "ok" if per_tick <= TARGET else "ABOVE TARGET"
    print(f"a tick at 100 ms: {per_tick:,.0f} instructions, {per_tick / BEFORE:.3f} of the "
          f"{BEFORE:,} before (target <= {TARGET:,}) {verdict}")
    if per_tick > TARGET:
        print(f"tick_ratio: a tick takes above {TARGET:,} instructions", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
