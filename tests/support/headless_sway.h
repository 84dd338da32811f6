// Test helpers for a real Wayland compositor: a headless sway of the test's own showing a
// known picture, a client of the tests' own that moves and presses a virtual pointer and
// reads the output back, and a bare compositor that offers no screen copy at all.
// Independent of the program's own Wayland code.
//
// sway refuses to run as root. A test run as root starts it as the user kemro-test
// (created with useradd when it is missing), in a runtime folder of mode 0700 that the
// user owns; the test, being root, may still reach its sockets. A test run as any other
// user starts sway as itself. sway is ended by its process id, never by name.
//
// The pointer and the read-back take output coordinates in device pixels; at an output
// scale of 2 the compositor's logical layout is half as large, which the helpers hide.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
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
};

class HeadlessSway {
public:
    // Why a headless sway cannot run here (sway or swaybg missing, no way to another user
    // as root), or nullopt if it can.
    static std::optional<std::string> Unavailable();

    // The status a test program ends with when sway cannot run: 77, which ctest counts as
    // skipped, unless KEMRO_REQUIRE_WAYLAND_TESTS is set (as in CI, where sway is
    // installed and a skip would hide a fault): then 1.
    static int SkipStatus();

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

// A client of the compositor's for tests: a virtual pointer on its first output, and
// copies of that output.
class WaylandTestClient {
public:
    // Connects to the socket at `display`. Throws std::runtime_error if it cannot, or if
    // the compositor lacks the virtual pointer or the screen copy.
    explicit WaylandTestClient(const std::string& display);
    ~WaylandTestClient();
    WaylandTestClient(const WaylandTestClient&) = delete;
    WaylandTestClient& operator=(const WaylandTestClient&) = delete;

    // The first output's size in device pixels.
    int Width() const;
    int Height() const;

    // Moves the pointer to (x, y) of the output, device pixels; the compositor has the
    // motion when this returns.
    void MoveTo(int x, int y);
    // Linux button codes: 0x110 left, 0x111 right.
    static constexpr std::uint32_t kLeft = 0x110;
    static constexpr std::uint32_t kRight = 0x111;
    void Press(std::uint32_t button = kLeft);
    void Release(std::uint32_t button = kLeft);

    // The whole output as the compositor shows it, row-major 0x00RRGGBB, one per device
    // pixel. Throws std::runtime_error if the copy fails.
    std::vector<std::uint32_t> ReadScreen();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A Wayland compositor with next to nothing: wl_shm and one 640 × 480 wl_output, served
// from a thread of the test process; without a screen copy, for the answer of a program
// that finds no way to copy the screen, or with a screen copy of its own making, whose
// pixel format, row order, protocol version and failures the test chooses.
struct FakeScreencopy {
    std::uint32_t version = 3;  // the zwlr_screencopy_manager_v1 offered
    std::uint32_t format = 1;   // wl_shm format of the buffers it asks for
    int bytesPerPixel = 4;      // of that format
    bool yInvert = false;       // rows stored bottom row first, and flagged so
    bool fail = false;          // every copy answers failed
    Picture picture;            // 0x00RRGGBB at each pixel of the output
    std::function<void(std::uint32_t rgb, std::uint8_t* pixel)> encode;  // into the format
};

class BareCompositor {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // Listens on a socket of its own. Throws std::runtime_error on failure.
    explicit BareCompositor(std::optional<FakeScreencopy> screencopy = std::nullopt);
    ~BareCompositor();
    BareCompositor(const BareCompositor&) = delete;
    BareCompositor& operator=(const BareCompositor&) = delete;

    const std::string& WaylandDisplay() const { return m_path; }

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

// A program run for a black-box test, with these variables added to (or, for an empty
// value, removed from) the environment, and its standard error collected.
struct Ran {
    int status = -1;  // the exit status, 128 + the signal for a signal, -1 if killed at
                      // the timeout
    std::string standardError;
};

class Program {
public:
    // Starts argv, its standard output into the file at standardOutput (made afresh) or,
    // when that is empty, /dev/null. Throws std::runtime_error if it cannot.
    Program(const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& standardOutput = "");
    // Kills it if it still runs.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether it has ended (it is reaped by Wait()).
    bool Running();
    // Waits for its end at most timeoutMs, and kills it then.
    Ran Wait(int timeoutMs);

private:
    void Drain(int timeoutMs);

    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_text;
    std::optional<int> m_status;
};

}  // namespace kemro::test
