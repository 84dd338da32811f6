// The server side of libwayland: only here in the tests, for a compositor that lacks the
// screen copy.
#include <wayland-server.h>

#include "tests/support/headless_sway.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kemro::test {
namespace {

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
    wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, 640, 480, 60000);
    if (version >= 2) {
        wl_output_send_scale(output, 1);
        wl_output_send_done(output);
    }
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

struct BareCompositor::Impl {
    std::string dir;
    wl_display* display = nullptr;
    int stop = -1;
    wl_event_source* stopSource = nullptr;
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

BareCompositor::BareCompositor() : m_impl(new Impl) {
    Impl& d = *m_impl;
    std::string dir = "/tmp/kemro-bare-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    d.dir = dir;
    m_path = dir + "/wayland-bare";

    d.display = wl_display_create();
    if (!d.display || wl_display_init_shm(d.display) != 0 ||
        !wl_global_create(d.display, &wl_output_interface, 3, nullptr, BindOutput)) {
        throw std::runtime_error("cannot make the bare compositor");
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
    if (!d.stopSource) {
        throw std::runtime_error("the bare compositor cannot make its stop switch");
    }
    d.thread = std::thread([display = d.display] { wl_display_run(display); });
}

BareCompositor::~BareCompositor() = default;

}  // namespace kemro::test
