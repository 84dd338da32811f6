/*
 * Turns a periodic kernel timer into Qt signals: start() arms the descriptor and enables a
 * notifier, which calls Expired() once the descriptor is readable, and a single read there takes
 * the whole count for one timeout(). If the constructor gets no descriptor, m_fd stays negative
 * and start() and stop() drive a QTimer instead.
 */
#include "ui/tick_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>

namespace kemro {

TickTimer::TickTimer(QObject* parent) : QObject(parent) {
    // Non-blocking, because the reads in stop() and Expired() may find no expiration and would
    // otherwise hold up the event loop.
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &TickTimer::Expired);
    } else {
        m_fallback.setTimerType(Qt::PreciseTimer);
        connect(&m_fallback, &QTimer::timeout, this, &TickTimer::timeout);
    }
}

TickTimer::~TickTimer() {
    // The notifier watches the descriptor, so it must go before the descriptor is closed.
    m_notifier.reset();
    if (m_fd >= 0) close(m_fd);
}

void TickTimer::start(int ms) {
    m_active = true;
    if (m_fd < 0) {
        m_fallback.start(ms);
        return;
    }
    // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns. A
    // period of zero would disarm the timer.
    const timespec period{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
    const itimerspec schedule{period, period};
    timerfd_settime(m_fd, 0, &schedule, nullptr);
    m_notifier->setEnabled(true);
}

void TickTimer::stop() {
    m_active = false;
    if (m_fd < 0) {
        m_fallback.stop();
        return;
    }
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
    m_notifier->setEnabled(false);
    // An expiration already counted must not tick after the stop.
    std::uint64_t expirations = 0;
    while (read(m_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
}

void TickTimer::Expired() {
    std::uint64_t expirations = 0;
    ssize_t n;
    do {
        n = read(m_fd, &expirations, sizeof expirations);
    } while (n < 0 && errno == EINTR);
    // Nothing to read (the timer was restarted meanwhile) is no tick.
    if (n != sizeof expirations || expirations == 0 || !m_active) return;
    emit timeout();
}

}  // namespace kemro
