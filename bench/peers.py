#!/usr/bin/env python3
"""What a tick of kemro costs, measured beside its peers on one X server.

Usage: bench/peers.sh [--short] [--rounds N] [--seconds T] [--paint-hz HZ]
                     [--build DIR] [--kemro PATH]

Starts an Xvfb of its own (1920 x 1080 x 24) with a painter that repaints the top-left
720 x 540 of the root ten times a second (every box kemro reads, whatever its extents), and the X server's own count of image requests
(x_request_counter, through RECORD). Then, in N rounds (3) of T seconds (30) each, one at
a time and in turns, it runs:
  kemro 100 ms   the built program as it starts, its window then moved to +1000+600 as
                 a user would move it: where it starts (195, 109) it covers the right
                 column of its own copy, and two of its boxes would read the window
                 itself, which changes only when they do
  kemro 1 ms     the same, its interval set to 1 through the interval editor with xdotool
  xzoom 100 ms   xzoom -mag 1 -source 320x240+0+0, its delay set to 100 ms with its d key
  xzoom 0 ms     the same with its delay at 0: its busy loop
  Qt grab 100/1  (not with --short) bench's qt_probe --grab: QScreen::grabWindow of the
                 same 320 x 240 and a paint of it, every 100 ms or 1 ms
  bare Qt        qt_probe: an empty QWidget, for exec to first map and memory only
and prints one table of medians over the rounds, each figure with its ratio to xzoom's
(the 100 ms columns to xzoom at 100 ms, the 1 ms columns to xzoom's busy loop), median of
the rounds' ratios. Without xzoom installed (Debian 13 has none) its runs and the ratios
to it are left out, and it says so in one line.

A tick is one screen read (GetImage or ShmGetImage) counted at the X server over all of
the program's connections; puts are PutImage and ShmPutImage. Recording costs the server
(and, through it, the client) a little, so each stretch is cut into ten slices that take
turns: in five the requests are counted, in the other five the CPU is measured, with the
ticks of those slices taken at the counted slices' rate. A counted slice runs from just
before one screen read of the program to just before another, so it holds whole ticks:
kemro's puts reach the server tens of milliseconds after its read, and a slice cut
anywhere else would miss the puts of its last tick. The per-round lines also give
the CPU per tick of the counted slices, to show what the recording costs. CPU is each
process's CPU clock (what /proc/PID/stat's utime + stime are rounded from, in
nanoseconds, all threads); the X server's is taken over the same slices, less what the
server spends on the painter alone (measured in every round). Memory is
/proc/PID/smaps_rollup at the end of the stretch: Private_Clean counts library and font
pages that no other process maps at that moment, so it depends on what else runs on the
machine; Private_Dirty does not. Before the first run the bench flushes the page cache (sync): a
program file written moments ago by the build sits in dirty pages, which smaps counts as
the mapping process's Private_Dirty. Exec to first map runs from just before the exec to the X server's MapNotify of
the program's first top-level window.

--short is 1 round of 5 s without the Qt grab probe, for CI. The exit status is 0 when
everything ran and was measured (the figures are reported, not judged), 1 when something
did not run.
"""
import argparse
import os
import queue
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SOURCE = "320x240+0+0"  # what every peer reads: kemro's copy as it starts
PAINTED = "720x540+0+0"  # all of it, and more, changing on every 100 ms tick
KEMRO_AT = ("1000", "600")  # where kemro's window is moved to, off its own copy


class Failure(Exception):
    pass


def cpu_ns(pid):
    """The process's CPU time, all its threads, the dead ones too."""
    try:
        return time.clock_gettime_ns((~pid << 3) | 2)  # CPUCLOCK_SCHED of the process
    except OSError:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1_000_000_000 // os.sysconf("SC_CLK_TCK")


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                values[parts[0][:-1]] = int(parts[1])
    dirty = values.get("Private_Dirty", 0)
    return {"rss": values["Rss"], "private": values.get("Private_Clean", 0) + dirty,
            "dirty": dirty}


