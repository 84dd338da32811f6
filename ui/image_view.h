// An image control showing pixels the window owns, one pixel of the buffer to one device
// pixel of the screen, without copying them. It shows nothing until the first Show().
// Its pointer events are also handed on as the desktop seam's window events: device pixels
// from the top-left of the window the view is in.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/canvas.h"
#include "platform/desktop.h"

namespace kemro {

class ImageView : public QWidget {
    Q_OBJECT
public:
    // The buffer must outlive the view: words 0xFFRRGGBB, `stride` words a row.
    ImageView(std::uint32_t* words, int width, int height, int stride, QWidget* parent = nullptr);

    // The pixels changed: repaint them (and show them from now on).
    void Show();
    // Only rows first..last of the buffer changed.
    void ShowRows(int first, int last);
    bool Shown() const { return m_shown; }
    const QImage& Image() const { return m_image; }

signals:
    // Any mouse button pressed on the image.
    void MouseDown();
    // A press on the image, and the moves and the release of the drag it starts.
    void Pointer(const kemro::WindowPointerEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HandOn(PointerEventType type, const QMouseEvent& event);

    QImage m_image;
    bool m_shown = false;
};

}  // namespace kemro
