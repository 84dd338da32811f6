// An image control showing pixels the window owns. It fills its logical size, one pixel of
// the buffer to one logical pixel: at a scale factor of 1 pixel for pixel, without copying
// them; at any other, each pixel as a block of whole device pixels (2 × 2 at scale 2, 1 or 2
// wide in turn at 1.5; see core/pixel_blocks.h), drawn into a picture of the view's device
// size and never interpolated. It shows nothing until the first Show().
// Its pointer events are also handed on as the desktop seam's window events: the device
// pixel under the pointer, from the top-left of the window the view is in. Qt 6.4 rounds
// the positions it gives a widget to whole logical pixels (at scale 2 every other device
// pixel is lost); the window's own events keep Wayland's fixed-point ones, so the view
// reads the position from there.
#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "core/canvas.h"
#include "platform/desktop.h"

namespace kemro {

// Qt's mouse buttons as the desktop seam's PointerButton bits.
unsigned SeamButtons(Qt::MouseButtons held);

class ImageView : public QWidget {
    Q_OBJECT
public:
    // The buffer must outlive the view: words 0xFFRRGGBB, `stride` words a row.
    ImageView(const std::uint32_t* words, int width, int height, int stride,
              QWidget* parent = nullptr);

    // The buffer the pixels are in from now on (the same size and stride).
    void SetPixels(const std::uint32_t* words);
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void HandOn(PointerEventType type, const QMouseEvent& event);

    QImage m_image;
    QImage m_blocks;  // the image at the view's scale, when that is not 1
    // The last mouse event the window had, as the window had it.
    QPointer<QWindow> m_watched;
    QPointF m_windowPosition;
    quint64 m_windowTimestamp = 0;
    bool m_haveWindowPosition = false;
    bool m_shown = false;
};

}  // namespace kemro
