// The cost of averaging the nine boxes once, beside a floor: the plain sum of the same
// boxes' channels over the same buffer, with no bounds handling and no outlines. The
// floor's boxes are clipped to the capture beforehand, so it reads exactly the pixels
// the sampler reads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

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

void BM_SampleBoxes(benchmark::State& state) {
    const int extent = static_cast<int>(state.range(0));
    SamplerState s;
    Initialise(s, extent, extent, extent, extent);
    Capture pristine;
    FillNoise(pristine);
    Capture c = pristine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SampleBoxes(c, s));
        benchmark::ClobberMemory();
    }
}

struct ClippedBox {
    int left, top, right, bottom;  // inclusive, on the capture
};

void BM_PlainSumFloor(benchmark::State& state) {
    const int e = static_cast<int>(state.range(0));
    Capture c;
    FillNoise(c);
    ClippedBox boxes[kPanelCount];
    for (int i = 0; i < kPanelCount; ++i) {
        boxes[i] = {std::max(kPointX[i] - e, 0), std::max(kPointY[i] - e, 0),
                    std::min(kPointX[i] + e, kCaptureWidth - 1),
                    std::min(kPointY[i] + e, kCaptureHeight - 1)};
    }
    for (auto _ : state) {
        for (const ClippedBox& b : boxes) {
            std::uint32_t r = 0, g = 0, bl = 0;
            for (int y = b.top; y <= b.bottom; ++y) {
                const std::uint32_t* row = c.Row(y);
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
}

BENCHMARK(BM_SampleBoxes)->Arg(kInitialExtent)->Arg(kExtentMax);
BENCHMARK(BM_PlainSumFloor)->Arg(kInitialExtent)->Arg(kExtentMax);

}  // namespace

BENCHMARK_MAIN();
