#include "ui/image_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace kemro {

ImageView::ImageView(std::uint32_t* words, int width, int height, int stride, QWidget* parent)
    : QWidget(parent),
      m_image(reinterpret_cast<uchar*>(words), width, height, static_cast<qsizetype>(stride) * 4,
              QImage::Format_RGB32) {
    // The paint covers every pixel itself: Qt need not fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ImageView::Show() {
    m_shown = true;
    update();
}

void ImageView::ShowRows(int first, int last) {
    m_shown = true;
    if (last < first) return;
    // Rows of the buffer are device pixels; the widget's coordinates are logical.
    const qreal ratio = devicePixelRatioF();
    const int top = static_cast<int>(std::floor(first / ratio));
    const int bottom = static_cast<int>(std::ceil((last + 1) / ratio));
    update(0, top, width(), bottom - top);
}

void ImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (!m_shown) {
        painter.fillRect(dirty, palette().window());
        return;
    }
    // Should a scale factor ever reach this widget, the image still lands on the screen
    // pixel for pixel: without this, Qt would stretch it by the ratio.
    const qreal ratio = devicePixelRatioF();
    m_image.setDevicePixelRatio(ratio);
    const QRectF imageArea(QPointF(0, 0), QSizeF(m_image.size()) / ratio);
    const QRectF drawn = imageArea.intersected(QRectF(dirty));
    if (!drawn.isEmpty()) {
        const QRectF source(drawn.topLeft() * ratio, drawn.size() * ratio);
        painter.drawImage(drawn, m_image, source);
    }
    // Beyond the image (only where the widget is larger than it in logical pixels).
    const QRegion rest = QRegion(dirty) - imageArea.toAlignedRect();
    for (const QRect& r : rest) painter.fillRect(r, palette().window());
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    HandOn(PointerEventType::kPress, *event);
    emit MouseDown();
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    HandOn(PointerEventType::kMove, *event);
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    HandOn(PointerEventType::kRelease, *event);
    event->accept();
}

void ImageView::HandOn(PointerEventType type, const QMouseEvent& event) {
    const qreal ratio = devicePixelRatioF();
    const QPointF at = mapTo(window(), event.position()) * ratio;
    const QPointF global = event.globalPosition() * ratio;
    emit Pointer({type,
                  {qRound(at.x()), qRound(at.y())},
                  static_cast<unsigned>(event.buttons().toInt()),
                  Point{qRound(global.x()), qRound(global.y())}});
}

}  // namespace kemro
