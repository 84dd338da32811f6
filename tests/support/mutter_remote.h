// mutter's own D-Bus interfaces, which any client of the session bus may use with no
// dialog: org.gnome.Mutter.RemoteDesktop to move and press the pointer and press keys as
// a user would, and org.gnome.Mutter.ScreenCast to read the whole screen back.
// Independent of the program's portal code. Both need a Qt application object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/gnome_session.h"

namespace kemro::test {

class RemotePointer {
public:
    // A remote-desktop session over the virtual monitor; throws std::runtime_error.
    explicit RemotePointer(const GnomeSession& session);
    ~RemotePointer();
    RemotePointer(const RemotePointer&) = delete;
    RemotePointer& operator=(const RemotePointer&) = delete;

    void MoveTo(double x, double y);
    // mutter refuses a release without a press: a call that changes nothing sends nothing.
    void LeftButton(bool down);
    // A key by its evdev code (1 Escape, 28 Enter, 125 left Super).
    void Key(int code, bool down);

private:
    void Call(const char* method, const QList<QVariant>& arguments);

    QDBusConnection m_bus;
    std::string m_session;
    std::string m_screenCastSession;
    std::string m_stream;
    bool m_leftDown = false;
};

// The screen as 0xFFRRGGBB words, row-major.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> words;

    std::uint32_t At(int x, int y) const { return words[static_cast<std::size_t>(y) * width + x]; }
};

// Records the monitor (pointer hidden) until the first frame with pixels comes, and
// returns it; throws std::runtime_error after a few seconds without one.
Screenshot GrabScreen(const GnomeSession& session);

}  // namespace kemro::test
