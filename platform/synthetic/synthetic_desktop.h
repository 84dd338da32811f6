// A desktop made of data, for tests of the window without a display: a screen picture
// of any size, a scripted pointer, scripted failures, and a record of what was asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace kemro {

class SyntheticDesktop final : public Desktop {
public:
    // A black screen of the given size.
    explicit SyntheticDesktop(ScreenSize size = {1024, 768});

    // The screen picture, row-major, one Color (0x00BBGGRR) a pixel.
    void SetScreen(ScreenSize size, std::vector<Color> pixels);
    void FillScreen(Color c);
    // Paints the part of r on the screen in c.
    void FillRect(Rect r, Color c);

    void SetCursor(Point p) { m_cursor = p; }
    void SetButton(bool down) {
        m_button = down;
        if (down) m_pressedSincePoll = true;
    }
    // A press and release that both happen before the next poll.
    void Click() { m_pressedSincePoll = true; }
    // The next polls cannot be answered.
    void FailPolls(bool fail) { m_failPolls = fail; }

    // The next copy answers with this status (and reason) instead of a picture, for the
    // rectangle asked for.
    void FailNextCopy(std::string why) { m_next = CopyResult{CopyStatus::kFailed, std::move(why)}; }
    void AnswerNextCopy(CopyResult result) { m_next = std::move(result); }
    void LoseDisplay() { m_lost = true; }

    int Copies() const { return m_copies; }
    int Polls() const { return m_polls; }
    Point LastCopyOrigin() const { return m_lastOrigin; }
    // Where the window said the next copy will be, the last time it did.
    std::optional<Point> ExpectedCopy() const { return m_expected; }
    const std::vector<WindowPointerEvent>& WindowEvents() const { return m_windowEvents; }

    std::optional<PointerState> PollPointer() override;
    void WindowPointer(const WindowPointerEvent& event) override {
        m_windowEvents.push_back(event);
    }
    CopyResult CopyRect(int left, int top, Capture& into) override;
    void ExpectNextCopy(Point topLeft) override { m_expected = topLeft; }
    ScreenSize ReadScreenSize() override { return m_size; }

private:
    ScreenSize m_size;
    std::vector<std::uint32_t> m_words;  // the picture as capture words, row-major
    Point m_cursor;
    bool m_button = false;
    bool m_pressedSincePoll = false;
    bool m_failPolls = false;
    bool m_lost = false;
    std::optional<CopyResult> m_next;
    int m_copies = 0;
    int m_polls = 0;
    Point m_lastOrigin;
    std::optional<Point> m_expected;
    std::vector<WindowPointerEvent> m_windowEvents;
};

}  // namespace kemro
