// The window's own cost of one tick on Qt's offscreen platform over a synthetic desktop:
// the copy, the averaging, the readouts and swatches, and the paint that follows. With
// the screen still, and with part of it changing every tick as a live screen does. The
// synthetic copy is the same for every build, so the difference between two builds is
// the window's. The toolkit-free window's part of it is measured alone too. Run under callgrind for
// instruction counts that repeat:
//   valgrind --tool=callgrind bench/tick_bench --benchmark_filter=... --benchmark_min_time=...
#include <benchmark/benchmark.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/qt_bench_main.h"
#include "core/averaging.h"
#include "core/window/window.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace {

using namespace kemro;

constexpr ScreenSize kScreen{1920, 1080};

std::vector<Color> Pattern() {
    std::vector<Color> pixels(static_cast<std::size_t>(kScreen.width) * kScreen.height);
    for (int y = 0; y < kScreen.height; ++y) {
        for (int x = 0; x < kScreen.width; ++x) {
            pixels[static_cast<std::size_t>(y) * kScreen.width + x] =
                SwatchColor(x & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF);
        }
    }
    return pixels;
}

// A window over a screen that stays still, or where a band across the top row of boxes
// changes colour every tick (screen rows 10..39 at the start centre: three swatches and a
// strip of the copy), or the whole copy does.
class Ticker {
public:
    Ticker() : m_window(m_desktop) {
        m_desktop.SetScreen(kScreen, Pattern());
        m_window.show();
        // Only the bench ticks: an interval of 0 stops the window's own timer, as typing
        // 0 into the interval editor does.
        auto* interval = m_window.findChild<QAbstractSpinBox*>(QStringLiteral("SEinterval"));
        interval->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
        if (m_window.Ticking()) std::abort();
        QApplication::processEvents();
    }
    enum class Screen { kStill, kBand, kWhole };
    void Tick(Screen screen) {
        ++m_phase;
        if (screen == Screen::kBand) {
            m_desktop.FillRect({0, 10, 400, 40}, SwatchColor(m_phase & 0xFF, 0x80, 0x20));
        } else if (screen == Screen::kWhole) {
            // Every pixel of the copy, every swatch and readout, as a live video would.
            m_desktop.FillRect({0, 0, 320, 240}, SwatchColor(m_phase & 0xFF, 0x80, m_phase & 0x3F));
        }
        m_window.Timer1Timer();
        QApplication::processEvents();
    }

private:
    SyntheticDesktop m_desktop{kScreen};
    QtWindow m_window;
    int m_phase = 0;
};

// The toolkit-free window's part of the same tick: the poll, the copy, the rows that
// changed, the averages and outlines and the report, with controls that show nothing.
class BareTicker {
public:
    BareTicker() : m_window(m_desktop, m_controls) {
        m_desktop.SetScreen(kScreen, Pattern());
        m_window.FormCreate();
    }
    void Tick(Ticker::Screen screen) {
        ++m_phase;
        if (screen == Ticker::Screen::kBand) {
            m_desktop.FillRect({0, 10, 400, 40}, SwatchColor(m_phase & 0xFF, 0x80, 0x20));
        } else if (screen == Ticker::Screen::kWhole) {
            m_desktop.FillRect({0, 0, 320, 240}, SwatchColor(m_phase & 0xFF, 0x80, m_phase & 0x3F));
        }
        m_window.Timer1Timer();
    }

private:
    struct NoControls final : WindowControls {
        void Show(const ChangeReport& report) override { benchmark::DoNotOptimize(&report); }
        void SetTimer(int, bool) override {}
        WindowSize OuterSize() const override { return kInitialOuterSize; }
        void SetOuterSize(WindowSize) override {}
        void Close() override {}
        void SetClipboardText(std::string_view) override {}
    };
    SyntheticDesktop m_desktop{kScreen};
    NoControls m_controls;
    TFkemro m_window;
    int m_phase = 0;
};

void BareTick(benchmark::State& state, Ticker::Screen screen) {
    BareTicker ticker;
    for (auto _ : state) ticker.Tick(screen);
}

void BM_ToolkitFreeTickStillScreen(benchmark::State& state) {
    BareTick(state, Ticker::Screen::kStill);
}
BENCHMARK(BM_ToolkitFreeTickStillScreen)->Unit(benchmark::kMicrosecond);

void BM_ToolkitFreeTickBandChanging(benchmark::State& state) {
    BareTick(state, Ticker::Screen::kBand);
}
BENCHMARK(BM_ToolkitFreeTickBandChanging)->Unit(benchmark::kMicrosecond);

void BM_ToolkitFreeTickWholeCopyChanging(benchmark::State& state) {
    BareTick(state, Ticker::Screen::kWhole);
}
BENCHMARK(BM_ToolkitFreeTickWholeCopyChanging)->Unit(benchmark::kMicrosecond);

void Tick(benchmark::State& state, Ticker::Screen screen) {
    Ticker ticker;
    for (auto _ : state) ticker.Tick(screen);
}

void BM_TickStillScreen(benchmark::State& state) {
    Tick(state, Ticker::Screen::kStill);
}
BENCHMARK(BM_TickStillScreen)->Unit(benchmark::kMicrosecond);

void BM_TickBandChanging(benchmark::State& state) {
    Tick(state, Ticker::Screen::kBand);
}
BENCHMARK(BM_TickBandChanging)->Unit(benchmark::kMicrosecond);

void BM_TickWholeCopyChanging(benchmark::State& state) {
    Tick(state, Ticker::Screen::kWhole);
}
BENCHMARK(BM_TickWholeCopyChanging)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // --ticks=N still|band|whole: exactly N ticks and no timing, for instruction counts.
    return kemro::bench::QtBenchMain(argc, argv, "ticks", [](int n, const char* name) {
        Ticker ticker;
        const Ticker::Screen screen = std::strcmp(name, "band") == 0    ? Ticker::Screen::kBand
                                      : std::strcmp(name, "whole") == 0 ? Ticker::Screen::kWhole
                                                                        : Ticker::Screen::kStill;
        for (int i = 0; i < n; ++i) ticker.Tick(screen);
    });
}
