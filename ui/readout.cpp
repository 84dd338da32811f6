#include "ui/readout.h"

#include <QPaintEvent>
#include <QPainter>

#include <sys/mman.h>

#include <cstring>
#include <memory>

#include "core/face_split.h"

namespace kemro {

Readout::Readout(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text: no scan for markup on every new text.
    setTextFormat(Qt::PlainText);
    // The paint below covers every pixel: the parent's background need not be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void Readout::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(backgroundRole()));
    // A layout fits only the font it was prepared with, so a new font empties the cache, as does
    // reaching the limit.
    if (m_font != font() || m_laidOut.size() >= kCacheLimit) {
        m_font = font();
        m_laidOut.clear();
    }
    auto it = m_laidOut.find(text());
    if (it == m_laidOut.end()) {
        QStaticText laidOut(text());
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        // This must be the font the painter gets below, or drawing would lay the text out again.
        laidOut.prepare(QTransform(), m_font);
        it = m_laidOut.insert(text(), laidOut);
    }
    painter.setFont(m_font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawStaticText(contentsRect().topLeft(), *it);
}

std::optional<Readout::Faces> Readout::RenderFaces(
    const std::function<QString(int)>& textOf) const {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) return std::nullopt;
    // All 256 faces take most of a megabyte for a moment. From malloc, a block that size
    // would be freed into the heap and stay there (freeing it raises malloc's threshold
    // for mapping blocks of their own); mapped here, it goes back to the system at once.
    const std::size_t bytes = static_cast<std::size_t>(w) * 4 * h * kFaceValues;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return std::nullopt;
    const std::unique_ptr<void, std::function<void(void*)>> mapping(
        memory, [bytes](void* p) { munmap(p, bytes); });
    QImage all(static_cast<uchar*>(memory), w, h * kFaceValues, static_cast<qsizetype>(w) * 4,
               QImage::Format_RGB32);
    {
        QPainter painter(&all);
        painter.setFont(font());
        painter.setPen(palette().color(foregroundRole()));
        const QColor background = palette().color(backgroundRole());
        for (int value = 0; value < kFaceValues; ++value) {
            const QPoint at(0, value * h);
            painter.fillRect(QRect(at, size()), background);
            QStaticText laidOut(textOf(value));
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
            laidOut.prepare(QTransform(), font());
            painter.drawStaticText(contentsRect().topLeft() + at, laidOut);
        }
    }
    const qsizetype stride = all.bytesPerLine() / 4;
    const auto* words = reinterpret_cast<const std::uint32_t*>(all.constBits());
    const std::optional<int> split = FaceSplit(words, w, h, static_cast<int>(stride));
    if (!split) return std::nullopt;
    Faces faces{QImage(w, h * kDigitValues, QImage::Format_RGB32), *split};
    for (int k = 0; k < kDigitValues; ++k) {
        const int from = k * (kDigitValues + 1) * h;
        for (int y = 0; y < h; ++y) {
            std::memcpy(faces.stack.scanLine(k * h + y), all.constScanLine(from + y),
                        static_cast<std::size_t>(w) * 4);
        }
    }
    return faces;
}

}  // namespace kemro
