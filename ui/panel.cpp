#include "ui/panel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace kemro {

Panel::Panel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    // The paint below covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_caption.setTextFormat(Qt::PlainText);
    m_caption.setPerformanceHint(QStaticText::AggressiveCaching);
    m_caption.setText(caption);
}

void Panel::SetColor(Color c) {
    if (c == m_color) return;
    m_color = c;
    update();
}

QColor Panel::FaceColor() const {
    if (m_color == kInvalidColor) return palette().color(QPalette::Window);
    return QColor(RedOf(m_color), GreenOf(m_color), BlueOf(m_color));
}

// What QLabel would draw for a raised one-pixel panel with a centred caption, without
// its text layout and style calls on every paint: a swatch changes colour on every tick
// of a live screen.
void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(1, 1, w - 2, h - 2), FaceColor());
    // Light above and left, dark below and right, the corners as the style has them.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    painter.fillRect(QRect(0, 0, w - 1, 1), light);
    painter.fillRect(QRect(0, 1, 1, h - 2), light);
    painter.fillRect(QRect(0, h - 1, w, 1), dark);
    painter.fillRect(QRect(w - 1, 0, 1, h - 1), dark);
    if (m_caption.text().isEmpty()) return;
    if (m_captionFont != font()) {
        m_captionFont = font();
        m_caption.prepare(QTransform(), m_captionFont);
    }
    const QSizeF size = m_caption.size();
    const QRectF inside = contentsRect();
    painter.setFont(m_captionFont);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawStaticText(QPointF(inside.x() + (inside.width() - size.width()) / 2,
                                   inside.y() + (inside.height() - size.height()) / 2),
                           m_caption);
}

void Panel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit MenuRequested(event->globalPosition().toPoint());
    } else {
        emit MouseDown();
    }
    event->accept();
}

}  // namespace kemro
