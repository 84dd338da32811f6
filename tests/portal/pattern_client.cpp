// A Wayland client that shows the test pattern full-screen, so that the screen's pixels
// are known everywhere it covers. Runs on Qt's wayland platform until it is ended.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>

#include "tests/support/pattern.h"

namespace {

class PatternWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatio();
        const QSize pixels = size() * ratio;
        if (m_image.size() != pixels) {
            m_image = QImage(pixels, QImage::Format_RGB32);
            for (int y = 0; y < pixels.height(); ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(m_image.scanLine(y));
                for (int x = 0; x < pixels.width(); ++x) row[x] = kemro::test::PatternWord(x, y);
            }
            m_image.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), m_image);
    }

private:
    QImage m_image;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    PatternWindow window;
    window.setTitle(QStringLiteral("kemro test pattern"));
    window.showFullScreen();
    return app.exec();
}
