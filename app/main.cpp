// kemro: a live screen colour sampler. Opens the desktop first, so that a missing or
// unsupported display is told in one line before any window or toolkit error appears, and
// then starts Qt on the platform that goes with that desktop.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/sample.h"
#include "app/version.h"
#include "platform/debug_line.h"
#include "platform/open_desktop.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace {

// Without qt6-wayland Qt cannot find its wayland plugin and aborts; say so first.
bool HaveWaylandPlugin() {
    for (const QString& dir : QCoreApplication::libraryPaths()) {
        const QDir platforms(dir + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty()) {
            return true;
        }
    }
    return false;
}

// The one line the program ends with, however many parts of it notice the end at once.
std::mutex g_lastLineLock;
bool g_lastLineSaid = false;

void SayLastLine(const std::string& line) {
    const std::lock_guard<std::mutex> lock(g_lastLineLock);
    if (!g_lastLineSaid) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    g_lastLineSaid = true;
}

bool LastLineSaid() {
    const std::lock_guard<std::mutex> lock(g_lastLineLock);
    return g_lastLineSaid;
}

QtMessageHandler g_qtHandler = nullptr;
std::string g_waylandDisplay;
std::string g_x11Display;
std::string g_platform;  // the Qt platform asked for, by -platform or QT_QPA_PLATFORM
// Until Qt has its platform, its plugin loader's warnings are held: where no platform
// starts they would come before the one line, and where a later one on the list starts
// they are said then.
bool g_platformUp = false;
std::vector<std::pair<QtMsgType, QString>> g_heldPluginWarnings;

// Qt's own list, from its last words: "Available platform plugins are: a, b, c."
std::string PluginsQtHas(const QString& fatal) {
    const QString marker = QStringLiteral("Available platform plugins are: ");
    const qsizetype at = fatal.indexOf(marker);
    if (at < 0) return {};
    QString list = fatal.mid(at + marker.size()).trimmed();
    if (list.endsWith(QLatin1Char('.'))) list.chop(1);
    return list.toStdString();
}

// Qt's Wayland and X11 plugins end the process themselves when their connection breaks
// (the compositor or the X server gone, or the window's connection killed by xkill), often
// before a tick of ours has noticed, with lines of their own: the program's one line takes
// their place, with the same exit status. On X11 it is the line the screen copy's
// connection gives for the same end.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("The X11 connection broke"))) {
        SayLastLine("kemro: lost the X display " + g_x11Display +
                    ": the X server closed the connection or went away; quitting");
        _exit(1);
    }
    if (text.startsWith(QLatin1String("The Wayland connection broke")) ||
        text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))) {
        SayLastLine("kemro: lost the Wayland compositor " + g_waylandDisplay +
                    ": the connection broke; quitting");
        _exit(1);
    }
    // Where none of the platforms asked for starts, Qt ends the process with abort() and
    // five lines of its own; the program ends with its one line and status 1.
    if (!g_platformUp && type == QtFatalMsg &&
        text.contains(QLatin1String("no Qt platform plugin could be initialized"))) {
        const std::string has = PluginsQtHas(text);
        SayLastLine("kemro: Qt cannot start the platform \"" + g_platform + "\"" +
                    (has.empty() ? std::string() : " (Qt has " + has + ")") +
                    "; without -platform and QT_QPA_PLATFORM kemro picks the one that goes "
                    "with the desktop");
        _exit(1);
    }
    // Once the program has said its last line, what Qt says as it is taken down is for
    // KEMRO_DEBUG alone: with the compositor gone, Qt 6.8's Wayland plugin may warn that it
    // cannot wake its event thread ("Failed to write to the pipe: Bad file descriptor").
    if (LastLineSaid() && type != QtFatalMsg && !kemro::DebugWanted()) return;
    // Qt 6.8 and later register the program with the portal's host registry under its
    // desktop entry's id (io.github.kemro.Kemro, where the package is installed the id the
    // portal finds). xdg-desktop-portal 1.22 refuses an id without an installed entry, as
    // for a start from the build tree, and Qt then warns at every start; the screen copy
    // works without the registration (the portal then knows the program as an unnamed
    // host program), so that warning is for KEMRO_DEBUG alone.
    if (context.category && std::strcmp(context.category, "qt.qpa.services") == 0 &&
        text.startsWith(QLatin1String("Failed to register with host portal")) &&
        !kemro::DebugWanted()) {
        return;
    }
    if (!g_platformUp && context.category && std::strcmp(context.category, "qt.qpa.plugin") == 0) {
        g_heldPluginWarnings.emplace_back(type, text);
        return;
    }
    if (g_qtHandler) g_qtHandler(type, context, text);
}

