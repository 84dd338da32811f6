// Test helpers for a real X server: an Xvfb of the test's own, pictures painted on its
// root window, and commands (xdotool and the like) run against it.
//
// The server is started with -displayfd, so it picks a free display itself, and with
// -noreset, so a root picture set by a helper connection outlives that connection. It is
// ended by its process id, never by name.
//
// Pixel values handed to SetRootPicture() are raw pixels of the root visual (0x00RRGGBB at
// depth 24, 5-6-5 at depth 16, 10-10-10 at depth 30): tests state exactly what lies in the
// frame buffer, with no rounding by a colour lookup in between.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kemro::test {

class Xvfb {
public:
    // Whether an Xvfb binary is on PATH.
    static bool Available();

    // Starts Xvfb with one screen as "WIDTHxHEIGHTxDEPTH" ("1920x1080x24", "1024x768x16")
    // and extra server arguments ({"-extension", "MIT-SHM"} to run without MIT-SHM).
    // Throws std::runtime_error if it does not come up.
    explicit Xvfb(const std::string& screen = "1920x1080x24",
                  const std::vector<std::string>& extraArgs = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N"
    const std::string& Display() const { return m_display; }
    pid_t Pid() const { return m_pid; }

    // Ends the server at once (SIGKILL) and reaps it: a display that is lost under its
    // clients.
    void Kill();

private:
    void Stop(int signal);

    pid_t m_pid = -1;
    std::string m_display;
};

// xtrace between clients and a server: a display of its own that forwards to the real
// one and logs every request, reply and event in the order it passes them on. Ended by its
// process id.
class XtraceProxy {
public:
    static bool Available();

    // Throws std::runtime_error if the proxy's display does not come up.
    explicit XtraceProxy(const std::string& realDisplay);
    ~XtraceProxy();
    XtraceProxy(const XtraceProxy&) = delete;
    XtraceProxy& operator=(const XtraceProxy&) = delete;

    // The proxy's display, for the client to open.
    const std::string& Display() const { return m_display; }
    // The log so far, a line each: "000:<:..." a request, "000:>:..." a reply or event.
    std::vector<std::string> Log() const;

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_logPath;
};

struct RootVisual {
    int width = 0;
    int height = 0;
    int depth = 0;
    int bitsPerPixel = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

// The root window's size and visual. Throws std::runtime_error on failure.
RootVisual QueryRootVisual(const std::string& display);

// Makes the root window's background a picture of raw pixels pixel(x, y) in the root
// visual's format, and clears the root to it; it stays after this connection closes.
// Throws std::runtime_error on failure.
void SetRootPicture(const std::string& display,
                    const std::function<std::uint32_t(int x, int y)>& pixel);

// Runs a command with DISPLAY set to display and waits for it; returns its exit status,
// or -1 if it could not be started or did not exit normally.
int RunOnDisplay(const std::string& display, const std::vector<std::string>& argv);

// RunOnDisplay(display, {"xdotool", args...}).
int Xdotool(const std::string& display, const std::vector<std::string>& args);

}  // namespace kemro::test
