// Where sway shows a client's window, asked over sway's IPC socket ($SWAYSOCK).
//
// A Wayland client learns pointer positions only relative to its own surface; sway's
// get_tree reply names each window's rectangle in layout coordinates (logical pixels, the
// output's position included), which turns those into screen positions.
//
// The reply is another program's output: it is read by json_reader.h, which refuses
// anything malformed and bounds the reply's bytes, values, depth and reading time, and
// every number is checked before use. Nothing here throws; a failure is nullopt.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/sampler.h"
#include "platform/wlroots/json_reader.h"

namespace kemro {

struct SwayWindow {
    Rect content;  // inside borders and title bar
    Point frame;   // the container's top-left, borders and title bar included, as sway moves it
};

// The window of process `pid` in a get_tree reply: its focused window if it has several,
// else its first visible one, else its first. nullopt when the process has no window there
// or the text is no JSON tree within `limits`. The tree's numbers are whole pixels: sway
// cuts off the fraction of a window it placed at half a pixel (it centres floating windows
// so).
std::optional<SwayWindow> FindSwayWindow(std::string_view json, int pid,
                                         const JsonLimits& limits = {});
// Its content rectangle.
std::optional<Rect> FindWindowInTree(std::string_view json, int pid, const JsonLimits& limits = {});

// Asks sway at socketPath for its tree and finds pid's window in it, waiting at most
// `timeout` in all, reading the reply included. nullopt if the socket does not answer, answers
// something else, or has no such window.
std::optional<SwayWindow> AskSwayWindow(const std::string& socketPath, int pid,
                                        std::chrono::milliseconds timeout);
std::optional<Rect> SwayWindowOf(const std::string& socketPath, int pid,
                                 std::chrono::milliseconds timeout);

// Whether a run_command reply says that every command in it succeeded.
bool SwayCommandSucceeded(std::string_view json);
// Runs a sway command ("[pid=42] move absolute position 716 393"); true if sway answers
// that it succeeded, within `timeout`.
bool RunSwayCommand(const std::string& socketPath, std::string_view command,
                    std::chrono::milliseconds timeout);

// sway's IPC on a thread of its own, so that a socket that never answers, answers a byte
// at a time or sends a huge tree never holds the window's thread: the window asks, and
// takes the answers when it next looks. Each request reads the tree, finds the window of
// `pid` in it and asks sway to put that window's container where it already is (which
// puts a window sway placed at half a pixel onto the whole pixel it is drawn at); each
// exchange with the socket waits `timeout` at most. A request asked for while another one
// waits to start replaces it. The destructor ends a request under way at once.
class SwayIpcWorker {
public:
    struct Answer {
        std::uint64_t serial = 0;          // the request's, as Ask() gave it
        std::optional<SwayWindow> window;  // nullopt: no window from the socket
        bool moveAnswered = false;         // sway answered the move, done or refused
        bool moved = false;                // and did it (it refuses for a tiled window)
    };

    SwayIpcWorker(std::string socketPath, int pid, std::chrono::milliseconds timeout);
    ~SwayIpcWorker();
    SwayIpcWorker(const SwayIpcWorker&) = delete;
    SwayIpcWorker& operator=(const SwayIpcWorker&) = delete;

    // Asks for the window's place; the serial of the request.
    std::uint64_t Ask();
    // Whether a request waits to start or is under way.
    bool Busy() const;
    // The answers that came since the last call, oldest first (the last 16 at most).
    std::vector<Answer> TakeAnswers();

private:
    void Run();

    const std::string m_socketPath;
    const int m_pid;
    const std::chrono::milliseconds m_timeout;
    int m_cancel = -1;  // an eventfd, readable once the worker is to stop
    std::atomic<bool> m_stoppingNow{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_working = false;
    std::uint64_t m_lastSerial = 0;
    std::uint64_t m_queued = 0;  // the request waiting to start, or 0
    std::vector<Answer> m_answers;

    std::thread m_thread;  // last: started once everything above is
};

}  // namespace kemro
