/*
 * Draws a label from layouts cached by their string, so a text seen before costs a hash lookup and
 * a draw instead of a new layout.
 */
#include "ui/readout.h"

#include <QPaintEvent>
#include <QPainter>

namespace kemro {

Readout::Readout(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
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

}  // namespace kemro
