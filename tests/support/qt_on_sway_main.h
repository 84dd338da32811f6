// The main of a Qt test program on a headless sway of its own: sway with the test picture,
// a test client on it, and Qt's Wayland platform on it, for the tests to reach through the
// two pointers given. RunQtTestsOnSway never returns: Qt 6.4's Wayland display can hang in
// its destructor, waiting for its event thread, so the application is never destroyed; and
// once sway is gone Qt's event thread ends the process itself, with status 1. So the end
// comes once, from whichever thread gets there first, with the tests' own status.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/headless_sway.h"
#include "tests/support/wayland_test_client.h"
#include "ui/toolkit.h"

namespace kemro::test {

namespace qt_on_sway {
inline std::unique_ptr<HeadlessSway> ownSway;
inline std::unique_ptr<WaylandTestClient> ownClient;
inline std::string runtime;
inline int result = 1;
inline std::once_flag ended;
inline QtMessageHandler qtHandler = nullptr;

[[noreturn]] inline void End() {
    std::call_once(ended, [] {
        std::fflush(stdout);
        std::fflush(stderr);
        ownClient.reset();
        ownSway.reset();
        if (!runtime.empty()) rmdir(runtime.c_str());
    });
    _exit(result);
}

inline void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("The Wayland connection"))) End();
    if (qtHandler) qtHandler(type, context, text);
}
}  // namespace qt_on_sway

[[noreturn]] inline void RunQtTestsOnSway(int argc, char** argv, const SwayOptions& options,
                                          HeadlessSway*& sway, WaylandTestClient*& client) {
    using namespace qt_on_sway;
    ownSway = std::make_unique<HeadlessSway>(options);
    sway = ownSway.get();
    if (!ownSway->WaitForPicture()) {
        std::fprintf(stderr, "sway does not show the test picture\n");
        End();
    }
    ownClient = std::make_unique<WaylandTestClient>(ownSway->WaylandDisplay());
    client = ownClient.get();
    // Qt wants a runtime folder of its own user's, mode 0700; sway's is another user's.
    char folder[] = "/tmp/kemro-qt-runtime-XXXXXX";
    if (!mkdtemp(folder)) End();
    runtime = folder;
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("WAYLAND_DISPLAY", ownSway->WaylandDisplay().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    unsetenv("DISPLAY");
    PrepareToolkit();
    qtHandler = qInstallMessageHandler(OnQtMessage);
    new QApplication(argc, argv);
    InstallFontSubstitutions();
    result = RUN_ALL_TESTS();
    End();
}

}  // namespace kemro::test