class Counter:
    """x_request_counter, driven through its standard input and output."""

    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.maps = []
        self.cond = threading.Condition()
        self.snaps = queue.Queue()
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise Failure("x_request_counter did not start")

    def _read(self):
        for line in self.proc.stdout:
            word = line.split()
            if not word:
                continue
            if word[0] == "ready":
                self.ready.set()
            elif word[0] == "map":
                with self.cond:
                    self.maps.append((int(word[1]), int(word[2]), int(word[3])))
                    self.cond.notify_all()
            elif word[0] == "snap":
                self.snaps.put([int(w) for w in word[1:]])
            elif word[0] in ("on", "off"):
                self.snaps.put(word[0])
        self.snaps.put(None)

    def first_map(self, pid, timeout):
        """(ns, window) of the first top-level map by a window of process pid."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for ns, window, owner in self.maps:
                    if owner == pid:
                        return ns, window
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def snap(self, pid, before_read=False):
        """(ns, get, shm_get, put, shm_put): what the server has seen from process pid so
        far, or as it stood just before pid's next screen read."""
        self.proc.stdin.write(f"{'snapnext' if before_read else 'snap'} {pid}\n")
        self.proc.stdin.flush()
        try:
            reply = self.snaps.get(timeout=10)
        except queue.Empty:
            reply = None
        if reply is None or reply[1] != pid:
            raise Failure("x_request_counter did not answer")
        return [reply[0]] + reply[2:]

    def record(self, on):
        """Starts or stops the recording; the counts so far stay."""
        word = "on" if on else "off"
        self.proc.stdin.write(word + "\n")
        self.proc.stdin.flush()
        try:
            reply = self.snaps.get(timeout=10)
        except queue.Empty:
            reply = None
        if reply != word:
            raise Failure("x_request_counter did not answer")

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.close()
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="peers.")
        self.env = dict(os.environ)
        self.env.setdefault("XDG_RUNTIME_DIR", self.work)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.procs = []

    # ---- the X server and its helpers ---------------------------------------------------
    def start_server(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(self.xvfb)
        os.close(write_fd)
        display = b""
        deadline = time.monotonic() + 15
        while not display.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            display += chunk
        os.close(read_fd)
        if not display.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display.decode().strip()
        self.painter = self.spawn([self.tool("root_painter"), PAINTED, str(self.args.paint_hz)])
        self.counter = Counter(self.tool("x_request_counter"), self.env)
        self.counter.record(False)  # on only while counting: it costs the server

    def tool(self, name):
        path = os.path.join(self.args.build, "bench", name)
        if not os.access(path, os.X_OK):
            raise Failure(f"{path} is not built (cmake --build --preset default)")
        return path

    def spawn(self, cmd, log=None):
        out = open(log, "w") if log else subprocess.DEVNULL
        proc = subprocess.Popen(cmd, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if proc in self.procs:
            self.procs.remove(proc)

    def close(self):
        if hasattr(self, "counter"):
            self.counter.close()
        for proc in reversed(list(self.procs)):
            self.stop(proc)
        shutil.rmtree(self.work, ignore_errors=True)

    def xdotool(self, *words):
        subprocess.run(["xdotool", *words], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    # ---- the peers ------------------------------------------------------------------------
    def move_kemro(self, window):
        self.xdotool("windowmove", "--sync", str(window), *KEMRO_AT)

    def set_kemro_interval(self, window, text="1"):
        # As a user would: focus the window; from its initial focus ten Tabs reach the
        # interval editor; select its text, type the interval, and Tab away.
        self.move_kemro(window)
        self.xdotool("windowfocus", "--sync", str(window))
        self.xdotool("key", "--delay", "30", *["Tab"] * 10, "ctrl+a")
        self.xdotool("type", "--delay", "60", text)
        self.xdotool("key", "Tab")

    def set_xzoom_delay(self, presses):
        # xzoom's d key steps its delay 200 -> 100 -> 50 -> 10 -> 0 ms.
        def setup(window):
            self.xdotool("windowfocus", "--sync", str(window))
            self.xdotool("key", "--delay", "50", *["d"] * presses)
        return setup

    def peers(self):
        kemro = self.args.kemro
        xzoom = ["xzoom", "-mag", "1", "-source", SOURCE, "-geometry", "+1000+600"]
        probe = self.tool("qt_probe")
        runs = [
            # name, command, set-up after the map, the xzoom it is compared with, ticks
            ("kemro 100 ms", [kemro], self.move_kemro, "xzoom 100 ms", (5, 11)),
            ("kemro 1 ms", [kemro], self.set_kemro_interval, "xzoom 0 ms", (50, None)),
            ("xzoom 100 ms", xzoom, self.set_xzoom_delay(1), "xzoom 100 ms", (5, 11)),
            ("xzoom 0 ms", xzoom, self.set_xzoom_delay(4), "xzoom 0 ms", (50, None)),
        ]
        if not self.args.short:
            runs += [
                ("Qt grab 100 ms", [probe, "--grab", "100"], None, "xzoom 100 ms", (5, 11)),
                ("Qt grab 1 ms", [probe, "--grab", "1"], None, "xzoom 0 ms", (50, None)),
            ]
        runs.append(("bare Qt", [probe], None, "xzoom 100 ms", None))
        if not self.args.xzoom:  # no xzoom runs, and nothing to take ratios to
            runs = [(name, cmd, setup, None, ticks) for name, cmd, setup, _, ticks in runs
                    if not name.startswith("xzoom")]
        return runs

    # ---- one stretch --------------------------------------------------------------------
    def baseline(self, seconds):
        """The X server's CPU per second with only the painter drawing."""
        x0, t0 = cpu_ns(self.xvfb.pid), time.monotonic_ns()
        time.sleep(seconds)
        return (cpu_ns(self.xvfb.pid) - x0) / (time.monotonic_ns() - t0)

    def measure(self, name, cmd, setup, ticks_per_s, server_rate):
        log = os.path.join(self.work, name.replace(" ", "_") + ".log")
        t_exec = time.monotonic_ns()
        proc = self.spawn(cmd, log)
        try:
            mapped = self.counter.first_map(proc.pid, 20)
            if mapped is None:
                raise Failure(f"{name}: no window mapped within 20 s\n" + tail(log))
            result = {"map_ms": (mapped[0] - t_exec) / 1e6}
            if setup:
                setup(mapped[1])
            time.sleep(self.args.warmup)
            if ticks_per_s is None:  # the bare window: memory only
                result.update(memory_kib(proc.pid))
                return result
            on, off = self.slices(proc.pid)
            if proc.poll() is not None:
                raise Failure(f"{name}: exited during the run\n" + tail(log))
            result.update(memory_kib(proc.pid))
        finally:
            self.stop(proc)
        rate = on["reads"] / on["s"]
        low, high = ticks_per_s
        if rate < low or (high is not None and rate > high):
            raise Failure(f"{name}: {rate:.1f} screen reads a second, expected "
                          f"{low} to {high or 'any'}: its interval was not what was meant")
        # CPU from the slices without the recording, ticks from the slices with it.
        ticks = rate * off["s"]
        client = off["cpu"] / 1e6  # ms
        server = off["xcpu"] / 1e6 - server_rate * off["s"] * 1e3
        server_on = on["xcpu"] / 1e6 - server_rate * on["s"] * 1e3
        result.update({
            "client_tick": client / ticks, "server_tick": server / ticks,
            "ticks_s": rate, "puts_tick": on["puts"] / on["reads"],
            "client_pct": 100 * client / 1e3 / off["s"],
            "server_pct": 100 * server / 1e3 / off["s"],
            "client_tick_rec": on["cpu"] / 1e6 / on["reads"],
            "server_tick_rec": server_on / on["reads"],
            "plain_get": on["plain_get"], "plain_put": on["plain_put"],
        })
        return result

    def slices(self, pid):
        """Sums over the measured stretch, cut into slices with and without recording."""
        count = 10
        lengths = [random.uniform(0.75, 1.25) for _ in range(count)]
        lengths = [self.args.seconds * x / sum(lengths) for x in lengths]
        on = dict.fromkeys(("s", "cpu", "xcpu", "reads", "puts", "plain_get", "plain_put"), 0)
        off = dict(on)
        for i in range(count):
            recording = i % 2 == 0
            self.counter.record(recording)
            # Counted slices run from just before one screen read to just before another,
            # so that they hold whole ticks: a read and the puts that follow it (kemro's
            # come tens of milliseconds after its read).
            a = self.sample(pid, recording)
            time.sleep(lengths[i])
            b = self.sample(pid, recording)
            total = on if recording else off
            total["s"] += (b["t"] - a["t"]) / 1e9
            total["cpu"] += b["cpu"] - a["cpu"]
            total["xcpu"] += b["xcpu"] - a["xcpu"]
            total["reads"] += b["get"] + b["shm_get"] - a["get"] - a["shm_get"]
            total["puts"] += b["put"] + b["shm_put"] - a["put"] - a["shm_put"]
            total["plain_get"] += b["get"] - a["get"]
            total["plain_put"] += b["put"] - a["put"]
        self.counter.record(False)
        return on, off

    def sample(self, pid, before_read=False):
        ns, get, shm_get, put, shm_put = self.counter.snap(pid, before_read)
        return {"t": ns if before_read else time.monotonic_ns(), "cpu": cpu_ns(pid),
                "xcpu": cpu_ns(self.xvfb.pid),
                "get": get, "shm_get": shm_get, "put": put, "shm_put": shm_put}

    def run(self):
        os.sync()
        self.start_server()
        runs = self.peers()
        results = {name: [] for name, *_ in runs}
        baselines = []
        for r in range(self.args.rounds):
            baselines.append(self.baseline(min(self.args.seconds, 3)))
            shift = r % len(runs)  # each round starts with another peer
            for name, cmd, setup, _, ticks in runs[shift:] + runs[:shift]:
                print(f"round {r + 1}/{self.args.rounds}: {name}", file=sys.stderr, flush=True)
                results[name].append(self.measure(name, cmd, setup, ticks, baselines[-1]))
        return runs, results, baselines


def tail(path, lines=5):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


ROWS = [
    # key, label, format, scale
    ("client_tick", "client CPU per tick (ms)", "{:.3f}", 1),
    ("server_tick", "X server CPU per tick (ms)", "{:.3f}", 1),
    ("ticks_s", "ticks per second (screen reads at the server)", "{:.1f}", 1),
    ("puts_tick", "image puts per tick", "{:.2f}", 1),
    ("client_pct", "client CPU, % of a core", "{:.2f}", 1),
    ("server_pct", "X server CPU, % of a core", "{:.2f}", 1),
    ("rss", "steady RSS (MiB)", "{:.1f}", 1 / 1024),
    ("private", "private memory (MiB), Private_Clean + Private_Dirty", "{:.1f}", 1 / 1024),
    ("dirty", "of it dirty: private dirty memory (MiB)", "{:.2f}", 1 / 1024),
    ("map_ms", "exec to first map (ms)", "{:.1f}", 1),
]


def table(runs, results, baselines, args):
    names = [name for name, *_ in runs]
    pair = {name: against for name, _, _, against, _ in runs}
    out = []
    out.append(f"peers: Xvfb 1920x1080x24, root {PAINTED} repainted at {args.paint_hz} Hz, "
               f"every peer reads "
               f"{SOURCE}; {args.rounds} round(s) of {args.seconds:g} s, medians; "
               + ("(r×) is the median over the rounds of the figure's ratio to its xzoom's"
                  if args.xzoom else "no xzoom here, so no ratios to it"))
    out.append("")
    out.append("| | " + " | ".join(names) + " |")
    out.append("|---|" + "---|" * len(names))
    for key, label, fmt, scale in ROWS:
        cells = []
        for name in names:
            values = [r[key] * scale for r in results[name] if key in r]
            if not values:
                cells.append("—")
                continue
            cell = fmt.format(statistics.median(values))
            against = pair[name]
            if against is not None and against != name and key != "ticks_s":
                ratios = [a[key] / b[key] for a, b in zip(results[name], results[against])
                          if key in a and key in b and b[key] > 0]
                if ratios:
                    cell += f" ({statistics.median(ratios):.2f}×)"
            cells.append(cell)
        out.append(f"| {label} | " + " | ".join(cells) + " |")
    cells = []
    for name in names:
        ratios = [a["map_ms"] / b["map_ms"] for a, b in zip(results[name], results["bare Qt"])]
        cells.append(f"{statistics.median(ratios):.2f}×" if name != "bare Qt" else "1")
    out.append("| exec to first map ÷ bare Qt's, same round | " + " | ".join(cells) + " |")
    out.append("")
    base = statistics.median(baselines) * 100
    out.append(f"X server with the painter alone: {base:.3f} % of a core (taken off every "
               "server figure above).")
    plain = [f"{name}: {sum(r['plain_get'] for r in results[name])} GetImage + "
             f"{sum(r['plain_put'] for r in results[name])} PutImage of the plain kind"
             for name in names if results[name] and "plain_get" in results[name][0]]
    out.append("Requests without MIT-SHM over the stretches: " + "; ".join(plain) + ".")
    out.append("")
    out.append("Per round: client ms/tick, server ms/tick, the same two while recording, "
               "ticks/s, puts/tick, RSS, private, dirty MiB, map ms:")
    keys = [("client_tick", 1), ("server_tick", 1), ("client_tick_rec", 1),
            ("server_tick_rec", 1), ("ticks_s", 1), ("puts_tick", 1), ("rss", 1 / 1024),
            ("private", 1 / 1024), ("dirty", 1 / 1024), ("map_ms", 1)]
    for name in names:
        for i, r in enumerate(results[name]):
            fields = [f"{r[k] * s:.3f}" if k in r else "—" for k, s in keys]
            out.append(f"  {name:<14} round {i + 1}: " + "  ".join(fields))
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--short", action="store_true",
                        help="1 round of 5 s, without the Qt grab probe (for CI)")
    parser.add_argument("--rounds", type=int)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--warmup", type=float, default=2.0,
                        help="seconds between the set-up and the measured stretch")
    parser.add_argument("--paint-hz", type=int, default=10,
                        help="how often the painter repaints the rectangle the peers read")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--kemro", help="the program (default BUILD/app/kemro)")
    args = parser.parse_args()
    if args.rounds is None:
        args.rounds = 1 if args.short else 3
    if args.seconds is None:
        args.seconds = 5.0 if args.short else 30.0
    if args.short:
        args.warmup = min(args.warmup, 1.0)
    args.kemro = args.kemro or os.path.join(args.build, "app", "kemro")
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"peers: {tool} is not installed (scripts/install-deps.sh test)",
                  file=sys.stderr)
            return 1
    args.xzoom = shutil.which("xzoom") is not None
    if not args.xzoom:
        print("peers: the xzoom peer is skipped: xzoom is not installed (Debian 13 has no "
              "xzoom package), so the table gives no ratios to it", file=sys.stderr)
    if not os.access(args.kemro, os.X_OK):
        print(f"peers: {args.kemro} is not built", file=sys.stderr)
        return 1
    bench = Bench(args)
    try:
        runs, results, baselines = bench.run()
    except (Failure, subprocess.CalledProcessError, OSError) as e:
        detail = e.stderr.decode(errors="replace") if getattr(e, "stderr", None) else ""
        print(f"peers: {e}{detail}", file=sys.stderr)
        return 1
    finally:
        bench.close()
    print(table(runs, results, baselines, args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
