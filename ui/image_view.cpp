#include "ui/image_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace kemro {

ImageView::ImageView(std::uint32_t* words, int width, int height, int stride, QWidget* parent)
    : QWidget(parent),
      m_image(reinterpret_cast<uchar*>(words), width, height, static_cast<qsizetype>(stride) * 4,
              QImage::Format_RGB32) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageView::Show() {
    m_shown = true;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (!m_shown) return;
    // Should a scale factor ever reach this widget, the image still lands on the screen
    // pixel for pixel: without this, Qt would stretch it by the ratio.
    m_image.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_image);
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
    const QPointF at = mapTo(window(), event.position()) * devicePixelRatioF();
    emit Pointer(
        {type, {qRound(at.x()), qRound(at.y())}, static_cast<unsigned>(event.buttons().toInt())});
}

}  // namespace kemro
