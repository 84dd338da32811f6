// A flat raised panel with a centred caption: the nine colour swatches and the frame of
// the box editor. Its colour starts as the window's face colour; SetColor() repaints only
// when the colour changes. It stays a QLabel, so its caption is its accessible name, but
// paints itself: cheaply, and the same pixels as QLabel would. PaintFace() paints the same
// pixels anywhere else, for a presenter that shows the swatches in the toolkit's stead.
#pragma once

#include <QFont>
#include <QLabel>
#include <QStaticText>

class QPainter;

#include "core/capture.h"

namespace kemro {

class Panel : public QLabel {
    Q_OBJECT
public:
    explicit Panel(const QString& caption, QWidget* parent = nullptr);

    // The colour as a 0x00BBGGRR value; true if it changed.
    bool SetColor(Color c);
    // The colour it shows: the window's face colour until the first SetColor().
    QColor FaceColor() const;
    // The colour last set; kInvalidColor before the first SetColor().
    Color ColorValue() const { return m_color; }
    // What paintEvent() paints, with the panel's top-left at `at`; or the same filled with
    // another colour.
    void PaintFace(QPainter& painter, QPoint at);
    void PaintFace(QPainter& painter, QPoint at, const QColor& fill);

signals:
    // The left or the middle button pressed on the panel.
    void MouseDown();
    // The right button pressed on the panel, at global, the toolkit's global position.
    void MenuRequested(QPoint global);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Color m_color = kInvalidColor;  // face colour until the first SetColor()
    QStaticText m_caption;          // laid out once for m_captionFont
    QFont m_captionFont;
};

}  // namespace kemro
