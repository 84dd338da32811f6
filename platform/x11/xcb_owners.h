// Owners of what XCB hands out, for the X11 backend's files: replies, errors and events
// (from malloc) and connections. Includes XCB's header, so it stays in platform/x11/.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kemro {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// Replies, errors and events: XCB hands them out from malloc.
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, Disconnect>;

}  // namespace kemro
