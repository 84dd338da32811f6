// The server side of libwayland: only here in the tests, for a compositor that lacks the
// screen copy, or has one of the test's own making.
#include <wayland-server.h>

#include "tests/support/bare_compositor.h"
#include "wlr-screencopy-unstable-v1-server-protocol.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kemro::test {

struct BareCompositor::Impl {
    std::string dir;
    wl_display* display = nullptr;
    int stop = -1;
    wl_event_source* stopSource = nullptr;
    std::optional<FakeScreencopy> screencopy;
    std::thread thread;

    ~Impl() {
        if (thread.joinable()) {
            const std::uint64_t one = 1;
            if (write(stop, &one, sizeof one) < 0) {
                // The thread is then stuck; nothing better to do than wait.
            }
            thread.join();
        }
        if (stopSource) wl_event_source_remove(stopSource);
        if (display) {
            wl_display_destroy_clients(display);
            wl_display_destroy(display);
        }
        if (stop >= 0) close(stop);
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

namespace {

using Impl = BareCompositor::Impl;

void ReleaseOutput(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}
const struct wl_output_interface kOutputRequests = {ReleaseOutput};

void BindOutput(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* output = wl_resource_create(client, &wl_output_interface,
                                             static_cast<int>(std::min(version, 3u)), id);
    if (!output) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(output, &kOutputRequests, nullptr, nullptr);
    wl_output_send_geometry(output, 0, 0, 170, 127, WL_OUTPUT_SUBPIXEL_UNKNOWN, "kemro", "bare",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED,
                        BareCompositor::kWidth, BareCompositor::kHeight, 60000);
    if (version >= 2) {
        wl_output_send_scale(output, 1);
        wl_output_send_done(output);
    }
}

// One frame: the region it copies, clamped to the output.
struct Frame {
    const FakeScreencopy* setup = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    bool copied = false;
};

void DestroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

void Copy(wl_client*, wl_resource* resource, wl_resource* bufferResource) {
    auto* frame = static_cast<Frame*>(wl_resource_get_user_data(resource));
    const FakeScreencopy& setup = *frame->setup;
    wl_shm_buffer* buffer = wl_shm_buffer_get(bufferResource);
    const int stride = frame->width * setup.bytesPerPixel;
    if (frame->copied) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_ALREADY_USED,
                               "the frame was copied before");
        return;
    }
    if (!buffer || wl_shm_buffer_get_width(buffer) != frame->width ||
        wl_shm_buffer_get_height(buffer) != frame->height ||
        wl_shm_buffer_get_stride(buffer) != stride ||
        wl_shm_buffer_get_format(buffer) != setup.format) {
        wl_resource_post_error(resource, ZWLR_SCREENCOPY_FRAME_V1_ERROR_INVALID_BUFFER,
                               "the buffer is not the one asked for");
        return;
    }
    frame->copied = true;
    if (setup.fail) {
        zwlr_screencopy_frame_v1_send_failed(resource);
        return;
    }
    wl_shm_buffer_begin_access(buffer);
    auto* data = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(buffer));
    for (int row = 0; row < frame->height; ++row) {
        const int stored = setup.yInvert ? frame->height - 1 - row : row;
        std::uint8_t* out = data + static_cast<std::size_t>(stored) * stride;
        for (int col = 0; col < frame->width; ++col) {
            setup.encode(setup.picture(frame->x + col, frame->y + row),
                         out + static_cast<std::size_t>(col) * setup.bytesPerPixel);
        }
    }
    wl_shm_buffer_end_access(buffer);
    zwlr_screencopy_frame_v1_send_flags(
        resource, setup.yInvert ? ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT : 0);
    zwlr_screencopy_frame_v1_send_ready(resource, 0, 0, 0);
}

const struct zwlr_screencopy_frame_v1_interface kFrameRequests = {Copy, DestroyResource, Copy};

