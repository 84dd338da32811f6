/*
 * Connects to a compositor as a plain Wayland client, drives virtual pointers on it and reads its
 * output back through screencopy. The constructor binds the globals and makes the pointers; after
 * that each pointer call sends its request and makes a round trip, so the compositor has handled
 * it on return. Events arrive only while a call here dispatches them, and the listeners write what
 * they learn into the shared Impl, where the calls pick it up. A lost connection surfaces as
 * std::runtime_error.
 */
#include <wayland-client.h>

#include "tests/support/wayland_test_client.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kemro::test {
namespace {

// Milliseconds of the monotonic clock for event timestamps: 12 s and 345678901 ns give 12345. The
// cast wraps after about 49 days of uptime, as 32-bit Wayland timestamps do.
std::uint32_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

// Its address is given to libwayland as the listeners' data, so it must stay in place while the
// display is connected.
struct WaylandTestClient::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_output* output = nullptr;
    wl_seat* seat = nullptr;
    wl_shm* shm = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwlr_screencopy_manager_v1* copies = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwlr_virtual_pointer_v1* layoutPointer = nullptr;  // tied to no output
    int width = 0, height = 0;
    std::vector<std::string> globals;  // every interface the compositor offers

    // The frame being read back.
    struct Frame {
        // ReadScreen() fills this struct by position, so a change in the order of the fields here
        // must be made there as well.
        std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
        bool offered = false, offerDone = false, ready = false, failed = false;
    } frame;

    // Objects go before the connection they belong to, and those made from a manager before the
    // manager. Any pointer may still be null when the constructor gave up part-way.
    ~Impl() {
        if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
        if (layoutPointer) zwlr_virtual_pointer_v1_destroy(layoutPointer);
        if (pointers) zwlr_virtual_pointer_manager_v1_destroy(pointers);
        if (copies) zwlr_screencopy_manager_v1_destroy(copies);
        if (shm) wl_shm_destroy(shm);
        if (seat) wl_seat_destroy(seat);
        if (output) wl_output_destroy(output);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // Sends the queued requests and dispatches events until the compositor has answered all of
    // them.
    void Roundtrip() {
        if (wl_display_roundtrip(display) < 0) {
            throw std::runtime_error("the test client lost the compositor");
        }
    }

    // Called once for each global announced. The first of each wanted interface is bound and
    // further ones are only listed, so with several outputs the client works on the first
    // announced. A client may not bind a higher version than the one offered, hence the std::min.
    static void Global(void* data, wl_registry* r, std::uint32_t name, const char* iface,
                       std::uint32_t version) {
        auto* self = static_cast<Impl*>(data);
        const std::string_view i = iface;
        self->globals.emplace_back(i);
        if (i == wl_output_interface.name && !self->output) {
            self->output = static_cast<wl_output*>(
                wl_registry_bind(r, name, &wl_output_interface, std::min(version, 2u)));
            // Static because libwayland keeps the pointer, not a copy. The last two entries, name
            // and description, belong to version 4 events; bound at 2 at most, the output does not
            // send them, so they can be null.
            static constexpr wl_output_listener kListener = {
                [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, const char*, const char*, std::int32_t) {},
                [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h,
                   std::int32_t) {
                    // An output may list modes it is not using; only the current one gives the
                    // size. It is in device pixels, so 1920 × 1080 stays that at scale 2.
                    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
                    static_cast<Impl*>(d)->width = w;
                    static_cast<Impl*>(d)->height = h;
                },
                [](void*, wl_output*) {},
                [](void*, wl_output*, std::int32_t) {},
                nullptr,
                nullptr};
            wl_output_add_listener(self->output, &kListener, self);
        } else if (i == wl_seat_interface.name && !self->seat) {
            self->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        } else if (i == wl_shm_interface.name && !self->shm) {
            self->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        } else if (i == zwlr_virtual_pointer_manager_v1_interface.name && !self->pointers) {
            self->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
                r, name, &zwlr_virtual_pointer_manager_v1_interface, std::min(version, 2u)));
        } else if (i == zwlr_screencopy_manager_v1_interface.name && !self->copies) {
            // Version 3 brought the buffer_done event that ReadScreen() waits for before it
            // copies.
            self->copies = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(r, name, &zwlr_screencopy_manager_v1_interface, 3));
        }
    }
    // Does nothing but must exist: libwayland aborts when an event arrives for a null listener
    // entry.
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
};

