// kemro: a live screen colour sampler. Opens the desktop first, so that a missing or
// unsupported display is told in one line before any window or toolkit error appears.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/version.h"
#include "platform/open_desktop.h"
#include "ui/main_window.h"
#include "ui/toolkit.h"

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
    if (!commandLine.display.empty()) setenv("DISPLAY", commandLine.display.c_str(), 1);

    kemro::OpenedDesktop opened = kemro::OpenDesktop();
    if (!opened.desktop) {
        std::fprintf(stderr, "%s\n", opened.error.c_str());
        return 1;
    }

    kemro::PrepareToolkit();
    QApplication::setApplicationName(QStringLiteral("kemro"));
    QApplication::setApplicationVersion(QString::fromLatin1(
        kemro::kVersion.data(), static_cast<qsizetype>(kemro::kVersion.size())));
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
