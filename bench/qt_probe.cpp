// The yardsticks bench/peers.py sets beside the program from Qt alone:
//   qt_probe              an empty 487 x 293 QWidget: what showing a bare Qt window costs
//                         from exec to its first map, and what it keeps resident
//   qt_probe --grab MS    the same window grabbing the 320 x 240 screen rectangle at the
//                         top-left through QScreen::grabWindow every MS milliseconds and
//                         painting it: the plainest Qt grab-and-show loop
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace {

class GrabView : public QWidget {
public:
    explicit GrabView(int interval_ms) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 320, 240);
            update(0, 0, 320, 240);
        });
        m_timer.start(interval_ms);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!m_shot.isNull()) p.drawPixmap(0, 0, m_shot);
    }

private:
    QTimer m_timer;
    QPixmap m_shot;
};

}  // namespace

int main(int argc, char** argv) {
    int grab_ms = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--grab") == 0) grab_ms = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    QWidget plain;
    GrabView* grab = grab_ms >= 0 ? new GrabView(grab_ms) : nullptr;
    QWidget& window = grab ? *grab : plain;
    window.setWindowTitle(QStringLiteral("qt_probe"));
    window.move(grab ? 1200 : 195, grab ? 600 : 109);
    window.resize(487, 293);
    window.show();
    const int status = app.exec();
    delete grab;
    return status;
}
