// A flat raised panel with a centred caption: the nine colour swatches and the frame of
// the box editor. Its colour starts as the window's face colour; SetColor() repaints only
// when the colour changes.
#pragma once

#include <QLabel>

#include "core/capture.h"

namespace kemro {

class Panel : public QLabel {
    Q_OBJECT
public:
    explicit Panel(const QString& caption, QWidget* parent = nullptr);

    // The colour as a 0x00BBGGRR value.
    void SetColor(Color c);

signals:
    // Any mouse button pressed on the panel.
    void MouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Color m_color = kInvalidColor;  // face colour until the first SetColor()
};

}  // namespace kemro
