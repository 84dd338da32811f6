// kemro --sample: SampleOnce over a synthetic desktop (the clamp, the waits for a first
// picture, each way it can fail), and the program itself on an Xvfb of its own against
// the X server's pixels.
#include "app/sample.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/averaging.h"
#include "core/colour_text.h"
#include "platform/synthetic/synthetic_desktop.h"
#include "tests/support/headless_sway.h"
#include "tests/support/program.h"
#include "tests/support/skip.h"
#include "tests/support/xvfb.h"

namespace kemro {
namespace {

// A screen where every pixel differs from its neighbours in all three channels: 0x00RRGGBB.
std::uint32_t ScreenRgb(int x, int y) {
    const auto r = static_cast<std::uint32_t>((x * 7 + y * 3) & 0xFF);
    const auto g = static_cast<std::uint32_t>((x * 5 + y * 11 + 40) & 0xFF);
    const auto b = static_cast<std::uint32_t>((x ^ (y * 13)) & 0xFF);
    return r << 16 | g << 8 | b;
}

constexpr std::array<Point, kPanelCount> kPoints = {{{20, 20},
                                                     {160, 20},
                                                     {300, 20},
                                                     {20, 120},
                                                     {160, 120},
                                                     {300, 120},
                                                     {20, 220},
                                                     {160, 220},
                                                     {300, 220}}};

// The nine lines worked out from the screen itself: each box's pixels summed and divided,
// truncating; a pixel beyond the 320 × 240 copy counts as 255 in every channel.
std::string WantLines(Point centre, const Extents& e, ColourForm form) {
    std::string lines;
    for (int i = 0; i < kPanelCount; ++i) {
        long sum[3] = {0, 0, 0};
        for (int dx = -e.left; dx <= e.right; ++dx) {
            for (int dy = -e.up; dy <= e.down; ++dy) {
                const int cx = kPoints[i].x + dx;
                const int cy = kPoints[i].y + dy;
                const bool outside = cx < 0 || cy < 0 || cx >= 320 || cy >= 240;
                const std::uint32_t rgb =
                    outside ? 0xFFFFFFu : ScreenRgb(centre.x - 160 + cx, centre.y - 120 + cy);
                sum[0] += (rgb >> 16) & 0xFF;
                sum[1] += (rgb >> 8) & 0xFF;
                sum[2] += rgb & 0xFF;
            }
        }
        const long area = static_cast<long>(e.left + e.right + 1) * (e.up + e.down + 1);
        const PanelResult average{static_cast<int>(sum[0] / area), static_cast<int>(sum[1] / area),
                                  static_cast<int>(sum[2] / area)};
        lines += std::to_string(i) + " " + ColourText(average, form) + "\n";
    }
    return lines;
}

std::vector<Color> SyntheticScreen(ScreenSize size) {
    std::vector<Color> pixels;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const std::uint32_t rgb = ScreenRgb(x, y);
            pixels.push_back(
                SwatchColor(static_cast<int>(rgb >> 16), (rgb >> 8) & 0xFF, rgb & 0xFF));
        }
    }
    return pixels;
}

constexpr ScreenSize kScreen{1024, 768};

