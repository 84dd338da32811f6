// The cost of averaging the nine boxes once, beside a floor: the plain sum of the same
// boxes' channels over the same buffer, with no bounds handling and no outlines. The
// floor's boxes are clipped to the capture beforehand, so it reads exactly the pixels
// the sampler reads.
//
// Wall-clock ratios between the two drift from one process to the next; the count that
// CI judges is instructions, from --calls=N sampler|floor EXTENT under callgrind (exactly
// N calls and no timing), in bench/sampling_ratio.py.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/averaging.h"

namespace {

using namespace kemro;

void FillNoise(Capture& c) {
    std::uint32_t x = 1;
    for (int i = 0; i < kCaptureWidth * kCaptureHeight; ++i) {
        x = x * 1664525u + 1013904223u;
        c.Words()[i] = ToWord((x >> 8) & 0xFFFFFF);
    }
}

// The sampler at one extent, over noise.
class Sampler {
public:
    explicit Sampler(int extent) {
        Initialise(m_state, extent, extent, extent, extent);
        FillNoise(m_capture);
    }
    void Run() {
        benchmark::DoNotOptimize(SampleBoxes(m_capture, m_state));
        benchmark::ClobberMemory();
    }

private:
    SamplerState m_state;
    Capture m_capture;
};

// The floor at one extent, over the same noise.
class PlainSum {
public:
    explicit PlainSum(int e) {
        FillNoise(m_capture);
        for (int i = 0; i < kPanelCount; ++i) {
            m_boxes[i] = {std::max(kPointX[i] - e, 0), std::max(kPointY[i] - e, 0),
                          std::min(kPointX[i] + e, kCaptureWidth - 1),
                          std::min(kPointY[i] + e, kCaptureHeight - 1)};
        }
    }
    void Run() {
        for (const ClippedBox& b : m_boxes) {
            std::uint32_t r = 0, g = 0, bl = 0;
            for (int y = b.top; y <= b.bottom; ++y) {
                const std::uint32_t* row = m_capture.Row(y);
                for (int x = b.left; x <= b.right; ++x) {
                    bl += row[x] & 0xFF;
                    g += (row[x] >> 8) & 0xFF;
                    r += (row[x] >> 16) & 0xFF;
                }
            }
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(g);
            benchmark::DoNotOptimize(bl);
        }
        benchmark::ClobberMemory();
    }

private:
    struct ClippedBox {
        int left, top, right, bottom;  // inclusive, on the capture
    };
    Capture m_capture;
    ClippedBox m_boxes[kPanelCount];
};

void BM_SampleBoxes(benchmark::State& state) {
    Sampler sampler(static_cast<int>(state.range(0)));
    for (auto _ : state) sampler.Run();
}

void BM_PlainSumFloor(benchmark::State& state) {
    PlainSum floor(static_cast<int>(state.range(0)));
    for (auto _ : state) floor.Run();
}

BENCHMARK(BM_SampleBoxes)->Arg(kInitialExtent)->Arg(kExtentMax);
BENCHMARK(BM_PlainSumFloor)->Arg(kInitialExtent)->Arg(kExtentMax);

template <typename Case>
void RunCalls(int calls, int extent) {
    auto c = std::make_unique<Case>(extent);  // a Capture is too big for a small stack
    for (int i = 0; i < calls; ++i) c->Run();
}

}  // namespace

int main(int argc, char** argv) {
    // --calls=N sampler|floor EXTENT: exactly N calls and no timing, for instruction counts.
    if (argc == 4 && std::strncmp(argv[1], "--calls=", 8) == 0) {
        const int calls = std::atoi(argv[1] + 8);
        const int extent = std::atoi(argv[3]);
        if (std::strcmp(argv[2], "sampler") == 0) {
            RunCalls<Sampler>(calls, extent);
        } else if (std::strcmp(argv[2], "floor") == 0) {
            RunCalls<PlainSum>(calls, extent);
        } else {
            return 2;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
