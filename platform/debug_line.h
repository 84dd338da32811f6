// KEMRO_DEBUG=1 (any value but empty or "0"): what the desktop settled, one line each on
// standard error (which backend and why, the negotiated pixel format, size, rate and
// buffers, whether cursor metadata came, the X11 copy method). Without it nothing is said.
// Safe from any thread: each line is one write.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kemro {

// Read at each call, not once, so that a test can set it for one desktop.
inline bool DebugWanted() {
    const char* value = std::getenv("KEMRO_DEBUG");
    return value && *value && std::string_view(value) != "0";
}

// "kemro: debug: " and the line.
inline void DebugLine(const std::string& line) {
    if (!DebugWanted()) return;
    const std::string text = "kemro: debug: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace kemro
