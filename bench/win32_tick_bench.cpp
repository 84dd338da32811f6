// The Windows front end's tick source beside the multimedia timer, one run, ratios (no pass
// or fail): ticks a second at 1, 10 and 100 ms, each taken on the thread's message loop.
//   TickSource    win32/tick_source.h: a periodic waitable timer (high resolution where
//                 Windows has it) waited on with MsgWaitForMultipleObjectsEx beside the
//                 messages, as the window's loop waits
//   timeSetEvent  the multimedia timer at 1 ms resolution, each tick posted to the thread
//                 unless one is still waiting (ticks merge as the window's must)
//   win32_tick_bench [SECONDS]    each measurement that long (default 2); under Wine:
//                                 wine win32_tick_bench.exe
#include <windows.h>
// windows.h first: mmsystem.h needs its declarations.
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "win32/tick_source.h"

namespace {

volatile LONG g_pending = 0;
DWORD g_thread = 0;

void CALLBACK OnMultimediaTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (InterlockedExchange(&g_pending, 1) == 0) PostThreadMessageW(g_thread, WM_APP, 0, 0);
}

double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double TickSourceRate(int intervalMs, double seconds) {
    kemro::win32::TickSource ticks;
    if (!ticks.Valid()) return 0;
    ticks.Start(intervalMs);
    HANDLE handle = ticks.Handle();
    int count = 0;
    const double start = Now();
    while (Now() - start < seconds) {
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &handle, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) {
            ++count;
        } else if (woken == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    }
    ticks.Stop();
    return count / (Now() - start);
}

double MultimediaRate(int intervalMs, double seconds) {
    g_thread = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, before any post
    timeBeginPeriod(1);
    const MMRESULT timer = timeSetEvent(static_cast<UINT>(intervalMs), 0, OnMultimediaTick, 0,
                                        TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    int count = 0;
    const double start = Now();
    while (timer != 0 && Now() - start < seconds) {
        if (MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
            WAIT_OBJECT_0) {
            continue;
        }
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_APP) {
                InterlockedExchange(&g_pending, 0);
                ++count;
            }
        }
    }
    if (timer != 0) timeKillEvent(timer);
    timeEndPeriod(1);
    return count / (Now() - start);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: win32_tick_bench [SECONDS]\n");
        return 2;
    }
    std::printf("ticks a second on the message loop, %.1f s each:\n", seconds);
    std::printf("  interval  TickSource  timeSetEvent  ratio\n");
    for (const int interval : {1, 10, 100}) {
        const double source = TickSourceRate(interval, seconds);
        const double floor = MultimediaRate(interval, seconds);
        std::printf("  %5d ms  %10.0f  %12.0f  x%.2f\n", interval, source, floor,
                    floor > 0 ? source / floor : 0.0);
    }
    return 0;
}
