// The sampling timer: a message timer whose ticks arrive through the event loop, at the
// interval to the precision the kernel keeps, with ticks that fell due while the loop was
// busy merged into one.
//
// QTimer cannot keep a 1 ms interval: it waits for whole milliseconds rounded up, so each
// tick comes a little later than the last, and once a tick is a full interval late Qt
// drops it (about 7 % of the ticks at 1 ms, with nothing else running). A periodic timerfd
// keeps its own schedule; reading it tells how many expirations passed, and any number of
// them makes one tick.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace kemro {

class TickTimer : public QObject {
    Q_OBJECT
public:
    explicit TickTimer(QObject* parent = nullptr);
    ~TickTimer() override;

    // Starts, or restarts, with the interval in milliseconds (more than 0).
    void start(int ms);
    void stop();
    bool isActive() const { return m_active; }

signals:
    void timeout();

private:
    void Expired();

    int m_fd = -1;  // the timerfd; -1 where the kernel offers none, and QTimer stands in
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_fallback;
    bool m_active = false;
};

}  // namespace kemro
