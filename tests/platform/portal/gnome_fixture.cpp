/*
 * Runs one headless GNOME session for a whole test process and reads its screen back as pixels.
 * RunWithGnome() starts the session, then the Qt application, then the pattern client, and takes
 * them down in the opposite order, except that the client goes after the application. The session
 * pointer and the pipe to the client's input are shared state, so Gnome() works only after
 * StartGnome(), and TellPattern() only after ShowPattern(). The search functions find a dialog or
 * a window's copy by comparing a screenshot with the pattern, and Share() repeats such a search
 * between clicks.
 */
#include "tests/platform/portal/gnome_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/pattern.h"
#include "tests/support/process.h"
#include "tests/support/skip.h"

namespace kemro::test {
namespace {

GnomeSession* g_session = nullptr;
pid_t g_pattern = -1;
int g_patternInput = -1;

}  // namespace

// The size is checked first, so a screenshot of another size fails before a pixel is read. The
// points are 101 columns and 97 rows apart: a small square or a cursor can lie between them
// unseen, but a dialog cannot.
bool ShowsPattern(const Screenshot& shot) {
    if (shot.width != GnomeSession::kWidth || shot.height != GnomeSession::kHeight) return false;
    for (int y = 7; y < shot.height; y += 97) {
        for (int x = 5; x < shot.width; x += 101) {
            if (shot.At(x, y) != PatternWord(x, y)) return false;
        }
    }
    return true;
}

namespace {

// The limit is a squared distance of 192 over the three channels: all three may be off by 8 (3 *
// 64), or one alone by 13 (169), but not by 14 (196).
bool Near(std::uint32_t word, int r, int g, int b) {
    const int dr = static_cast<int>((word >> 16) & 0xFF) - r;
    const int dg = static_cast<int>((word >> 8) & 0xFF) - g;
    const int db = static_cast<int>(word & 0xFF) - b;
    return dr * dr + dg * dg + db * db <= 3 * 8 * 8;
}

// A neutral grey's level, or -1 for a colour.
int GreyLevel(std::uint32_t word) {
    const int r = static_cast<int>((word >> 16) & 0xFF);
    const int g = static_cast<int>((word >> 8) & 0xFF);
    const int b = static_cast<int>(word & 0xFF);
    // Blue may be up to 3 above red but not below it: 235, 235, 238 gives 235, while 235, 235, 234
    // counts as a colour.
    return std::abs(r - g) <= 2 && b >= r && b - r <= 3 ? r : -1;
}

// Sums the positions of matching pixels, so that Get() gives their mean, a point near the middle
// of a button even where its label leaves gaps. Fewer pixels than `atLeast` give a Spot that is
// not found; `atLeast` must be 1 or more, since the mean divides by the count.
struct Centroid {
    long x = 0, y = 0, n = 0;
    void Add(int px, int py) {
        x += px;
        y += py;
        ++n;
    }
    Spot Get(long atLeast) const {
        if (n < atLeast) return {};
        return {true, static_cast<int>(x / n), static_cast<int>(y / n)};
    }
};

}  // namespace

std::optional<ConsentDialog> FindConsentDialog(const Screenshot& shot) {
    // The bounds start inside out, so the first differing pixel sets all four. If none differs,
    // the width stays negative and the size check below answers with no dialog.
    ConsentDialog d{shot.width, shot.height, -1, -1, {}, false, {}, {}};
    // GNOME centres a dialog without a parent; other windows (the program's own, at the
    // top left) stay out of the middle third of the columns. GNOME 48's dialog reaches
    // higher than the middle third of the rows.
    for (int y = 0; y < shot.height; ++y) {
        // On a screen 1920 wide this looks at columns 640 to 1279, so `left` and `right` are cut
        // off there if something wider lies across the middle.
        for (int x = shot.width / 3; x < shot.width * 2 / 3; ++x) {
            if (shot.At(x, y) == PatternWord(x, y)) continue;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    }
    // Smaller than a dialog: a stray pixel or a cursor, no dialog.
    if (d.right - d.left < 200 || d.bottom - d.top < 100) return std::nullopt;
    // The limits are shares of the box just found: a dialog from row 300 to row 900 has its header
    // above row 400 and its lower half below row 600.
    Centroid pale, active, white, grey;
    std::map<std::uint32_t, long> headerGreys;
    const int middle = (d.top + d.bottom) / 2;
    const int header = d.top + (d.bottom - d.top) / 6;
    const int centre = (d.left + d.right) / 2;
    for (int y = d.top; y <= d.bottom; ++y) {
        for (int x = d.left; x <= d.right; ++x) {
            const std::uint32_t w = shot.At(x, y);
            // The buttons are in the header: Share on the right, Cancel on the left. Below
            // it GNOME 48 draws the picked monitor's outline in the same blue.
            if (y < header && x > centre && Near(w, 144, 183, 231)) pale.Add(x, y);
            if (y < header && x > centre && Near(w, 53, 132, 228)) active.Add(x, y);
            if ((w & 0xFFFFFFu) == 0xFFFFFFu && y > middle) white.Add(x, y);
            if (y < header && x < centre && GreyLevel(w) >= 0) ++headerGreys[w & 0xFFFFFFu];
        }
    }
    // Cancel's face is the commonest flat grey of the header's left half darker than the
    // header itself (GNOME 43: 217 on 235; GNOME 48: 230 on 250).
    std::uint32_t background = 0, face = 0;
    long most = 0;
    for (const auto& [word, n] : headerGreys) {
        // The commonest grey is taken as the header's own background; the button's face is then
        // looked for relative to it.
        if (n > most) most = n, background = word;
    }
    most = 0;
    for (const auto& [word, n] : headerGreys) {
        const int level = GreyLevel(word);
        // Level 192 and up leaves out dark text, and the gap of 8 leaves out shades that hardly
        // differ from the header. With 235 as the background, 217 passes and 230 does not.
        if (level >= 192 && level + 8 <= GreyLevel(background) && n > most) most = n, face = word;
    }
    // A face of 0 means that no grey qualified; the loop is then skipped and Cancel is reported as
    // not found.
    for (int y = d.top; y < header && face != 0; ++y) {
        for (int x = d.left; x < centre; ++x) {
            if ((shot.At(x, y) & 0xFFFFFFu) == face) grey.Add(x, y);
        }
    }
    // The active blue wins over the pale one, and `shareActive` is set before the fallback, so a
    // pale button gives a place to look at but is not taken as ready to press.
    d.share = active.Get(200);
    d.shareActive = d.share.found;
    if (!d.shareActive) d.share = pale.Get(200);
    d.monitorRow = white.Get(1000);
    d.cancel = grey.Get(200);
    return d;
}

// Each pixel that shows another place's pattern votes for a top-left corner. With (left, top) at
// (600, 300), a pixel at (150, 220) showing the word of (700, 400) lies 100, 100 into the copy and
// votes for (50, 120).
Spot FindCopyOnScreen(const Screenshot& shot, int left, int top, int minPixels) {
    std::map<std::pair<int, int>, int> votes;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const PatternPlace p = PlaceOf(shot.At(x, y));
            // The desktop's own pattern shows each word at its own place and must not vote, or it
            // would outnumber the copy.
            if (p.x < 0 || (p.x == x && p.y == y)) continue;
            const int i = p.x - left;
            const int j = p.y - top;
            if (i < 0 || j < 0 || i >= 320 || j >= 240) continue;
            ++votes[{x - i, y - j}];
        }
    }
    std::pair<std::pair<int, int>, int> best{{0, 0}, 0};
    for (const auto& v : votes) {
        if (v.second > best.second) best = v;
    }
    if (best.second < minPixels) return {};
    return {true, best.first.first, best.first.second};
}

