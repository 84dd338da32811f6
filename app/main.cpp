// kemro: a live screen colour sampler. Opens the desktop first, so that a missing or
// unsupported display is told in one line before any window or toolkit error appears.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        "Needs an X11 session (DISPLAY set; Wayland sessions are not supported yet).\n"
        "\n"
        "  --help       show this text\n"
        "  --version    show the version\n");
}

// Qt's own -display option names the display for the toolkit; the screen copy has to
// read the same one.
void TakeDisplayOption(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0) {
            setenv("DISPLAY", argv[i + 1], 1);
        }
    }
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
    TakeDisplayOption(argc, argv);

    kemro::OpenedDesktop opened = kemro::OpenDesktop();
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }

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
        std::fprintf(stderr, "kemro: %s; quitting\n", why.toLocal8Bit().constData());
        QCoreApplication::exit(1);
    };
    QObject::connect(&window, &kemro::TFkemro::DisplayLost, quit);
    QObject::connect(&window, &kemro::TFkemro::CaptureRefused, quit);
    window.show();
    return app.exec();
}
