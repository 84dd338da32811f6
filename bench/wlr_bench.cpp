// What a tick costs on a wlroots compositor: the window on Qt's wayland platform over the
// wlroots desktop, on a headless sway of the bench's own (pixman, as on a machine without a
// GPU), at intervals of 100 ms and 1 ms and output refresh rates of 60 and 1000 Hz. For
// each: ticks a second, copies that came back a second, the program's CPU time per tick
// (all its threads: the copy, the averaging, Qt's drawing and its Wayland thread) and the
// share of a core that the program and sway take. On a still screen, and with the capture
// moved by a pixel every tick, so that every tick converts, averages and repaints. Then,
// with the window's ticks stopped, a bare screen-copy client (bench/screencopy_client)
// on the same sway, its region moving too, and kemro's copies a second, CPU per copy and
// sway's share beside the bare client's, as ratios from this one run.
// The desktop copies by ext-image-copy-capture where sway offers it (sway 1.12), else by the
// wlroots screen copy; KEMRO_BENCH_WLR_SCREENCOPY=1 keeps to the wlroots copy, for the two
// side by side.
//   bench/wlr_bench [seconds per row]
#include <unistd.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wlroots/wlr_desktop.h"
#include "tests/support/headless_sway.h"
#include "tests/support/wayland_test_client.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace {

using namespace kemro;

std::uint32_t Picture(int x, int y) {
    return static_cast<std::uint32_t>(((x * 7 + y * 3) & 0xFF) << 16 |
                                      ((x * 5 + y * 11 + 40) & 0xFF) << 8 |
                                      ((x ^ (y * 13)) & 0xFF));
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// utime + stime of another process, in seconds.
double CpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::size_t at = end + 2;
    // Fields after the name start at 3 (state); utime and stime are 14 and 15.
    for (int field = 3; field < 14 && at != std::string::npos; ++field) at = text.find(' ', at) + 1;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    char* next = nullptr;
    const double user = std::strtod(text.c_str() + at, &next);
    const double system = std::strtod(next, nullptr);
    return (user + system) / ticks;
}

// The desktop, with the wall time the window spends in it counted: a copy that waits for
// the compositor blocks the window's thread that long.
class TimedDesktop final : public Desktop {
public:
    explicit TimedDesktop(Desktop& inner) : m_inner(inner) {}
    std::optional<PointerState> PollPointer() override { return m_inner.PollPointer(); }
    void WindowPointer(const WindowPointerEvent& event) override { m_inner.WindowPointer(event); }
    CopyResult CopyRect(int left, int top, Capture& into) override {
        const auto t0 = std::chrono::steady_clock::now();
        CopyResult r = m_inner.CopyRect(left, top, into);
        m_inCopy += std::chrono::steady_clock::now() - t0;
        return r;
    }
    void ExpectNextCopy(Point topLeft) override { m_inner.ExpectNextCopy(topLeft); }
    void ExpectNextCapture(const Capture& into) override { m_inner.ExpectNextCapture(into); }
    ScreenSize ReadScreenSize() override { return m_inner.ReadScreenSize(); }
    DesktopCapabilities Capabilities() const override { return m_inner.Capabilities(); }
    double SecondsInCopy() const { return std::chrono::duration<double>(m_inCopy).count(); }

private:
    Desktop& m_inner;
    std::chrono::steady_clock::duration m_inCopy{};
};

// Runs the event loop for a while. (QTest::qWait sleeps 10 ms between its rounds of
// events, which would hold the ticks back.)
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

long Ticks(const WlrCopyCounts& c) {
    return c.delivered + c.unchanged + c.pending + c.notReady;
}

// The end, once, from whichever thread gets there first: once sway is gone Qt's Wayland
// thread would end the process itself, with status 1 (and the application is never
// destroyed: Qt 6.4's Wayland display can hang in its destructor).
std::unique_ptr<test::HeadlessSway> g_sway;
std::string g_runtime;
std::once_flag g_ended;
QtMessageHandler g_qtHandler = nullptr;