// Blocks the calling thread for about 250 ms, in which this process handles no Qt events. The
// first move ends 3 columns and 2 rows short, so the second is a real motion even if the pointer
// was there already.
void Click(RemotePointer& pointer, int x, int y) {
    // GTK 4 (GNOME 48's dialog) takes a press on a button only after the pointer has
    // moved over it.
    pointer.MoveTo(x - 3, y - 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pointer.MoveTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pointer.LeftButton(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pointer.LeftButton(false);
}

bool Share(const ConsentDialog& dialog, std::chrono::milliseconds patience,
           const std::function<void()>& between) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kPaleBeforePick{1500};
    RemotePointer pointer(Gnome());
    const Clock::time_point deadline = Clock::now() + patience;
    // Counting from the start gives a dialog that is still fading in its full 1.5 seconds before
    // the first pick.
    Clock::time_point lastPick = Clock::now();
    std::optional<ConsentDialog> now = dialog;
    while (Clock::now() < deadline) {
        if (now && now->shareActive) {
            Click(pointer, now->share.x, now->share.y);
            pointer.MoveTo(1900, 1060);
            return true;
        }
        if (now && Clock::now() - lastPick >= kPaleBeforePick) {
            Click(pointer, now->monitorRow.x, now->monitorRow.y);
            lastPick = Clock::now();
        }
        // The caller's work runs before each new look, so a desktop waiting for the answer can go
        // on handling events. The screenshot may show no dialog at all; the loop then just looks
        // again until the deadline.
        between();
        now = FindConsentDialog(GrabScreen(Gnome()));
    }
    return false;
}

// Valid only between StartGnome() and EndGnome(): the pointer is not checked.
GnomeSession& Gnome() {
    return *g_session;
}

Screenshot WaitForPattern() {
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

// The folder is removed and not made again, so the path returned names nothing until somebody
// creates it.
std::string FreshStateFolder() {
    const std::filesystem::path folder = std::filesystem::path(Gnome().StateHome()) / "kemro";
    std::filesystem::remove_all(folder);
    return folder.string();
}

std::string GrantedStateFolder(std::string* token) {
    const std::string folder = FreshStateFolder();
    const std::string granted = Gnome().GrantScreenCast();
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the token is in the file
    // before the path is handed out.
    std::ofstream(folder + "/restore-token") << granted << "\n";
    if (token) *token = granted;
    return folder;
}

// The client acts on whole lines, hence the newline; a partial write counts as a failure.
void TellPattern(const std::string& line) {
    const std::string text = line + "\n";
    if (write(g_patternInput, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the pattern client does not listen");
    }
}

void StartGnome() {
    // The pointer is set before Export(), so EndGnome() can still delete the session if that
    // throws.
    g_session = new GnomeSession();
    g_session->Export();
}

void ShowPattern() {
    g_pattern = Gnome().Spawn({KEMRO_PATTERN_CLIENT}, {}, &g_patternInput);
    WaitForPattern();
}

// The client is stopped while its compositor still runs. RunWithGnome() also calls this after a
// failed start, when the pipe may be -1 and the session null; neither is then closed or deleted.
void EndGnome() {
    StopChild(g_pattern, SIGTERM);
    if (g_patternInput >= 0) close(g_patternInput);
    g_patternInput = -1;
    delete std::exchange(g_session, nullptr);
}

int RunWithGnome(int argc, char** argv, TestApp app) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing comes before the check for GNOME, so the test names can be read on a machine without
    // it.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::string missing;
    if (!GnomeSession::Available(&missing)) {
        std::fprintf(stderr, "%s is not installed: skipping the headless GNOME tests\n",
                     missing.c_str());
        return SkipStatus();
    }
    int result = 1;
    try {
        StartGnome();
        std::unique_ptr<QCoreApplication> application;
        if (app == TestApp::kWidgets) {
            // Qt reads the platform name when the application object is made, so it must be set
            // before that, and after StartGnome() has exported the session's environment.
            qputenv("QT_QPA_PLATFORM", "wayland");
            application = std::make_unique<QApplication>(argc, argv);
        } else {
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        ShowPattern();
        result = RUN_ALL_TESTS();
        // The application before the compositor it is a client of.
        application.reset();
        EndGnome();
    } catch (const std::exception& e) {
        // Unwinding has already destroyed the application, which lives inside the try block, so
        // here too it goes before the session.
        std::fprintf(stderr, "headless GNOME: %s\n", e.what());
        EndGnome();
        return 1;
    }
    return result;
}

}  // namespace kemro::test
