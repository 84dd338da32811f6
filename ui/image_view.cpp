#include "ui/image_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cstdint>

#include "core/pixel_blocks.h"

namespace kemro {

ImageView::ImageView(const std::uint32_t* words, int width, int height, int stride, QWidget* parent)
    : QWidget(parent),
      m_image(reinterpret_cast<const uchar*>(words), width, height,
              static_cast<qsizetype>(stride) * 4, QImage::Format_RGB32) {
    // The paint covers every pixel itself: Qt need not fill the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ImageView::SetPixels(const std::uint32_t* words) {
    const auto* bits = reinterpret_cast<const uchar*>(words);
    if (bits == m_image.constBits()) return;
    m_image = QImage(bits, m_image.width(), m_image.height(), m_image.bytesPerLine(),
                     QImage::Format_RGB32);
}

void ImageView::Show() {
    m_shown = true;
    update();
}

void ImageView::ShowRows(int first, int last) {
    m_shown = true;
    if (last < first) return;
    // A row of the buffer is a logical row of the view, at any scale.
    update(0, first, width(), last - first + 1);
}

void ImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (!m_shown) {
        painter.fillRect(dirty, palette().window());
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QRect imageArea(QPoint(0, 0), m_image.size());
    if (ratio == 1.0) {
        painter.drawImage(dirty.topLeft(), m_image, dirty.intersected(imageArea));
    } else {
        // The dirty rows, drawn again as blocks from the buffer, so that nothing of an
        // earlier picture or scale stays.
        const QSize device(qRound(m_image.width() * ratio), qRound(m_image.height() * ratio));
        if (m_blocks.size() != device) {
            m_blocks = QImage(device, QImage::Format_RGB32);
            m_blocks.setDevicePixelRatio(ratio);
        }
        const QRect rows = dirty.intersected(imageArea);
        if (!rows.isEmpty()) {
            DrawBlocks(reinterpret_cast<const std::uint32_t*>(m_image.constBits()), m_image.width(),
                       m_image.height(), static_cast<int>(m_image.bytesPerLine() / 4),
                       reinterpret_cast<std::uint32_t*>(m_blocks.bits()), device.width(),
                       device.height(), static_cast<int>(m_blocks.bytesPerLine() / 4), rows.top(),
                       rows.bottom());
            // Whole device rows of the dirty part; the painter puts the picture's device
            // pixels on the window's one for one, not resampled.
            const int top = FirstDevicePixelOf(rows.top(), device.height(), m_image.height());
            const int bottom =
                FirstDevicePixelOf(rows.bottom() + 1, device.height(), m_image.height());
            const QRect source(0, top, device.width(), bottom - top);
            painter.drawImage(QRectF(QPointF(0, top / ratio), QSizeF(source.size()) / ratio),
                              m_blocks, source);
        }
    }
    // Beyond the image (only where the widget is larger than it).
    const QRegion rest = QRegion(dirty) - imageArea;
    for (const QRect& r : rest) painter.fillRect(r, palette().window());
}

void ImageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWindow* handle = window()->windowHandle();
    if (handle == m_watched) return;
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = handle;
    if (handle) handle->installEventFilter(this);
}

bool ImageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watched &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        m_windowPosition = mouse->position();
        m_windowTimestamp = mouse->timestamp();
        m_haveWindowPosition = true;
    }
    return false;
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

// The others (back, forward …) are of no use to a desktop.
unsigned SeamButtons(Qt::MouseButtons held) {
    unsigned bits = 0;
    if (held & Qt::LeftButton) bits |= kLeftButton;
    if (held & Qt::RightButton) bits |= kRightButton;
    if (held & Qt::MiddleButton) bits |= kMiddleButton;
    return bits;
}

void ImageView::HandOn(PointerEventType type, const QMouseEvent& event) {
    const qreal ratio = devicePixelRatioF();
    // The window's position of this very event, where the window had it; else the
    // widget's, mapped.
    const QPointF at = m_haveWindowPosition && m_windowTimestamp == event.timestamp()
                           ? m_windowPosition
                           : mapTo(window(), event.position());
    const QPointF global = event.globalPosition();
    emit Pointer({type,
                  {DevicePixelUnder(at.x(), ratio), DevicePixelUnder(at.y(), ratio)},
                  SeamButtons(event.buttons()),
                  Point{DevicePixelUnder(global.x(), ratio), DevicePixelUnder(global.y(), ratio)}});
}

}  // namespace kemro
