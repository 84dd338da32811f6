// An image control showing pixels the window owns, one pixel of the buffer to one device
// pixel of the screen, without copying them. It shows nothing until the first Show().
#pragma once

#include <QImage>
#include <QWidget>

#include "core/canvas.h"

namespace kemro {

class ImageView : public QWidget {
    Q_OBJECT
public:
    // The buffer must outlive the view: words 0xFFRRGGBB, `stride` words a row.
    ImageView(std::uint32_t* words, int width, int height, int stride, QWidget* parent = nullptr);

    // The pixels changed: repaint them (and show them from now on).
    void Show();
    bool Shown() const { return m_shown; }
    const QImage& Image() const { return m_image; }

signals:
    // Any mouse button pressed on the image.
    void MouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    bool m_shown = false;
};

}  // namespace kemro
