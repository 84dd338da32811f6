// A desktop made of data, for tests of the window without a display: a screen picture
// of any size and a scripted pointer.
#pragma once

#include <cstdint>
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

    void SetCursor(Point p) { m_cursor = p; }
    void SetButton(bool down) {
        m_button = down;
        if (down) m_pressedSincePoll = true;
    }
    // A press and release that both happen before the next poll.
    void Click() { m_pressedSincePoll = true; }

    void FailNextCopy(std::string why) { m_failNext = std::move(why); }
    void LoseDisplay() { m_lost = true; }

    int Copies() const { return m_copies; }
    Point LastCopyOrigin() const { return m_lastOrigin; }

    ScreenSize PrimaryScreenSize() override { return m_lost ? ScreenSize{} : m_size; }
    Point CursorPos() override { return m_lost ? Point{} : m_cursor; }
    bool LeftButtonDown() override;
    CopyStatus CopyRect(int left, int top, Capture& into) override;
    bool DisplayLost() const override { return m_lost; }
    std::string ErrorText() const override { return m_error; }

private:
    ScreenSize m_size;
    std::vector<Color> m_pixels;
    Point m_cursor;
    bool m_button = false;
    bool m_pressedSincePoll = false;
    bool m_lost = false;
    std::string m_failNext;
    std::string m_error;
    int m_copies = 0;
    Point m_lastOrigin;
};

}  // namespace kemro
