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

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/sampler.h"
#include "platform/wlroots/json_reader.h"

namespace kemro {

struct SwayWindow {
    Rect content;  // inside borders and title
    Point frame;   // the top-left of the window with its borders, as sway moves it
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

}  // namespace kemro
