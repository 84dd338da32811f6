#include "ui/swatch_paint.h"

#include <QPainter>

namespace kemro {

// The panels as they paint themselves, overlapping as they do (the later on top), with
// their own colours or the ones given.
void PaintSwatches(const Swatches& panels, QPoint origin, QImage& into,
                   const std::array<QColor, kPanelCount>* fills) {
    QPainter painter(&into);
    for (int i = 0; i < kPanelCount; ++i) {
        const QPoint at = panels[i]->pos() - origin;
        if (fills) {
            panels[i]->PaintFace(painter, at, (*fills)[i]);
        } else {
            panels[i]->PaintFace(painter, at);
        }
    }
}

// Read off the toolkit's painting of white panels: the frames' pixels as they are, and
// under each caption how much of the white its ink keeps. Trusted only once the template
// gives the toolkit's own pixels for other colours too.
std::optional<SwatchBlock> SwatchTemplate(const Swatches& panels, QRect area) {
    const QPoint origin = area.topLeft();
    QImage white(area.size(), QImage::Format_RGB32);
    std::array<QColor, kPanelCount> fills;
    fills.fill(QColor(255, 255, 255));
    PaintSwatches(panels, origin, white, &fills);
    SwatchBlock block(white.width(), white.height());
    for (int y = 0; y < white.height(); ++y) {
        for (int x = 0; x < white.width(); ++x) {
            int owner = kPanelCount - 1;  // the topmost panel there
            while (owner >= 0 && !panels[owner]->geometry().contains(origin + QPoint(x, y))) {
                --owner;
            }
            if (owner < 0) return std::nullopt;
            const QRect r = panels[owner]->geometry().translated(-origin);
            const QRgb word = white.pixel(x, y);
            if (x == r.left() || x == r.right() || y == r.top() || y == r.bottom()) {
                block.SetFixed(x, y, word);
                continue;
            }
            if (qRed(word) != qGreen(word) || qGreen(word) != qBlue(word)) return std::nullopt;
            block.SetOwned(x, y, owner, static_cast<std::uint8_t>(qRed(word)));
        }
    }
    // Black and white, the primaries, and a few scattered colours.
    std::uint32_t seed = 0x2545F491u;
    QImage theirs(area.size(), QImage::Format_RGB32);
    QImage ours(area.size(), QImage::Format_RGB32);
    for (int trial = 0; trial < 8; ++trial) {
        std::array<Color, kSwatchCount> colours;
        for (int i = 0; i < kPanelCount; ++i) {
            seed = seed * 1664525u + 1013904223u;
            colours[i] = trial == 0   ? kBlack
                         : trial == 1 ? kWhite
                         : trial == 2 ? (0xFFu << (8 * (i % 3)))
                                      : (seed >> 8) & 0xFFFFFFu;
            fills[i] = QColor(RedOf(colours[i]), GreenOf(colours[i]), BlueOf(colours[i]));
        }
        PaintSwatches(panels, origin, theirs, &fills);
        block.Paint(colours, reinterpret_cast<std::uint32_t*>(ours.bits()),
                    static_cast<int>(ours.bytesPerLine() / 4));
        if (ours != theirs) return std::nullopt;
    }
    return block;
}

}  // namespace kemro
