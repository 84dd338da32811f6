// kemro: a live screen colour sampler. Opens the desktop first, so that a missing or
// unsupported display is told in one line before any window or toolkit error appears, and
// then starts Qt on the platform that goes with that desktop.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/open_desktop.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

namespace {

constexpr const char* kVersion = "0.13";

void PrintHelp() {
    std::printf(
        "Usage: kemro [Qt options]\n"
        "A live colour sampler: shows a 320 x 240 copy of the screen around a point, with\n"
        "nine averaging boxes, their average colours and the selected box's red, green and\n"
        "blue in hexadecimal. Press on the copy and drag to aim it anywhere on the screen.\n"
        "\n"
        "Desktops it copies live:\n"
        "  X11             any X11 session (DISPLAY, or Qt's -display option)\n"
        "  Wayland         compositors with the wlroots screen copy: sway, Hyprland, river,\n"
        "                  labwc and others (WAYLAND_DISPLAY); on sway the drag follows\n"
        "                  the pointer anywhere, elsewhere it follows the pointer's motion\n"
        "Not yet: Wayland desktops without the wlroots screen copy (GNOME, KDE), which\n"
        "offer only the ScreenCast portal, and a Wayland session reached through XWayland\n"
        "alone, whose copies come back black. Each of these is told in one line at start.\n"
        "\n"
        "  --help       show this text\n"
        "  --version    show the version\n");
}

// Qt's own -display option names the display for the toolkit; the screen copy has to
// read the same one.
bool TakeDisplayOption(int argc, char** argv) {
    bool given = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0) {
            setenv("DISPLAY", argv[i + 1], 1);
            given = true;
        }
    }
    return given;
}

// The Qt platform asked for: Qt's -platform option, else QT_QPA_PLATFORM.
std::string AskedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return argv[i + 1];
        }
    }
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env ? env : "";
}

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

QtMessageHandler g_qtHandler = nullptr;
std::string g_waylandDisplay;

// Qt's Wayland plugin ends the process itself when the compositor goes away, usually before
// a tick of ours has noticed, with two lines of its own: the program's one line takes their
// place, with the same exit status.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("The Wayland connection broke")) ||
        text.startsWith(QLatin1String("The Wayland connection experienced a fatal error"))) {
        SayLastLine("kemro: lost the Wayland compositor " + g_waylandDisplay +
                    ": the connection broke; quitting");
        _exit(1);
    }
    if (g_qtHandler) g_qtHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kemro %s\n", kVersion);
            return 0;
        }
    }
    kemro::OpenRequest request;
    request.x11Asked = TakeDisplayOption(argc, argv);

    kemro::OpenedDesktop opened = kemro::OpenDesktop(request);
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }
    // Qt picks its platform by its own rules, which need not be the desktop's; and where
    // the one asked for cannot start it aborts. Both are settled here, before it starts.
    const std::string asked = AskedPlatform(argc, argv);
    if (asked.empty()) {
        setenv("QT_QPA_PLATFORM", std::string(kemro::QtPlatformFor(opened.kind)).c_str(), 1);
    } else if (const std::string mismatch = kemro::QtPlatformMismatch(asked, opened.kind);
               !mismatch.empty()) {
        std::fprintf(stderr, "%s\n", mismatch.c_str());
        return 1;
    }
    const std::string platform =
        asked.empty() ? std::string(kemro::QtPlatformFor(opened.kind)) : asked;
    if (platform.rfind("wayland", 0) == 0 && !HaveWaylandPlugin()) {
        std::fprintf(stderr,
                     "kemro: Qt's Wayland platform plugin is not installed (Debian: "
                     "qt6-wayland); it is what shows the window on Wayland\n");
        return 1;
    }
    if (const char* display = std::getenv("WAYLAND_DISPLAY")) g_waylandDisplay = display;
    g_qtHandler = qInstallMessageHandler(OnQtMessage);

    kemro::PrepareToolkit();
    QApplication::setApplicationName(QStringLiteral("kemro"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setDesktopFileName(QStringLiteral("io.github.kemro.Kemro"));
    QApplication app(argc, argv);
    kemro::InstallFontSubstitutions();

    kemro::TFkemro window(*opened.desktop);
    QObject::connect(&window, &kemro::TFkemro::CopyFailed, [](const QString& why) {
        std::fprintf(stderr, "kemro: screen copy failed, keeping the last picture: %s\n",
                     why.toLocal8Bit().constData());
    });
    const auto quit = [](const QString& why) {
        SayLastLine("kemro: " + why.toStdString() + "; quitting");
        QCoreApplication::exit(1);
    };
    QObject::connect(&window, &kemro::TFkemro::DisplayLost, quit);
    QObject::connect(&window, &kemro::TFkemro::CaptureRefused, quit);
    window.show();
    return app.exec();
}
