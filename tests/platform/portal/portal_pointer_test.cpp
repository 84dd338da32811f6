// The portal desktop's pointer: the window's own events, cursor metadata that comes late,
// and the window's origin taken from the two while both are still.
#include "platform/portal/portal_pointer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kemro {
namespace {

using Time = PortalPointer::Time;
using std::chrono::milliseconds;

// Checks PortalPointer by replaying scripted timelines against it, with every time passed in as a
// value, so nothing sleeps or reads a clock. A timeline's window events go straight to the
// pointer, while a metadata sample is held back and handed over by the next poll. The expectations
// sit in the poll steps; the other steps leave those fields unset. Steps run in the order listed,
// and their times must not run backwards within a timeline.
struct Step {
    enum Kind { kPress, kMove, kRelease, kSample, kPoll } kind;
    int ms = 0;  // when, from the start
    // The two kinds of coordinates differ by the window's origin, which no step states: a timeline
    // implies it, as sample minus local.
    Point at;    // local for the window's events, stream pixels for a sample
    // For a poll: what it must answer.
    bool leftDown = false;
    std::optional<Point> position;
    // Motion is expected just where there is no metadata; a poll that expects a position expects
    // this empty.
    std::optional<Point> motion;
};

Step Press(int ms, Point local) {
    return {Step::kPress, ms, local, false, std::nullopt, std::nullopt};
}
// Played with the left button held, so a move here is part of a drag.
Step Move(int ms, Point local) {
    return {Step::kMove, ms, local, false, std::nullopt, std::nullopt};
}
Step Release(int ms, Point local) {
    return {Step::kRelease, ms, local, false, std::nullopt, std::nullopt};
}
Step Sample(int ms, Point global) {
    return {Step::kSample, ms, global, false, std::nullopt, std::nullopt};
}
// Leaving out `motion` still checks something: the poll must then report none.
Step PollAt(int ms, bool down, std::optional<Point> position, std::optional<Point> motion = {}) {
    return {Step::kPoll, ms, {}, down, position, motion};
}

struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

// Each timeline gets a fresh pointer and no sample, so an origin learned in one cannot leak into
// the next.
void Play(const Timeline& t) {
    SCOPED_TRACE(t.name);
    PortalPointer pointer;
    // Keeps the latest sample alone: of two samples with no poll between them, the pointer would
    // see the second.
    std::optional<CursorSample> sample;
    const Time start{};
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
        const Step& s = t.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.ms) + " ms");
        const Time at = start + milliseconds(s.ms);
        switch (s.kind) {
            case Step::kPress:
                pointer.Window({PointerEventType::kPress, s.at, kLeftButton, std::nullopt}, at);
                break;
            case Step::kMove:
                pointer.Window({PointerEventType::kMove, s.at, kLeftButton, std::nullopt}, at);
                break;
            case Step::kRelease:
                pointer.Window({PointerEventType::kRelease, s.at, 0, std::nullopt}, at);
                break;
            case Step::kSample:
                // The serial goes up even when the position repeats, so a second sample at (500,
                // 400) still differs from the first.
                sample = CursorSample{s.at.x, s.at.y, at, sample ? sample->serial + 1 : 1};
                break;
            case Step::kPoll: {
                const PointerState state = pointer.Poll(sample, at);
                // EXPECT rather than ASSERT, so a wrong answer does not hide those of later steps.
                EXPECT_EQ(state.leftDown, s.leftDown);
                EXPECT_EQ(state.position, s.position);
                EXPECT_EQ(state.motionSincePress, s.motion);
                break;
            }
        }
    }
}

TEST(PortalPointer, WithoutMetadataTheMotionSinceThePressIsGiven) {
    // Motion is the latest local position minus the press: (-20, 300) - (100, 100) = (-120, 200).
    // It outlasts the release, so the last poll can still read where the drag ended.
    Play({"relative",
          {PollAt(0, false, std::nullopt), Press(10, {100, 100}),
           PollAt(20, true, std::nullopt, Point{0, 0}), Move(30, {130, 90}),
           Move(40, {-20, 300}),  // outside the window: the press grabbed the pointer
           PollAt(50, true, std::nullopt, Point{-120, 200}), Release(60, {-20, 300}),
           PollAt(70, false, std::nullopt, Point{-120, 200})}});
}

