#include "ui/panel.h"

#include <QMouseEvent>

namespace kemro {

Panel::Panel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

void Panel::SetColor(Color c) {
    if (c == m_color) return;
    m_color = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    setPalette(p);
}

void Panel::mousePressEvent(QMouseEvent* event) {
    emit MouseDown();
    event->accept();
}

}  // namespace kemro