// kemro --sample: no window, and no connection of Qt's to a display. The portal's answers
// still come through Qt's event loop, which a core application runs; the other desktops
// need none.
int Sample(const kemro::CommandLine& commandLine, kemro::Desktop& desktop, int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto wait = [] {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const kemro::SampleOutcome outcome = kemro::SampleOnce(
        desktop, {*commandLine.sample, commandLine.extents, commandLine.form}, wait);
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        return 1;
    }
    std::fputs(outcome.lines.c_str(), stdout);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kemro: cannot write the colours to standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const kemro::CommandLine commandLine = kemro::ParseCommandLine(argc, argv);
    switch (commandLine.action) {
        case kemro::Action::kHelp:
            std::fputs(kemro::HelpText().c_str(), stdout);
            return 0;
        case kemro::Action::kVersion:
            std::printf("kemro %s\n", std::string(kemro::kVersion).c_str());
            return 0;
        case kemro::Action::kUsageError:
            std::fprintf(stderr, "%s\n%s", commandLine.error.c_str(), kemro::HelpText().c_str());
            return 2;
        case kemro::Action::kRun:
            break;
    }
    // Qt's -display names the display for the toolkit; the screen copy has to read the
    // same one.
    kemro::OpenRequest request;
    if (!commandLine.display.empty()) {
        setenv("DISPLAY", commandLine.display.c_str(), 1);
        request.x11Asked = true;
    }

    kemro::OpenedDesktop opened = kemro::OpenDesktop(request);
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    if (commandLine.sample) return Sample(commandLine, *opened.desktop, argc, argv);
    // Qt picks its platform by its own rules, which need not be the desktop's; and where
    // the one asked for cannot start it aborts. Both are settled here, before it starts.
    // -platform wins over QT_QPA_PLATFORM, as in Qt; an empty QT_QPA_PLATFORM is as none
    // to Qt, but an empty -platform is a name Qt would look for.
    std::string platform = commandLine.platform.value_or("");
    if (!commandLine.platform) {
        const char* env = std::getenv("QT_QPA_PLATFORM");
        platform = env ? env : "";
    }
    if (!commandLine.platform && platform.empty()) {
        platform = std::string(kemro::QtPlatformFor(*opened.kind));
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    } else if (const std::string mismatch = kemro::QtPlatformMismatch(platform, *opened.kind);
               !mismatch.empty()) {
        std::fprintf(stderr, "%s\n", mismatch.c_str());
        return 1;
    }
    if (platform.rfind("wayland", 0) == 0 && !HaveWaylandPlugin()) {
        std::fprintf(stderr,
                     "kemro: Qt's Wayland platform plugin is not installed (Debian: "
                     "qt6-wayland); it is what shows the window on Wayland\n");
        return 1;
    }
    if (const char* display = std::getenv("WAYLAND_DISPLAY")) g_waylandDisplay = display;
    if (const char* display = std::getenv("DISPLAY")) g_x11Display = display;
    g_platform = platform;
    g_qtHandler = qInstallMessageHandler(OnQtMessage);

    kemro::PrepareToolkit();
    QApplication::setApplicationName(QStringLiteral("kemro"));
    QApplication::setApplicationVersion(QString::fromLatin1(
        kemro::kVersion.data(), static_cast<qsizetype>(kemro::kVersion.size())));
    QApplication::setDesktopFileName(QStringLiteral("io.github.kemro.Kemro"));
    QApplication app(argc, argv);
    g_platformUp = true;
    for (const auto& [type, text] : g_heldPluginWarnings) {
        const QMessageLogContext plugin(nullptr, 0, nullptr, "qt.qpa.plugin");
        if (g_qtHandler) g_qtHandler(type, plugin, text);
    }
    g_heldPluginWarnings.clear();
    kemro::InstallFontSubstitutions();

    kemro::QtWindow window(*opened.desktop);
    window.SetColourForm(commandLine.form);
    QObject::connect(&window, &kemro::QtWindow::CopyFailed, [](const QString& why) {
        std::fprintf(stderr, "kemro: screen copy failed, keeping the last picture: %s\n",
                     why.toLocal8Bit().constData());
    });
    const auto quit = [](const QString& why) {
        SayLastLine("kemro: " + why.toStdString() + "; quitting");
        QCoreApplication::exit(1);
    };
    QObject::connect(&window, &kemro::QtWindow::DisplayLost, quit);
    QObject::connect(&window, &kemro::QtWindow::CaptureRefused, quit);
    window.show();
    return app.exec();
}
