// The stream's frame-rate cap from the spacing of the copies, with the times set by the
// test: when it follows the ticks, when it holds still, and when it drops for idleness.
#include "platform/portal/frame_pacing.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kemro {
namespace {

using std::chrono::milliseconds;
using Time = FramePacing::Time;

// Copies `count` times `gap` apart from `from`; the caps asked for, in order. `at` is
// left at the last copy.
std::vector<int> CopyEvery(FramePacing& pacing, Time& at, milliseconds gap, int count,
                           bool frames = true) {
    std::vector<int> caps;
    for (int i = 0; i < count; ++i) {
        at += gap;
        if (const std::optional<int> cap = pacing.Copied(at, frames)) caps.push_back(*cap);
    }
    return caps;
}

TEST(FramePacing, FollowsTheMedianGapOnceItKnowsEnoughOfThem) {
    const int gaps = static_cast<int>(FramePacing::kGaps);
    const struct {
        const char* name;
        milliseconds gap;
        int copies;  // the first copy gives no gap
        bool frames;
        std::vector<int> want;
    } rows[] = {
        {"one gap short of enough", milliseconds(20), gaps, true, {}},
        {"enough gaps at 20 ms: 50 a second", milliseconds(20), gaps + 1, true, {50}},
        {"1 ms: 1000 a second, the most", milliseconds(1), gaps + 1, true, {1000}},
        {"at 100 ms the first cap stays", milliseconds(100), gaps + 5, true, {}},
        {"within a quarter of the first cap (125 ms is 8)", milliseconds(125), gaps + 5, true, {}},
        {"just beyond a quarter (134 ms is 7)", milliseconds(134), gaps + 5, true, {7}},
        {"2 s: one a second, the least", milliseconds(2000), gaps + 1, true, {1}},
        {"no frame from the stream yet", milliseconds(20), gaps + 5, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FramePacing pacing;
        Time at{};
        EXPECT_EQ(CopyEvery(pacing, at, row.gap, row.copies, row.frames), row.want);
        EXPECT_EQ(pacing.Framerate(),
                  row.want.empty() ? FramePacing::kFirstFramerate : row.want.back());
    }
}

// One odd gap (a slow tick) does not move the median.
TEST(FramePacing, OneOddGapDoesNotMoveTheCap) {
    FramePacing pacing;
    Time at{};
    ASSERT_EQ(CopyEvery(pacing, at, milliseconds(20), 9), std::vector<int>{50});
    at += milliseconds(2000);
    EXPECT_EQ(pacing.Copied(at, true), std::nullopt);
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(20), 20), std::vector<int>{});
    EXPECT_EQ(pacing.Framerate(), 50);
}

TEST(FramePacing, RenegotiatesAtMostOnceEveryInterval) {
    PacingTimes times;
    times.renegotiateEvery = milliseconds(1000);
    FramePacing pacing(times);
    Time at{};
    ASSERT_EQ(CopyEvery(pacing, at, milliseconds(20), 9), std::vector<int>{50});
    // Faster at once: the median moves after five more gaps, but the cap waits for the
    // interval since the last renegotiation.
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(5), 100), std::vector<int>{});
    // 995 ms after it: still not; at 1005 ms, the new cap.
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(5), 99), std::vector<int>{});
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(5), 2), std::vector<int>{200});
}

TEST(FramePacing, DropsToOneAFrameASecondWhenTheCopiesStop) {
    PacingTimes times;
    times.idleAfter = milliseconds(1000);
    FramePacing pacing(times);
    Time at{};
    ASSERT_EQ(CopyEvery(pacing, at, milliseconds(20), 9), std::vector<int>{50});
    EXPECT_EQ(pacing.Checked(at + milliseconds(999)), std::nullopt) << "not idle yet";
    EXPECT_EQ(pacing.Checked(at + milliseconds(1000)), std::optional<int>(1));
    EXPECT_EQ(pacing.Checked(at + milliseconds(5000)), std::nullopt) << "idle already";
    // The pause is no gap: ticks again at 100 ms give 10 once kGaps gaps are known.
    at += milliseconds(5000);
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(100), 8), std::vector<int>{});
    EXPECT_EQ(CopyEvery(pacing, at, milliseconds(100), 1), std::vector<int>{10});
}

TEST(FramePacing, AStreamWithNoCopyAtAllGoesIdle) {
    FramePacing pacing;
    EXPECT_EQ(pacing.Checked(Time{} + milliseconds(1)), std::optional<int>(1));
}

}  // namespace
}  // namespace kemro
