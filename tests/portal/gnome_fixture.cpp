/*
 * Runs a portal test binary's tests inside one headless GNOME session that lasts as long as the
 * run. RunWithGnome() owns the session and the pattern client, and lets the tests start only once
 * WaitForPattern() has seen the picture. The other functions reach the session and the client's
 * input through two file-level variables, so they work only while RunWithGnome() has them set.
 */
#include "tests/portal/gnome_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/support/pattern.h"

namespace kemro::test {
namespace {

GnomeSession* g_session = nullptr;
int g_patternInput = -1;

// Checks a sparse grid, (5, 7), (106, 7) and so on, instead of each pixel. The size is compared
// first, so a shot of another size counts as not showing the pattern yet.
bool ShowsPattern(const Screenshot& shot) {
    if (shot.width != GnomeSession::kWidth || shot.height != GnomeSession::kHeight) return false;
    for (int y = 7; y < shot.height; y += 97) {
        for (int x = 5; x < shot.width; x += 101) {
            if (shot.At(x, y) != PatternWord(x, y)) return false;
        }
    }
    return true;
}

}  // namespace

GnomeSession& Gnome() {
    return *g_session;
}

Screenshot WaitForPattern() {
    // The deadline is looked at only after a failed grab, so at least one grab is made however
    // slow the session is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        Screenshot shot = GrabScreen(Gnome());
        if (ShowsPattern(shot)) return shot;
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the test pattern did not show\n" + Gnome().LogTail());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string FreshStateFolder() {
    const std::filesystem::path folder = std::filesystem::path(Gnome().StateHome()) / "kemro";
    std::filesystem::remove_all(folder);
    return folder.string();
}

// The newline ends the command. A short write counts as a failure too, since the client would be
// left with half a line.
void TellPattern(const std::string& line) {
    const std::string text = line + "\n";
    if (write(g_patternInput, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the pattern client does not listen");
    }
}

int RunWithGnome(int argc, char** argv, TestApp app) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::string missing;
    if (!GnomeSession::Available(&missing)) {
        std::fprintf(stderr, "%s is not installed: skipping the headless GNOME tests\n",
                     missing.c_str());
        return 77;
    }
    int result = 1;
    try {
        GnomeSession session;
        g_session = &session;
        session.Export();
        std::unique_ptr<QCoreApplication> application;
        if (app == TestApp::kWidgets) {
            // Qt reads the platform when the application object is made, so this has to come
            // first, as does the session's exported environment.
            qputenv("QT_QPA_PLATFORM", "wayland");
            application = std::make_unique<QApplication>(argc, argv);
        } else {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        const pid_t pattern = session.Spawn({KEMRO_PATTERN_CLIENT}, {}, &g_patternInput);
        try {
            WaitForPattern();
            result = RUN_ALL_TESTS();
        } catch (...) {
            // The session is destroyed as the exception leaves the outer block, so the client is
            // ended before that.
            EndChild(pattern);
            throw;
        }
        EndChild(pattern);
        close(g_patternInput);
        // The application goes while the session it may be connected to still runs.
        application.reset();
        g_session = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "headless GNOME: %s\n", e.what());
        g_session = nullptr;
        return 1;
    }
    return result;
}

}  // namespace kemro::test
