// Waiting in a test that runs Qt's event loop: the loop keeps turning (D-Bus replies, timers,
// the portal's signals arrive through it) until a condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace kemro::test {

// Runs the event loop until `done` holds or the time is up; whether it holds. Between two
// looks it sleeps `between` (to spare the processor while another process works).
template <typename F>
bool PumpUntil(F done, std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000),
               std::chrono::milliseconds between = std::chrono::milliseconds(0)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (between.count() > 0) std::this_thread::sleep_for(between);
    }
    return true;
}

}  // namespace kemro::test
