// Headless GNOME for tests: a private session bus, PipeWire and WirePlumber, mutter
// (--headless, one 1920 × 1080 virtual monitor, Wayland only) and the screen-sharing
// portal (xdg-desktop-portal with its GNOME backend), all in a temporary folder of their
// own: runtime folder, state, config, data, cache and home, so that nothing lands in the
// user's folders.
//
// Everything is ended by process id: the processes the session started, and those the
// private bus activated (the permission store, the document portal...), which end up
// children of pid 1 and are found by the session's XDG_RUNTIME_DIR in /proc/PID/environ.
//
// The session's D-Bus helpers (RemotePointer, ScreenGrab) need a Qt application object
// in the test process.
#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kemro::test {

class GnomeSession {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;

    // Whether mutter, the portal and the rest are installed; if not, says what is missing.
    static bool Available(std::string* missing = nullptr);

    // Starts everything and waits until the portal answers; throws std::runtime_error if
    // something does not come up.
    GnomeSession();
    ~GnomeSession();
    GnomeSession(const GnomeSession&) = delete;
    GnomeSession& operator=(const GnomeSession&) = delete;

    const std::string& BusAddress() const { return m_bus; }
    const std::string& RuntimeDir() const { return m_runtime; }
    const std::string& WaylandDisplay() const { return m_wayland; }
    // The state folder this session's clients get (XDG_STATE_HOME).
    const std::string& StateHome() const { return m_state; }
    // The variables a client of the session needs, as NAME=VALUE.
    std::vector<std::string> Environment() const;
    // Sets them in this process (before its first use of the session bus or Wayland).
    void Export() const;
    // A connection of the test's own to the session bus.
    QDBusConnection Bus() const;

    // Grants screen sharing of the virtual monitor to unsandboxed callers in the portal's
    // permission store, under a token of the test's choosing, as a user's earlier "Share"
    // would have; returns the token. The grant is for kemro by either id the portal may
    // know it by: '' (no registration) and its desktop entry's, which it registers under
    // where Qt does so and the entry is installed.
    std::string GrantScreenCast();
    // Whether the permission store holds screen-sharing data under `token`. The portal
    // writes a session's data there when the session closes; a start with the token
    // before that goes wrong (xdg-desktop-portal 1.16 may even crash).
    bool ScreenCastStored(const std::string& token);

    // Starts a client of the session (its output goes to the session's log).
    pid_t Spawn(const std::vector<std::string>& argv,
                const std::vector<std::string>& extraEnv = {}) const;
    // The same with its standard input on a pipe whose writing end `input` receives
    // (close-on-exec), and its standard error also into `errors` if that is not empty.
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                int* input, const std::string& errors = {}) const;
    pid_t MutterPid() const { return m_mutter; }
    bool MutterAlive() const;
    // Ends mutter at once, as a crash would.
    void KillMutter();
    // Ends another part the session started, by the program's name as started
    // ("dbus-daemon", "pipewire", "/usr/libexec/xdg-desktop-portal" ...), at once, as a
    // crash would. Throws std::runtime_error for a name it did not start.
    void KillPart(const std::string& program);

    // The last lines of the session's log, for a failure message.
    std::string LogTail() const;

private:
    void Stop();
    pid_t Start(const std::vector<std::string>& argv);
    void WaitForName(const std::string& name, std::chrono::milliseconds timeout);

    std::string m_base;
    std::string m_runtime;
    std::string m_state;
    std::string m_bus;
    std::string m_wayland = "wayland-0";
    std::string m_log;
    std::vector<pid_t> m_started;
    std::vector<std::pair<std::string, pid_t>> m_parts;  // each program started, by name
    pid_t m_mutter = -1;
};

}  // namespace kemro::test
