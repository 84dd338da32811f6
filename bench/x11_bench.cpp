// One 320 × 240 screen copy into the capture, through MIT-SHM and through GetImage, on
// Xvfb at 1920 × 1080 and depths 24, 16 and 30; and one pointer poll. The bench starts
// its own servers. Wall-clock time, since most of a copy's cost is the server's.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "core/averaging.h"
#include "platform/x11/x11_desktop.h"
#include "tests/support/xvfb.h"

namespace {

using kemro::X11CopyMethod;
using kemro::X11CopyMode;
using kemro::X11Desktop;

// One server per depth for the whole run, with a picture on its root.
const kemro::test::Xvfb& ServerAt(int depth) {
    static std::map<int, std::unique_ptr<kemro::test::Xvfb>> servers;
    auto& server = servers[depth];
    if (!server) {
        server = std::make_unique<kemro::test::Xvfb>("1920x1080x" + std::to_string(depth));
        kemro::test::SetRootPicture(server->Display(), [](int x, int y) {
            return static_cast<std::uint32_t>(x * 2654435761u ^ y * 40503u);
        });
    }
    return *server;
}

const char* MethodName(X11CopyMethod m) {
    switch (m) {
        case X11CopyMethod::kShmFd:
            return "MIT-SHM memfd";
        case X11CopyMethod::kShmSysV:
            return "MIT-SHM SysV";
        case X11CopyMethod::kGetImage:
            return "GetImage";
    }
    return "?";
}

std::unique_ptr<X11Desktop> OpenOrSkip(benchmark::State& state, int depth, X11CopyMode mode) {
    if (!kemro::test::Xvfb::Available()) {
        state.SkipWithError("Xvfb is not installed");
        return nullptr;
    }
    kemro::Opened<kemro::X11Desktop> opened = X11Desktop::Open({ServerAt(depth).Display(), mode});
    if (!opened.desktop) state.SkipWithError(opened.error.c_str());
    return std::move(opened.desktop);
}

void BM_CopyRect(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const X11CopyMode mode = state.range(1) ? X11CopyMode::kNoShm : X11CopyMode::kBest;
    auto desktop = OpenOrSkip(state, depth, mode);
    if (!desktop) return;
    state.SetLabel(MethodName(desktop->CopyMethod()));
    kemro::Capture capture;
    for (auto _ : state) {
        const kemro::CopyResult r = desktop->CopyRect(800, 420, capture);
        if (r.status != kemro::CopyStatus::kOk) {
            state.SkipWithError(r.why.c_str());
            break;
        }
        benchmark::DoNotOptimize(capture.Words());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyRect)
    ->ArgsProduct({{24, 16, 30}, {0, 1}})
    ->ArgNames({"depth", "getimage"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_PollPointer(benchmark::State& state) {
    auto desktop = OpenOrSkip(state, 24, X11CopyMode::kBest);
    if (!desktop) return;
    for (auto _ : state) benchmark::DoNotOptimize(desktop->PollPointer());
}
BENCHMARK(BM_PollPointer)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A tick's desktop calls: the poll, then the copy. With the centre still (moves 0) the
// copy's answer comes with the poll's, one round trip; with the centre moving every tick
// (moves 1, as while dragging) the copy is a round trip of its own.
void BM_Tick(benchmark::State& state) {
    auto desktop = OpenOrSkip(state, 24, X11CopyMode::kBest);
    if (!desktop) return;
    const bool moving = state.range(0) != 0;
    kemro::Capture capture;
    int left = 800;
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop->PollPointer());
        if (moving) left = left == 800 ? 801 : 800;
        const kemro::CopyResult r = desktop->CopyRect(left, 420, capture);
        if (r.status != kemro::CopyStatus::kOk) {
            state.SkipWithError(r.why.c_str());
            break;
        }
        benchmark::DoNotOptimize(capture.Words());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Tick)
    ->ArgName("moves")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