WaylandTestClient::WaylandTestClient(const std::string& display) : m_impl(new Impl) {
    Impl& d = *m_impl;
    d.display = wl_display_connect(display.c_str());
    if (!d.display) throw std::runtime_error("the test client cannot connect to " + display);
    d.registry = wl_display_get_registry(d.display);
    static constexpr wl_registry_listener kRegistry = {Impl::Global, Impl::GlobalRemove};
    wl_registry_add_listener(d.registry, &kRegistry, &d);
    // Two round trips are needed: the first brings the globals and queues their binding, the
    // second brings the events of the bound objects, among them the output's mode. After one
    // alone, width would still be 0 and the check below would fail.
    d.Roundtrip();
    d.Roundtrip();
    if (!d.output || !d.seat || !d.shm || !d.pointers || !d.copies || d.width <= 0) {
        throw std::runtime_error("the compositor lacks what the test client needs");
    }
    // Tied to the output, so that absolute motion covers the output whatever its scale.
    d.pointer = zwlr_virtual_pointer_manager_v1_get_version(d.pointers) >= 2
                    ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
                          d.pointers, d.seat, d.output)
                    : zwlr_virtual_pointer_manager_v1_create_virtual_pointer(d.pointers, d.seat);
    // Made with the first, before any client of the tests' starts: a seat whose pointer
    // devices change later confuses none of them then.
    d.layoutPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(d.pointers, d.seat);
    // The compositor has made both pointer devices by the time the constructor returns.
    d.Roundtrip();
}

WaylandTestClient::~WaylandTestClient() = default;

int WaylandTestClient::Width() const {
    return m_impl->width;
}

int WaylandTestClient::Height() const {
    return m_impl->height;
}

