// What the screen-sharing portal's desktop costs on headless GNOME (mutter with software
// rendering, as on a machine without a GPU), on a still screen and on one that changes
// 60 times a second, at the window's first interval (100 ms) and at its shortest (1 ms):
// CPU time of this process (the desktop's tick: one pointer poll and one copy) and of
// mutter, per tick; frames streamed; the age of each new picture, from the frame's
// timestamp to the copy that delivered it. Then the program itself at 100 ms: its CPU
// and mutter's, and its resident memory.
//
//   portal_bench [seconds per run, default 5]
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/portal_desktop.h"
#include "tests/support/gnome_session.h"
#include "tests/support/process.h"

namespace {

using kemro::test::GnomeSession;

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double OwnCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long StatusKiB(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// Runs the event loop for `ms`, sleeping while nothing happens.
void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

class Pattern {
public:
    explicit Pattern(const GnomeSession& session) {
        m_pid = session.Spawn({KEMRO_PATTERN_CLIENT}, {}, &m_input);
    }
    ~Pattern() {
        kemro::test::StopChild(m_pid);
        close(m_input);
    }
    void Tell(const std::string& line) {
        const std::string text = line + "\n";
        if (write(m_input, text.data(), text.size()) < 0) std::perror("pattern client");
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

std::string GrantedFolder(GnomeSession& session) {
    const std::string folder = session.StateHome() + "/kemro";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/restore-token") << session.GrantScreenCast() << "\n";
    return folder;
}

void RunDesktop(GnomeSession& session, Pattern& pattern, bool busy, int intervalMs, int seconds) {
    pattern.Tell(busy ? "blink 900 500 120 80 16" : "pattern");
    kemro::PortalOptions options;
    options.tokens = kemro::TokenStore(GrantedFolder(session));
    kemro::Opened<kemro::PortalDesktop> opened = kemro::PortalDesktop::Open(options);
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return;
    }
    kemro::PortalDesktop& desktop = *opened.desktop;
    kemro::Capture capture;
    std::vector<double> ages;
    long ticks = 0;
    bool measuring = false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        desktop.PollPointer();
        const kemro::CopyResult r = desktop.CopyRect(800, 420, capture);
        if (!measuring) return;
        ++ticks;
        if (r.status == kemro::CopyStatus::kOk && desktop.Figures().lastAgeNs >= 0) {
            ages.push_back(static_cast<double>(desktop.Figures().lastAgeNs) * 1e-6);
        }
    });
    timer.start(intervalMs);
    Pump(2500);  // the first frame, and the frame rate settling on the ticks
    measuring = true;
    const auto frames0 = desktop.Figures().frames;
    const double own0 = OwnCpuSeconds();
    const double mutter0 = ProcessCpuSeconds(session.MutterPid());
    QElapsedTimer wall;
    wall.start();
    Pump(seconds * 1000);
    const double elapsed = static_cast<double>(wall.elapsed()) * 1e-3;
    const double own = OwnCpuSeconds() - own0;
    const double mutter = ProcessCpuSeconds(session.MutterPid()) - mutter0;
    const auto frames = desktop.Figures().frames - frames0;
    timer.stop();
    std::printf(
        "%-6s %4d ms  %7.1f ticks/s %6.1f frames/s (cap %4d)  client %6.3f ms/tick  mutter "
        "%6.3f ms/tick %6.1f ms/s  age median %5.1f ms p90 %5.1f ms\n",
        busy ? "busy" : "still", intervalMs, static_cast<double>(ticks) / elapsed,
        static_cast<double>(frames) / elapsed, desktop.Figures().maxFramerate,
        1e3 * own / static_cast<double>(std::max(ticks, 1L)),
        1e3 * mutter / static_cast<double>(std::max(ticks, 1L)), 1e3 * mutter / elapsed,
        Percentile(ages, 0.5), Percentile(ages, 0.9));
}

void RunProgram(GnomeSession& session, Pattern& pattern, bool busy, int seconds) {
    pattern.Tell(busy ? "blink 900 500 120 80 16" : "pattern");
    GrantedFolder(session);
    pid_t kemro = session.Spawn({KEMRO_PROGRAM});
    Pump(3000);  // start-up is not what this measures
    const double app0 = ProcessCpuSeconds(kemro);
    const double mutter0 = ProcessCpuSeconds(session.MutterPid());
    Pump(seconds * 1000);
    const double app = ProcessCpuSeconds(kemro) - app0;
    const double mutter = ProcessCpuSeconds(session.MutterPid()) - mutter0;
    std::printf(
        "program, %-5s screen, 100 ms: kemro %.2f%% of a core (%.3f ms/tick), mutter %.2f%%, "
        "kemro resident %.1f MiB (peak %.1f MiB)\n",
        busy ? "busy" : "still", 100 * app / seconds, 1e3 * app / (seconds * 10.0),
        100 * mutter / seconds, static_cast<double>(StatusKiB(kemro, "VmRSS")) / 1024,
        static_cast<double>(StatusKiB(kemro, "VmHWM")) / 1024);
    // Shared memory is mostly the stream's buffers, mapped from the compositor.
    std::printf("    resident: anonymous %.1f MiB, files %.1f MiB, shared memory %.1f MiB\n",
                static_cast<double>(StatusKiB(kemro, "RssAnon")) / 1024,
                static_cast<double>(StatusKiB(kemro, "RssFile")) / 1024,
                static_cast<double>(StatusKiB(kemro, "RssShmem")) / 1024);
    kemro::test::StopChild(kemro);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string missing;
    if (!GnomeSession::Available(&missing)) {
        std::fprintf(stderr, "portal_bench: %s is not installed\n", missing.c_str());
        return 77;
    }
    GnomeSession session;
    session.Export();
    QCoreApplication app(argc, argv);
    Pattern pattern(session);
    Pump(1500);

    // What mutter pays for the changing square alone, with nothing streamed.
    pattern.Tell("blink 900 500 120 80 16");
    Pump(1000);
    const double m0 = ProcessCpuSeconds(session.MutterPid());
    Pump(seconds * 1000);
    std::printf("mutter repainting the busy screen, nothing streamed: %.1f ms/s\n",
                1e3 * (ProcessCpuSeconds(session.MutterPid()) - m0) / seconds);

    for (const bool busy : {false, true}) {
        for (const int interval : {100, 1}) RunDesktop(session, pattern, busy, interval, seconds);
    }
    for (const bool busy : {false, true}) RunProgram(session, pattern, busy, seconds);
    return 0;
}
