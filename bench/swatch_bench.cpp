// What the presenter's swatches and readouts cost the window each time they change, on
// Qt's offscreen platform: the nine swatches as one block painted through the panels' own
// QPainter painting, or from the template read off that painting once; and one readout's
// text rendered by the toolkit, which the readout faces (rendered once, at start) spare.
// Run under callgrind for instruction counts that repeat, with exactly N paintings:
//   bench/swatch_bench --times=N painted|template|readout
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "bench/qt_bench_main.h"
#include "core/averaging.h"
#include "core/window/layout.h"
#include "ui/readout.h"
#include "ui/swatch_paint.h"
#include "ui/toolkit.h"

namespace {

using namespace kemro;

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The nine swatches and a readout as the window lays them out, with its font.
class Controls {
public:
    Controls() {
        m_parent.setFont(DesignFont(kGothic, kWindowFont.pixelHeight));
        for (int i = 0; i < kPanelCount; ++i) {
            const ControlLayout& c = kControls[static_cast<std::size_t>(i)];
            m_panels[i] = new Panel(FromUtf8(c.caption), &m_parent);
            m_panels[i]->setGeometry(c.at.left, c.at.top, c.at.width, c.at.height);
            m_area |= m_panels[i]->geometry();
        }
        const ControlLayout& red = *ControlNamed("Lred");
        m_readout = new Readout(QStringLiteral("赤 00"), &m_parent);
        m_readout->setGeometry(red.at.left, red.at.top, red.at.width, red.at.height);
        m_parent.resize(200, 120);
        m_parent.show();
        QApplication::processEvents();
        m_template = SwatchTemplate(m_panels, m_area);
        if (!m_template) std::abort();  // the window would paint through the panels then
        m_block = QImage(m_area.size(), QImage::Format_RGB32);
        m_face = QImage(m_readout->size(), QImage::Format_RGB32);
    }

    void Painted() {
        Next();
        std::array<QColor, kPanelCount> fills;
        for (int i = 0; i < kPanelCount; ++i) {
            fills[i] = QColor(RedOf(m_colours[i]), GreenOf(m_colours[i]), BlueOf(m_colours[i]));
        }
        PaintSwatches(m_panels, m_area.topLeft(), m_block, &fills);
        benchmark::DoNotOptimize(m_block.constBits());
    }
    void FromTemplate() {
        Next();
        m_template->Paint(m_colours, reinterpret_cast<std::uint32_t*>(m_block.bits()),
                          static_cast<int>(m_block.bytesPerLine() / 4));
        benchmark::DoNotOptimize(m_block.constBits());
    }
    void ReadoutRendered() {
        ++m_phase;
        m_readout->setText(FromUtf8(ReadoutText(kRedPrefix, m_phase & 0xFF)));
        m_readout->render(&m_face);
        benchmark::DoNotOptimize(m_face.constBits());
    }

private:
    // New colours every time, as a live screen gives.
    void Next() {
        ++m_phase;
        for (int i = 0; i < kPanelCount; ++i) {
            m_colours[i] = SwatchColor((m_phase + 29 * i) & 0xFF, (m_phase * 3) & 0xFF, i * 28);
        }
    }

    QWidget m_parent;
    Swatches m_panels{};
    Readout* m_readout = nullptr;
    QRect m_area;
    std::optional<SwatchBlock> m_template;
    QImage m_block;
    QImage m_face;
    std::array<Color, kSwatchCount> m_colours{};
    int m_phase = 0;
};

void BM_SwatchesPainted(benchmark::State& state) {
    Controls c;
    for (auto _ : state) c.Painted();
}
BENCHMARK(BM_SwatchesPainted)->Unit(benchmark::kMicrosecond);

void BM_SwatchesFromTemplate(benchmark::State& state) {
    Controls c;
    for (auto _ : state) c.FromTemplate();
}
BENCHMARK(BM_SwatchesFromTemplate)->Unit(benchmark::kMicrosecond);

void BM_ReadoutRendered(benchmark::State& state) {
    Controls c;
    for (auto _ : state) c.ReadoutRendered();
}
BENCHMARK(BM_ReadoutRendered)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return kemro::bench::QtBenchMain(argc, argv, "times", [](int n, const char* name) {
        Controls c;
        for (int i = 0; i < n; ++i) {
            if (std::strcmp(name, "painted") == 0) {
                c.Painted();
            } else if (std::strcmp(name, "template") == 0) {
                c.FromTemplate();
            } else {
                c.ReadoutRendered();
            }
        }
    });
}
