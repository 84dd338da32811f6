// The one set of rules for a pointer known only from the window's own events: which press
// starts a drag, the left button latched between polls, the motion since the drag's
// press, and the window's origin, which the backend hands in and each drag's start drops.
#include "platform/window_pointer_tracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kemro {
namespace {

// Scripts of window events, origins and polls are run against a real WindowPointerTracker, and its
// answers are checked after each step. The small builder functions make Steps, a Timeline strings
// them together, and the first test plays each timeline on a tracker of its own, so state carries
// over between steps but not between timelines. Order matters: a poll can use up a latched press,
// and an origin or press changes what later polls answer. The last test feeds events that also
// carry a global position and expects it to have no effect.
struct Step {
    // Decides which of the fields below the test reads; the builders leave the others at neutral
    // values.
    enum Kind { kPress, kMove, kRelease, kOrigin, kPoll } kind;
    Point at;              // local for the window's events, screen for an origin
    unsigned buttons = 0;  // held after a window event
    // A window event: whether it must start a drag. A poll: what it must answer.
    bool startsDrag = false;
    // The latched answer, which can still be true after the button went up; the state straight
    // after an event is checked from buttons instead.
    bool leftDown = false;
    // Empty means the poll must report no position, not that the check is skipped; the same holds
    // for motion.
    std::optional<Point> position;
    std::optional<Point> motion;
};

// The builders fill Step by position, so a field added or moved there has to be followed in each
// of them. The buttons include the one just pressed.
Step Press(Point local, unsigned buttons, bool startsDrag) {
    return {Step::kPress, local, buttons, startsDrag, false, std::nullopt, std::nullopt};
}
// The left button counts as held unless told otherwise; a hover has to pass 0.
Step Move(Point local, unsigned buttons = kLeftButton) {
    return {Step::kMove, local, buttons, false, false, std::nullopt, std::nullopt};
}
// The buttons are those still held, so Release({85, 60}, kLeft) is another button going up while
// the left stays down.
Step Release(Point local, unsigned buttons = 0) {
    return {Step::kRelease, local, buttons, false, false, std::nullopt, std::nullopt};
}
Step Origin(Point screen) {
    return {Step::kOrigin, screen, 0, false, false, std::nullopt, std::nullopt};
}
Step Poll(bool down, std::optional<Point> position, std::optional<Point> motion) {
    return {Step::kPoll, {}, 0, false, down, position, motion};
}

// One scenario, its steps in the order they happen; the name shows up in a failure's trace.
struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

constexpr unsigned kLeft = kLeftButton;
constexpr unsigned kRight = kRightButton;
constexpr unsigned kMiddle = kMiddleButton;
constexpr std::nullopt_t kNone = std::nullopt;

// Motion is the latest local point minus the press that started the drag: from (100, 100) to (-20,
// 300) gives (-120, 200), and a release keeps that value. Once an origin is set, polls give a
// position instead: (100, 100) plus (400, 300) is (500, 400). No poll here expects both.
const Timeline kTimelines[] = {
    {"before any press: neither a position nor a motion",
     {Poll(false, kNone, kNone), Move({40, 40}, 0), Poll(false, kNone, kNone)}},
    {"a left press from up starts a drag; the motion is measured from it",
     {Press({100, 100}, kLeft, true), Poll(true, kNone, Point{0, 0}), Move({130, 90}),
      Move({-20, 300}),  // outside the window: the press grabbed the pointer
      Poll(true, kNone, Point{-120, 200}), Release({-20, 300}),
      Poll(false, kNone, Point{-120, 200})}},
    {"a press and release between two polls are seen once",
     {Press({5, 5}, kLeft, true), Release({5, 5}), Poll(true, kNone, Point{0, 0}),
      Poll(false, kNone, Point{0, 0})}},
    {"two clicks between two polls, then none",
     {Press({5, 5}, kLeft, true), Release({5, 5}), Press({9, 5}, kLeft, true), Release({9, 5}),
      Poll(true, kNone, Point{0, 0}), Poll(false, kNone, Point{0, 0})}},
    {"a right press from up is no drag, until the left joins it",
     {Press({10, 10}, kRight, false), Poll(false, kNone, kNone),
      Press({12, 10}, kRight | kLeft, true), Move({20, 10}, kRight | kLeft),
      Poll(true, kNone, Point{8, 0})}},
    {"a press of another button while the left is held keeps the drag and its press",
     {Press({50, 50}, kLeft, true), Move({60, 55}), Poll(true, kNone, Point{10, 5}),
      Press({70, 60}, kLeft | kRight, false), Move({80, 60}, kLeft | kRight),
      Poll(true, kNone, Point{30, 10}), Release({85, 60}, kLeft),  // the right one up
      Poll(true, kNone, Point{35, 10}), Release({85, 60}), Poll(false, kNone, Point{35, 10})}},
    {"the left button let go while another is held ends the drag",
     {Press({50, 50}, kLeft, true), Press({50, 50}, kLeft | kMiddle, false),
      Release({55, 50}, kMiddle), Poll(true, kNone, Point{5, 0}), Poll(false, kNone, Point{5, 0}),
      Press({60, 50}, kMiddle | kLeft, true), Poll(true, kNone, Point{0, 0})}},
    {"a release seen without its press leaves the drag ended",
     {Release({5, 5}), Poll(false, kNone, kNone)}},
    {"with the origin known: local plus origin, no motion",
     {Press({100, 100}, kLeft, true), Origin({400, 300}), Poll(true, Point{500, 400}, kNone),
      Move({-50, 20}), Poll(true, Point{350, 320}, kNone), Release({-50, 20}),
      Poll(false, Point{350, 320}, kNone)}},
    {"an origin found during the drag applies from the next poll",
     {Press({100, 100}, kLeft, true), Move({110, 100}), Poll(true, kNone, Point{10, 0}),
      Origin({1000, 0}), Poll(true, Point{1110, 100}, kNone)}},
    {"the next drag's start drops the origin: the window may have moved",
     {Press({100, 100}, kLeft, true), Origin({400, 300}), Release({100, 100}),
      Poll(true, Point{500, 400}, kNone), Press({20, 30}, kLeft, true), Move({25, 30}),
      Poll(true, kNone, Point{5, 0}), Origin({600, 300}), Poll(true, Point{625, 330}, kNone)}},
    {"a right press between drags keeps the origin",
     {Press({100, 100}, kLeft, true), Origin({400, 300}), Release({100, 100}),
      Poll(true, Point{500, 400}, kNone), Press({10, 10}, kRight, false), Release({10, 10}),
      Poll(false, Point{410, 310}, kNone)}},
    {"a left press while held keeps the origin: the window cannot move during a drag",
     {Press({100, 100}, kLeft, true), Origin({400, 300}), Press({120, 100}, kLeft, false),
      Poll(true, Point{520, 400}, kNone)}},
};

TEST(WindowPointerTracker, FollowsTheRulesOfEveryTimeline) {
    for (const Timeline& t : kTimelines) {
        SCOPED_TRACE(t.name);
        // A new tracker for each timeline, so no latch, press or origin leaks in from the one
        // before.
        WindowPointerTracker tracker;
        for (std::size_t i = 0; i < t.steps.size(); ++i) {
            const Step& s = t.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (s.kind) {
                case Step::kPress:
                case Step::kMove:
                case Step::kRelease: {
                    // Only the three window events reach this case, so what is neither a press nor
                    // a move is a release.
                    const PointerEventType type = s.kind == Step::kPress ? PointerEventType::kPress
                                                  : s.kind == Step::kMove
                                                      ? PointerEventType::kMove
                                                      : PointerEventType::kRelease;
                    // The last field, the toolkit's global position, stays empty here; the test
                    // below fills it.
                    const PointerChange change = tracker.Event({type, s.at, s.buttons, kNone});
                    // Checked for moves and releases too: their startsDrag is false, so neither
                    // may report a drag's start.
                    EXPECT_EQ(change == PointerChange::kDragStarted, s.startsDrag);
                    // LeftDown() follows the event at once, without the latch: after a quick press
                    // and release it is false, while the next poll still answers true.
                    EXPECT_EQ(tracker.LeftDown(), (s.buttons & kLeftButton) != 0);
                    // The local point is kept as it came, even outside the window, such as (-20,
                    // 300).
                    EXPECT_EQ(tracker.Local(), s.at);
                    break;
                }
                case Step::kOrigin:
                    tracker.SetOrigin(s.at);
                    EXPECT_EQ(tracker.Origin(), std::optional<Point>(s.at));
                    break;
                case Step::kPoll: {
                    // Polled once per step and checked from the saved state, since a second call
                    // could find the latch already used up.
                    const PointerState state = tracker.Poll();
                    EXPECT_EQ(state.leftDown, s.leftDown);
                    EXPECT_EQ(state.position, s.position);
                    EXPECT_EQ(state.motionSincePress, s.motion);
                    break;
                }
            }
        }
    }
}

TEST(WindowPointerTracker, TheToolkitsGlobalPositionIsIgnored) {
    // A Wayland toolkit reports the local position as the global one; trusting it would
    // put the pointer at the window's corner of the screen.
    WindowPointerTracker tracker;
    tracker.Event({PointerEventType::kPress, {10, 10}, kLeftButton, Point{10, 10}});
    tracker.Event({PointerEventType::kMove, {30, 15}, kLeftButton, Point{30, 15}});
    const PointerState state = tracker.Poll();
    // SetOrigin was never called, so there is no position, although both events carried a global
    // point.
    EXPECT_EQ(state.position, std::nullopt);
    // (30, 15) minus the press at (10, 10). The outer parentheses keep the macro from splitting
    // its arguments at the comma in the braces.
    EXPECT_EQ(state.motionSincePress, (Point{20, 5}));
}

}  // namespace
}  // namespace kemro
