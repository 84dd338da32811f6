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

bool Panel::SetColor(Color c) {
    if (c == m_color) return false;
    m_color = c;
    update();
    return true;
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
    PaintFace(painter, QPoint(0, 0));
}

void Panel::PaintFace(QPainter& painter, QPoint at) {
    PaintFace(painter, at, FaceColor());
}

void Panel::PaintFace(QPainter& painter, QPoint at, const QColor& fill) {
    const int w = width();
    const int h = height();
    const int x = at.x();
    const int y = at.y();
    painter.fillRect(QRect(x + 1, y + 1, w - 2, h - 2), fill);
    // Light above and left, dark below and right, the corners as the style has them.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    painter.fillRect(QRect(x, y, w - 1, 1), light);
    painter.fillRect(QRect(x, y + 1, 1, h - 2), light);
    painter.fillRect(QRect(x, y + h - 1, w, 1), dark);
    painter.fillRect(QRect(x + w - 1, y, 1, h - 1), dark);
    if (m_caption.text().isEmpty()) return;
    if (m_captionFont != font()) {
        m_captionFont = font();
        m_caption.prepare(QTransform(), m_captionFont);
    }
    const QSizeF size = m_caption.size();
    const QRectF inside = contentsRect().translated(at);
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