[[noreturn]] void End(int status) {
    std::call_once(g_ended, [] {
        std::fflush(stdout);
        g_sway.reset();
        if (!g_runtime.empty()) rmdir(g_runtime.c_str());
    });
    _exit(status);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("The Wayland connection"))) End(0);
    if (g_qtHandler) g_qtHandler(type, context, text);
}

// What one row measured, for the comparison at the end.
struct Row {
    double copiesPerSecond = 0;
    double cpuPerCopy = 0;  // seconds
    double swayShare = 0;   // of a core
};

// The bare client for `seconds` at a 1 ms interval, the event loop running meanwhile;
// nullopt when it did not run.
std::optional<Row> RunBareClient(const test::HeadlessSway& sway, double seconds) {
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double sway0 = CpuSecondsOf(sway.Pid());
    client.start(QStringLiteral(KEMRO_SCREENCOPY_CLIENT),
                 {QString::number(seconds), QStringLiteral("1")});
    QEventLoop loop;
    QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(static_cast<int>(seconds * 1000) + 10000, &loop, &QEventLoop::quit);
    if (client.state() != QProcess::NotRunning) loop.exec();
    const double swayCpu = CpuSecondsOf(sway.Pid()) - sway0;
    if (client.state() != QProcess::NotRunning || client.exitCode() != 0) return std::nullopt;
    long copies = 0, failed = 0;
    double wall = 0, cpu = 0;
    const QByteArray out = client.readAllStandardOutput();
    if (std::sscanf(out.constData(), "copies %ld failed %ld seconds %lf cpu %lf", &copies, &failed,
                    &wall, &cpu) != 4 ||
        copies <= 0 || wall <= 0)
        return std::nullopt;
    return Row{copies / wall, cpu / static_cast<double>(copies), swayCpu / wall};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (const auto why = test::HeadlessSway::Unavailable()) {
        std::fprintf(stderr, "%s: no headless sway to measure on\n", why->c_str());
        return 1;
    }
    test::SwayOptions options;
    options.picture = Picture;
    g_sway = std::make_unique<test::HeadlessSway>(options);
    test::HeadlessSway* sway = g_sway.get();
    if (!sway->WaitForPicture()) End(1);
    auto client = std::make_unique<test::WaylandTestClient>(sway->WaylandDisplay());
    client->MoveTo(1919, 1079);

    char runtime[] = "/tmp/kemro-bench-runtime-XXXXXX";
    if (!mkdtemp(runtime)) End(1);
    g_runtime = runtime;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("WAYLAND_DISPLAY", sway->WaylandDisplay().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    unsetenv("DISPLAY");
    PrepareToolkit();
    g_qtHandler = qInstallMessageHandler(OnQtMessage);
    // Never destroyed, as in the window tests: Qt 6.4's Wayland display can hang there.
    new QApplication(argc, argv);
    InstallFontSubstitutions();

    WlrOptions wlr;
    wlr.display = sway->WaylandDisplay();
    wlr.swaySocket = sway->SwaySocket();
    if (const char* only = std::getenv("KEMRO_BENCH_WLR_SCREENCOPY"); only && *only == '1') {
        wlr.useExtImageCopyCapture = false;
    }
    Opened<WlrDesktop> opened = WlrDesktop::Open(wlr);
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        End(1);
    }
    WlrDesktop& desktop = *opened.desktop;
    std::printf("copies by %s\n", desktop.Protocol() == WlrProtocol::kExtImageCopyCapture
                                      ? "ext-image-copy-capture-v1"
                                      : "zwlr_screencopy_manager_v1");
    TimedDesktop timed(desktop);
    QtWindow window(timed);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) End(1);
    auto* interval = window.findChild<QAbstractSpinBox*>(QStringLiteral("SEinterval"));
    auto* right = window.findChild<QPushButton*>(QStringLiteral("Bright"));
    auto* left = window.findChild<QPushButton*>(QStringLiteral("Bleft"));

    // Moves the capture one pixel right or left, at the interval, so that every tick
    // copies another rectangle.
    QTimer nudge;
    nudge.setTimerType(Qt::PreciseTimer);
    bool toRight = true;
    QObject::connect(&nudge, &QTimer::timeout, [&] {
        (toRight ? right : left)->click();
        toRight = !toRight;
    });

    std::printf("%-6s %-9s %-7s %9s %9s %12s %12s %10s %9s\n", "screen", "interval", "refresh",
                "ticks/s", "copies/s", "CPU/tick", "copy wall", "kemro", "sway");
    std::optional<Row> kemroAtLimit;  // moving, 1 ms, 1000 Hz
    for (const bool moving : {false, true}) {
        for (const int hz : {60, 1000}) {
            sway->Command("output HEADLESS-1 mode --custom 1920x1080@" + std::to_string(hz) + "Hz");
            for (const int ms : {100, 1}) {
                interval->findChild<QLineEdit*>()->setText(QString::number(ms));
                if (moving) {
                    nudge.start(ms);
                } else {
                    nudge.stop();
                }
                RunFor(500);
                const WlrCopyCounts before = desktop.Counts();
                const double cpu0 = ProcessCpuSeconds();
                const double sway0 = CpuSecondsOf(sway->Pid());
                const double inCopy0 = timed.SecondsInCopy();
                const auto t0 = std::chrono::steady_clock::now();
                RunFor(static_cast<int>(seconds * 1000));
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                const WlrCopyCounts after = desktop.Counts();
                const double cpu = ProcessCpuSeconds() - cpu0;
                const double swayCpu = CpuSecondsOf(sway->Pid()) - sway0;
                const long ticks = Ticks(after) - Ticks(before);
                const double inCopy = timed.SecondsInCopy() - inCopy0;
                const long copies = after.ready - before.ready;
                if (moving && hz == 1000 && ms == 1 && copies > 0) {
                    kemroAtLimit =
                        Row{copies / wall, cpu / static_cast<double>(copies), swayCpu / wall};
                }
                std::printf(
                    "%-6s %6d ms %5d Hz %9.1f %9.1f %9.1f us %9.1f us %9.2f%% %8.2f%%\n",
                    moving ? "moving" : "still", ms, hz, ticks / wall,
                    (after.ready - before.ready) / wall, ticks > 0 ? 1e6 * cpu / ticks : 0.0,
                    ticks > 0 ? 1e6 * inCopy / ticks : 0.0, 100 * cpu / wall, 100 * swayCpu / wall);
                std::fflush(stdout);
            }
        }
    }

    // The bare client alone on the same sway: the window's ticks stopped.
    nudge.stop();
    interval->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
    RunFor(300);
    std::printf("\nbare screen-copy client, region moving, 1 ms:\n%-7s %9s %12s %9s\n", "refresh",
                "copies/s", "CPU/copy", "sway");
    std::optional<Row> bareAtLimit;
    for (const int hz : {60, 1000}) {
        sway->Command("output HEADLESS-1 mode --custom 1920x1080@" + std::to_string(hz) + "Hz");
        RunFor(300);
        const std::optional<Row> bare = RunBareClient(*sway, seconds);
        if (!bare) {
            std::fprintf(stderr, "wlr_bench: the bare screen-copy client did not run\n");
            End(1);
        }
        std::printf("%5d Hz %9.1f %9.1f us %8.2f%%\n", hz, bare->copiesPerSecond,
                    1e6 * bare->cpuPerCopy, 100 * bare->swayShare);
        if (hz == 1000) bareAtLimit = bare;
    }
    if (kemroAtLimit && bareAtLimit) {
        std::printf(
            "\nkemro ÷ bare client, moving, 1 ms, 1000 Hz: copies/s %.2f×, CPU per copy "
            "%.2f×, sway's share %.2f×\n",
            kemroAtLimit->copiesPerSecond / bareAtLimit->copiesPerSecond,
            kemroAtLimit->cpuPerCopy / bareAtLimit->cpuPerCopy,
            kemroAtLimit->swayShare / bareAtLimit->swayShare);
    }
    client.reset();
    End(0);
}