void CaptureRegion(wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t,
                   wl_resource*, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height) {
    const auto* setup = static_cast<const FakeScreencopy*>(wl_resource_get_user_data(manager));
    wl_resource* resource = wl_resource_create(client, &zwlr_screencopy_frame_v1_interface,
                                               wl_resource_get_version(manager), id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* frame = new Frame{setup};
    frame->x = std::clamp(x, 0, BareCompositor::kWidth);
    frame->y = std::clamp(y, 0, BareCompositor::kHeight);
    frame->width = std::clamp(x + width, 0, BareCompositor::kWidth) - frame->x;
    frame->height = std::clamp(y + height, 0, BareCompositor::kHeight) - frame->y;
    wl_resource_set_implementation(resource, &kFrameRequests, frame, [](wl_resource* r) {
        delete static_cast<Frame*>(wl_resource_get_user_data(r));
    });
    zwlr_screencopy_frame_v1_send_buffer(
        resource, setup->format, static_cast<std::uint32_t>(frame->width),
        static_cast<std::uint32_t>(frame->height),
        static_cast<std::uint32_t>(frame->width * setup->bytesPerPixel));
    if (wl_resource_get_version(resource) >= ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION) {
        zwlr_screencopy_frame_v1_send_buffer_done(resource);
    }
}

void CaptureOutput(wl_client* client, wl_resource* manager, std::uint32_t id,
                   std::int32_t overlayCursor, wl_resource* output) {
    CaptureRegion(client, manager, id, overlayCursor, output, 0, 0, BareCompositor::kWidth,
                  BareCompositor::kHeight);
}

const struct zwlr_screencopy_manager_v1_interface kManagerRequests = {CaptureOutput, CaptureRegion,
                                                                      DestroyResource};

void BindScreencopy(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* setup = static_cast<FakeScreencopy*>(data);
    wl_resource* manager =
        wl_resource_create(client, &zwlr_screencopy_manager_v1_interface,
                           static_cast<int>(std::min(version, setup->version)), id);
    if (!manager) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(manager, &kManagerRequests, setup, nullptr);
}

int Stop(int fd, std::uint32_t, void* data) {
    std::uint64_t count = 0;
    if (read(fd, &count, sizeof count) < 0) {
        // Stopping anyway.
    }
    wl_display_terminate(static_cast<wl_display*>(data));
    return 0;
}

}  // namespace

BareCompositor::BareCompositor(std::optional<FakeScreencopy> screencopy) : m_impl(new Impl) {
    Impl& d = *m_impl;
    d.screencopy = std::move(screencopy);
    std::string dir = "/tmp/kemro-bare-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    d.dir = dir;
    m_path = dir + "/wayland-bare";

    d.display = wl_display_create();
    if (!d.display || wl_display_init_shm(d.display) != 0 ||
        !wl_global_create(d.display, &wl_output_interface, 3, nullptr, BindOutput)) {
        throw std::runtime_error("cannot make the bare compositor");
    }
    if (d.screencopy) {
        wl_display_add_shm_format(d.display, d.screencopy->format);
        if (!wl_global_create(d.display, &zwlr_screencopy_manager_v1_interface,
                              static_cast<int>(d.screencopy->version), &*d.screencopy,
                              BindScreencopy)) {
            throw std::runtime_error("cannot make the bare compositor's screen copy");
        }
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.data(), m_path.size());
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || wl_display_add_socket_fd(d.display, fd) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("the bare compositor cannot listen on " + m_path);
    }
    d.stop = eventfd(0, EFD_CLOEXEC);
    if (d.stop >= 0) {
        d.stopSource = wl_event_loop_add_fd(wl_display_get_event_loop(d.display), d.stop,
                                            WL_EVENT_READABLE, Stop, d.display);
    }
    if (!d.stopSource) throw std::runtime_error("the bare compositor cannot make its stop switch");
    d.thread = std::thread([display = d.display] { wl_display_run(display); });
}

BareCompositor::~BareCompositor() = default;

}  // namespace kemro::test
