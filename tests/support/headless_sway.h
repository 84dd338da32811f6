// A headless sway of the test's own showing a known picture. Independent of the program's
// own Wayland code.
//
// sway refuses to run as root. A test run as root starts it as the user kemro-test
// (created with useradd when it is missing), in a runtime folder of mode 0700 that the
// user owns; the test, being root, may still reach its sockets. A test run as any other
// user starts sway as itself. sway is ended by its process id, never by name.
//
// The read-back takes output coordinates in device pixels; at an output scale of 2 the
// compositor's logical layout is half as large, which the helpers hide.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kemro::test {

// 0x00RRGGBB for each device pixel of the output.
using Picture = std::function<std::uint32_t(int x, int y)>;

struct SwayOptions {
    int width = 1920;
    int height = 1080;
    // The background: a solid colour ("#336699"), or, when picture is set, that picture
    // drawn one pixel to one at the output's size.
    std::string colour = "#336699";
    Picture picture;
    // More configuration lines.
    std::vector<std::string> config;
    // Windows as sway's own defaults have them: tiled, with borders and title bars. Else
    // every window floats where sway centres it, without a border.
    bool swayDefaults = false;
};

class HeadlessSway {
public:
    // Why a headless sway cannot run here (sway or swaybg missing, no way to another user
    // as root), or nullopt if it can.
    static std::optional<std::string> Unavailable();

    // Starts sway and waits for its sockets. Throws std::runtime_error, with the end of
    // sway's log, if it does not come up.
    explicit HeadlessSway(const SwayOptions& options = {});
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    // The Wayland socket's absolute path: a WAYLAND_DISPLAY any client can use.
    const std::string& WaylandDisplay() const { return m_wayland; }
    // The IPC socket's path, for SWAYSOCK.
    const std::string& SwaySocket() const { return m_ipc; }
    pid_t Pid() const { return m_pid; }
    const SwayOptions& Options() const { return m_options; }

    // Runs a sway command ("output HEADLESS-1 scale 2"); true if sway says it succeeded.
    bool Command(const std::string& command) const;
    // sway's get_tree reply, or "" if it does not answer.
    std::string Tree() const;

    // Waits until the output shows `want`, width × height device pixels, checked on a
    // grid of pixels of a read-back: swaybg draws the background a moment after sway
    // starts, and again after the output changes. The pointer is moved to the bottom-right
    // corner first, where it hides. False if it does not within timeoutMs.
    bool WaitUntilShown(int width, int height, const Picture& want, int timeoutMs = 10000) const;
    // The same for the picture it was started with.
    bool WaitForPicture() const;

    // Ends sway at once (SIGKILL) and reaps it: a compositor lost under its clients.
    void Kill();

private:
    void Stop(int signal);
    std::string LogTail() const;

    SwayOptions m_options;
    std::string m_dir;
    std::string m_wayland;
    std::string m_ipc;
    pid_t m_pid = -1;
};

// The start of the main of a test binary on a headless sway: reads GoogleTest's flags,
// and where sway cannot run says so on standard error, naming `tests`, and gives the
// status to end with (SkipStatus()). nullopt where the tests can run.
std::optional<int> SkipWithoutSway(int& argc, char** argv, const char* tests);

}  // namespace kemro::test