// The position goes out as a fraction of the output's size: x = 960 of a width of 1920 is the
// middle at any scale. The protocol takes unsigned numbers, so x and y must not be negative. The
// frame request closes the group of events, as it does in the other pointer calls.
void WaylandTestClient::MoveTo(int x, int y) {
    Impl& d = *m_impl;
    zwlr_virtual_pointer_v1_motion_absolute(
        d.pointer, NowMs(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
        static_cast<std::uint32_t>(d.width), static_cast<std::uint32_t>(d.height));
    zwlr_virtual_pointer_v1_frame(d.pointer);
    d.Roundtrip();
}

// This pointer is tied to no output, so width and height stand for the compositor's whole layout
// in logical units. For one 1920-pixel output at scale 2 the layout is 960 wide, and x = 480 of
// 960 is its middle.
void WaylandTestClient::MoveToInLayout(int x, int y, int width, int height) {
    Impl& d = *m_impl;
    zwlr_virtual_pointer_v1_motion_absolute(
        d.layoutPointer, NowMs(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    zwlr_virtual_pointer_v1_frame(d.layoutPointer);
    d.Roundtrip();
}

// The button is a Linux input event code, as in wl_pointer. It stays down until Release() is
// called with the same code; nothing here keeps track of it.
void WaylandTestClient::Press(std::uint32_t button) {
    Impl& d = *m_impl;
    zwlr_virtual_pointer_v1_button(d.pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(d.pointer);
    d.Roundtrip();
}

void WaylandTestClient::Release(std::uint32_t button) {
    Impl& d = *m_impl;
    zwlr_virtual_pointer_v1_button(d.pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(d.pointer);
    d.Roundtrip();
}

// Gives one 0x00RRGGBB word per device pixel, top row first. The exchange has two stages: the
// compositor describes the buffers it accepts, then fills the one made to that description and
// reports ready or failed. Each stage has its own dispatch loop, which blocks until its event
// comes.
std::vector<std::uint32_t> WaylandTestClient::ReadScreen() {
    Impl& d = *m_impl;
    // Without this, ready left from an earlier read-back would end the second wait before the new
    // copy was made.
    d.frame = {};
    // The 0 leaves the pointer out of the copy.
    zwlr_screencopy_frame_v1* frame =
        zwlr_screencopy_manager_v1_capture_output(d.copies, 0, d.output);
    static constexpr zwlr_screencopy_frame_v1_listener kFrame = {
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t w,
           std::uint32_t h, std::uint32_t stride) {
            auto& f = static_cast<Impl*>(data)->frame;
            // The first usable offer wins. Both formats keep a pixel in 32 bits with blue lowest,
            // so the copying below serves either.
            if (f.offered || (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888))
                return;
            f = {format, w, h, stride, 0, true, false, false, false};
        },
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            static_cast<Impl*>(data)->frame.flags = flags;
        },
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
            static_cast<Impl*>(data)->frame.ready = true;
        },
        [](void* data, zwlr_screencopy_frame_v1*) {
            static_cast<Impl*>(data)->frame.failed = true;
        },
        [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
           std::uint32_t) {},
        [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
        [](void* data, zwlr_screencopy_frame_v1*) {
            static_cast<Impl*>(data)->frame.offerDone = true;
        }};
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, &d);
    while (!d.frame.offerDone && !d.frame.failed) {
        if (wl_display_dispatch(d.display) < 0) throw std::runtime_error("lost the compositor");
    }
    if (!d.frame.offered) {
        zwlr_screencopy_frame_v1_destroy(frame);
        throw std::runtime_error("the compositor offers no 32-bit RGB copy of the output");
    }
    // The stride is the compositor's choice and may exceed 4 × width, so sizes and row starts are
    // counted with it. At 1920 × 1080 with a stride of 7680 this is 8294400 bytes.
    const std::size_t size = std::size_t{d.frame.stride} * d.frame.height;
    const int fd = memfd_create("kemro-test-read-back", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        throw std::runtime_error("memfd for the read-back failed");
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    wl_shm_pool* pool = wl_shm_create_pool(d.shm, fd, static_cast<std::int32_t>(size));
    // Size, stride and format repeat the offer exactly; the protocol treats a buffer that differs
    // as an error.
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(d.frame.width),
                                  static_cast<std::int32_t>(d.frame.height),
                                  static_cast<std::int32_t>(d.frame.stride), d.frame.format);
    zwlr_screencopy_frame_v1_copy(frame, buffer);
    while (!d.frame.ready && !d.frame.failed) {
        if (wl_display_dispatch(d.display) < 0) throw std::runtime_error("lost the compositor");
    }
    std::vector<std::uint32_t> pixels;
    if (d.frame.ready) {
        pixels.resize(std::size_t{d.frame.width} * d.frame.height);
        const bool inverted = (d.frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        for (std::uint32_t y = 0; y < d.frame.height; ++y) {
            // Some compositors deliver the bottom row first and say so in the flags: at a height
            // of 1080, row 0 of the result is then row 1079 of the buffer.
            const std::uint32_t from = inverted ? d.frame.height - 1 - y : y;
            const auto* row =
                static_cast<const std::uint8_t*>(map) + std::size_t{from} * d.frame.stride;
            for (std::uint32_t x = 0; x < d.frame.width; ++x) {
                std::uint32_t p = 0;
                std::memcpy(&p, row + 4 * x, 4);
                // The top byte is alpha or undefined, depending on the format; cleared, the words
                // can be compared directly with those of a Picture.
                pixels[std::size_t{y} * d.frame.width + x] = p & 0xFFFFFF;
            }
        }
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    wl_buffer_destroy(buffer);
    wl_shm_pool_destroy(pool);
    munmap(map, size);
    close(fd);
    if (!d.frame.ready) throw std::runtime_error("the compositor failed the read-back");
    return pixels;
}

// Looks through all names announced, whether bound here or not, and matches the whole name.
bool WaylandTestClient::Offers(const std::string& interface) const {
    const auto& g = m_impl->globals;
    return std::find(g.begin(), g.end(), interface) != g.end();
}

}  // namespace kemro::test