TEST(PortalPointer, AClickBetweenTwoPollsIsSeenOnce) {
    // The button is already up at 50 ms, yet that poll must report it down, or a click shorter
    // than the polling interval would be lost.
    Play({"click",
          {Press(10, {5, 5}), Release(12, {5, 5}), PollAt(50, true, std::nullopt, Point{0, 0}),
           PollAt(100, false, std::nullopt, Point{0, 0})}});
}

TEST(PortalPointer, OnlyTheLeftButtonCounts) {
    PortalPointer pointer;
    pointer.Window({PointerEventType::kPress, {5, 5}, kRightButton, std::nullopt}, Time{});
    EXPECT_FALSE(pointer.Poll(std::nullopt, Time{} + milliseconds(1)).leftDown);
    // The right button is still held here, so the left one has to be picked out of a mask of both.
    pointer.Window({PointerEventType::kPress, {5, 5}, kRightButton | kLeftButton, std::nullopt},
                   Time{});
    EXPECT_TRUE(pointer.Poll(std::nullopt, Time{} + milliseconds(2)).leftDown);
}

TEST(PortalPointer, MetadataGivesThePositionAndTheWindowBridgesItsLag) {
    // The first origin is (500, 400) - (50, 60) = (450, 340), so a move to (80, 70) gives (530,
    // 410). On a later press, a sample confirms that origin if it equals a local position plus the
    // origin: (510, 405) fits (60, 65), and the poll then answers (520, 410) for the newer (70,
    // 70). In the moved window, (60, 60) would give (510, 400) but the metadata says (600, 500),
    // so the metadata is used until the pointer settles.
    const Timeline timelines[] = {
        {"at rest the metadata is the position",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(101, true, Point{500, 400})}},
        {"no origin yet: the metadata, late as it is",
         {Sample(0, {500, 400}), Press(100, {50, 60}), Move(110, {60, 60}),
          PollAt(115, true, Point{500, 400})}},
        {"still for the settling time: the origin, then local plus origin",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(160, true, Point{500, 400}),
          Move(170, {80, 70}), PollAt(175, true, Point{530, 410}),
          // the metadata catches up: it is the position again
          Sample(190, {530, 410}), PollAt(195, true, Point{530, 410}),
          // motion faster than the metadata: the window's events lead
          Move(200, {90, 75}), Move(210, {100, 80}), Sample(215, {540, 415}),
          PollAt(216, true, Point{550, 420})}},
        {"after the release the metadata alone",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(160, true, Point{500, 400}),
          Move(170, {80, 70}), Release(171, {80, 70}), PollAt(175, false, Point{500, 400})}},
        {"an origin from an earlier drag is in doubt until it is confirmed",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(160, true, Point{500, 400}),
          Release(200, {50, 60}), PollAt(210, false, Point{500, 400}),
          // the window moved by (100, 100) since; the metadata saw the pointer go there
          Sample(1000, {600, 500}), Press(1100, {50, 60}), Move(1110, {60, 60}),
          PollAt(1112, true, Point{600, 500}),
          // (60, 60) plus the old origin is not where the metadata says
          Sample(1130, {610, 500}), PollAt(1131, true, Point{610, 500}),
          PollAt(1200, true, Point{610, 500}),  // settled: the origin is (550, 440)
          Move(1210, {70, 60}), PollAt(1211, true, Point{620, 500})}},
        {"metadata where the pointer came to rest for the press confirms the origin",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(160, true, Point{500, 400}),
          Release(200, {50, 60}), Sample(1000, {500, 400}), Press(1100, {50, 60}),
          Move(1110, {60, 65}), PollAt(1111, true, Point{510, 405})}},
        {"metadata on a later local position confirms the origin",
         {Sample(0, {500, 400}), Press(100, {50, 60}), PollAt(160, true, Point{500, 400}),
          Release(200, {50, 60}),
          // the metadata had not caught up with the pointer when it was pressed again
          Sample(1000, {480, 390}), Press(1100, {50, 60}), Move(1110, {60, 65}),
          Move(1120, {70, 70}), PollAt(1121, true, Point{480, 390}), Sample(1128, {510, 405}),
          PollAt(1130, true, Point{520, 410})}},
    };
    for (const Timeline& t : timelines) Play(t);
}

}  // namespace
}  // namespace kemro