TEST(SampleOnce, CopiesAroundTheCentreClampedAsADragIsAndAveragesTheNineBoxes) {
    struct Row {
        const char* name;
        Point centre;
        Extents extents;
        ColourForm form;
        Point clamped;
    };
    const Row rows[] = {
        {"inside the screen", {600, 400}, {}, ColourForm::kHex, {600, 400}},
        {"the top-left corner clamps", {0, 0}, {}, ColourForm::kHex, {160, 120}},
        {"left of and above the screen", {-50, -9}, {}, ColourForm::kDecimal, {160, 120}},
        {"the bottom-right corner clamps", {5000, 5000}, {}, ColourForm::kRgb, {864, 648}},
        {"one edge at a time", {1000, 10}, {}, ColourForm::kHexLower, {864, 120}},
        {"the smallest boxes", {300, 300}, {0, 0, 0, 0}, ColourForm::kHex, {300, 300}},
        {"the largest boxes reach past the copy",
         {700, 500},
         {20, 20, 20, 20},
         ColourForm::kOklch,
         {700, 500}},
        {"each side its own extent", {512, 384}, {0, 20, 3, 17}, ColourForm::kHsl, {512, 384}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyntheticDesktop desktop;
        desktop.SetScreen(kScreen, SyntheticScreen(kScreen));
        int waits = 0;
        const SampleOutcome outcome =
            SampleOnce(desktop, {row.centre, row.extents, row.form}, [&] { ++waits; });
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(desktop.Copies(), 1);
        EXPECT_EQ(desktop.LastCopyOrigin().x, row.clamped.x - 160);
        EXPECT_EQ(desktop.LastCopyOrigin().y, row.clamped.y - 120);
        EXPECT_EQ(outcome.lines, WantLines(row.clamped, row.extents, row.form));
    }
}

// No picture yet, then a copy on its way: neither holds a picture to average.
TEST(SampleOnce, WaitsWhileThereIsNoPictureYet) {
    SyntheticDesktop desktop;
    desktop.SetScreen(kScreen, SyntheticScreen(kScreen));
    int waits = 0;
    desktop.AnswerNextCopy({CopyStatus::kNotReady, {}});
    const SampleOutcome outcome = SampleOnce(desktop, {{600, 400}, {}, ColourForm::kHex}, [&] {
        // Not ready, then pending, then the picture.
        if (++waits == 1) desktop.AnswerNextCopy({CopyStatus::kPending, {}});
    });
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(desktop.Copies(), 1);  // the scripted answers are not counted
    EXPECT_EQ(outcome.lines, WantLines({600, 400}, {}, ColourForm::kHex));
}

TEST(SampleOnce, EachFailureIsOneLineAndNoColours) {
    const struct {
        const char* name;
        CopyResult answer;
        std::string error;
    } rows[] = {
        {"a failed copy", {CopyStatus::kFailed, "BadAlloc"}, "kemro: screen copy failed: BadAlloc"},
        {"refused",
         {CopyStatus::kRefused, "the screen share was refused"},
         "kemro: the screen share was refused"},
        {"the display lost",
         {CopyStatus::kDisplayLost, "lost the X display :9"},
         "kemro: lost the X display :9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SyntheticDesktop desktop;
        desktop.AnswerNextCopy(row.answer);
        const SampleOutcome outcome = SampleOnce(desktop, {{600, 400}, {}, ColourForm::kHex},
                                                 [] { ADD_FAILURE() << "waited"; });
        EXPECT_EQ(outcome.lines, "");
        EXPECT_EQ(outcome.error, row.error);
    }
}

// The portal learns the screen's size with its first picture; before that it guesses. A
// centre clamped to the guess is copied again where the real size puts it.
class SizeKnownFromTheFirstPicture final : public Desktop {
public:
    std::optional<PointerState> PollPointer() override { return std::nullopt; }
    void WindowPointer(const WindowPointerEvent&) override {}
    CopyResult CopyRect(int left, int top, Capture& into) override {
        origins.push_back({left, top});
        m_pictured = true;
        return screen.CopyRect(left, top, into);
    }
    ScreenSize ReadScreenSize() override { return m_pictured ? kScreen : ScreenSize{640, 480}; }
    SyntheticDesktop screen;
    std::vector<Point> origins;

private:
    bool m_pictured = false;
};

TEST(SampleOnce, ACentreTheFirstPictureMovesIsCopiedAgain) {
    SizeKnownFromTheFirstPicture desktop;
    desktop.screen.SetScreen(kScreen, SyntheticScreen(kScreen));
    const SampleOutcome outcome =
        SampleOnce(desktop, {{900, 700}, {}, ColourForm::kHex}, [] { ADD_FAILURE() << "waited"; });
    ASSERT_EQ(desktop.origins.size(), 2u);
    EXPECT_EQ(desktop.origins[0], (Point{480 - 160, 360 - 120}));
    EXPECT_EQ(desktop.origins[1], (Point{864 - 160, 648 - 120}));
    EXPECT_EQ(outcome.lines, WantLines({864, 648}, {}, ColourForm::kHex));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using Env = std::vector<std::pair<std::string, std::string>>;

// One run of the program with --sample, and the centre, extents and form its lines are of.
struct SampleRun {
    const char* name;
    std::vector<std::string> args;
    Point clamped;
    Extents extents;
    ColourForm form;
};

// Runs each in `env`, its output to a file in `dir`: status 0, nothing on standard error,
// the nine lines Ctrl+Shift+C would copy; and then nothing written but what was printed,
// not even the token's folder (XDG_STATE_HOME is dir/state). Removes what it made in dir.
void ExpectEachPrintsItsLines(const std::vector<SampleRun>& runs, const Env& env,
                              const std::string& dir) {
    const std::string out = dir + "/out";
    for (const SampleRun& run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> argv = {KEMRO_BINARY};
        argv.insert(argv.end(), run.args.begin(), run.args.end());
        test::Program kemro(argv, env, out);
        const test::Ran ran = kemro.Wait(20000);
        EXPECT_EQ(ran.status, 0) << ran.standardError;
        EXPECT_EQ(ran.standardError, "");
        EXPECT_EQ(ReadAll(out), WantLines(run.clamped, run.extents, run.form));
    }
    EXPECT_NE(access((dir + "/state").c_str(), F_OK), 0);
    unlink(out.c_str());
}

// The program on a real X server: what it prints is the server's own pixels averaged,
// with no window (it runs even where Qt could show none: its platform set to one that
// does not exist).
TEST(SampleProgram, PrintsTheXServersPixelsAveragedAndExits) {
    if (!test::Xvfb::Available()) GTEST_SKIP() << "no Xvfb";
    test::Xvfb xvfb("1024x768x24");
    test::SetRootPicture(xvfb.Display(), ScreenRgb);
    char dir[] = "/tmp/kemro-sample-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const Env env = {{"DISPLAY", xvfb.Display()},
                     {"WAYLAND_DISPLAY", ""},
                     {"XDG_SESSION_TYPE", ""},
                     {"QT_QPA_PLATFORM", "kemro-none"},
                     {"XDG_STATE_HOME", std::string(dir) + "/state"}};
    ExpectEachPrintsItsLines(
        {
            {"the default form and extents",
             {"--sample", "600,400"},
             {600, 400},
             {},
             ColourForm::kHex},
            {"a form and extents of its own",
             {"--format", "decimal", "--sample", "300,200", "--extent", "0,20,3,17"},
             {300, 200},
             {0, 20, 3, 17},
             ColourForm::kDecimal},
            {"clamped at the top-left",
             {"--sample=0,0", "--format=oklch"},
             {160, 120},
             {},
             ColourForm::kOklch},
            {"clamped at the bottom-right",
             {"--sample", "1023,767", "--extent", "20,20,20,20"},
             {864, 648},
             {20, 20, 20, 20},
             ColourForm::kHex},
        },
        env, dir);
    rmdir(dir);
}

// The program on a headless sway showing the same picture: the wlroots screen copy, no
// window (its platform set to one that does not exist, as above), the output's pixels.
// The pointer hides in the bottom-right corner, far from every box.
TEST(SampleProgram, PrintsTheSwayOutputsPixelsAveragedAndExits) {
    if (const auto why = test::HeadlessSway::Unavailable()) {
        if (test::SkipStatus() != 77) FAIL() << *why;
        GTEST_SKIP() << *why;
    }
    test::SwayOptions options;
    options.width = 1024;
    options.height = 768;
    options.picture = ScreenRgb;
    test::HeadlessSway sway(options);
    ASSERT_TRUE(sway.WaitForPicture());
    char dir[] = "/tmp/kemro-sample-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const Env env = {{"DISPLAY", ""},
                     {"WAYLAND_DISPLAY", sway.WaylandDisplay()},
                     {"SWAYSOCK", sway.SwaySocket()},
                     {"XDG_SESSION_TYPE", "wayland"},
                     {"QT_QPA_PLATFORM", "kemro-none"},
                     {"XDG_RUNTIME_DIR", dir},
                     {"XDG_STATE_HOME", std::string(dir) + "/state"}};
    ExpectEachPrintsItsLines(
        {
            {"the default form and extents",
             {"--sample", "600,400"},
             {600, 400},
             {},
             ColourForm::kHex},
            {"a form and extents of its own, clamped at the top-left",
             {"--format", "rgb-commas", "--sample", "10,10", "--extent", "20,0,17,3"},
             {160, 120},
             {20, 0, 17, 3},
             ColourForm::kRgbCommas},
        },
        env, dir);
    rmdir(dir);
}

// No desktop to copy, and a display lost: one line and status 1, nothing printed.
TEST(SampleProgram, NoDisplayIsOneLineAndStatusOne) {
    char dir[] = "/tmp/kemro-sample-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out";
    test::Program kemro(
        {KEMRO_BINARY, "--sample", "600,400"},
        {{"DISPLAY", ":kemro-no-such-display"}, {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", ""}},
        out);
    const test::Ran ran = kemro.Wait(20000);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.standardError.rfind("kemro: ", 0), 0u) << ran.standardError;
    EXPECT_EQ(std::count(ran.standardError.begin(), ran.standardError.end(), '\n'), 1)
        << ran.standardError;
    EXPECT_EQ(ReadAll(out), "");
    unlink(out.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace kemro
