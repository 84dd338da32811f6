// A Wayland client that shows the test pattern full-screen, so that the screen's pixels
// are known everywhere it covers. Runs on Qt's wayland platform until it is ended.
//
// Lines on standard input change the picture:
//   square X Y W H RRGGBB    a solid square over the pattern (one at a time)
//   blink X Y W H MS         a square that changes colour every MS milliseconds, so that
//                            the compositor has something new to send all the time
//   pattern                  the pattern alone again
//   repaint                  the same picture painted again (the compositor sends a frame)
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <optional>

#include "tests/support/pattern.h"

namespace {

class PatternWindow : public QRasterWindow {
public:
    PatternWindow() {
        connect(&m_blink, &QTimer::timeout, this, [this] {
            m_colour = m_colour == 0xFF2040u ? 0x20FF40u : 0xFF2040u;
            update(m_square);
        });
    }

    void Command(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        if (words[0] == QLatin1String("repaint")) {
            update();
            return;
        }
        m_blink.stop();
        const QRect old = m_square;
        if (words[0] == QLatin1String("pattern")) {
            m_square = {};
        } else if (words.size() == 6) {
            m_square =
                QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
            if (words[0] == QLatin1String("square")) {
                m_colour = words[5].toUInt(nullptr, 16);
            } else if (words[0] == QLatin1String("blink")) {
                m_blink.start(words[5].toInt());
            }
        }
        update(old.united(m_square));
    }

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
        if (!m_square.isEmpty()) painter.fillRect(m_square, QColor::fromRgb(m_colour));
    }

private:
    QImage m_image;
    QRect m_square;
    QRgb m_colour = 0;
    QTimer m_blink;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "wayland");
    QGuiApplication app(argc, argv);
    PatternWindow window;
    window.setTitle(QStringLiteral("kemro test pattern"));
    window.showFullScreen();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buf, n);
        for (qsizetype eol; (eol = pending.indexOf('\n')) >= 0;) {
            window.Command(QString::fromLatin1(pending.left(eol)));
            pending.remove(0, eol + 1);
        }
    });
    return app.exec();
}
