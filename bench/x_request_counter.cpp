// Counts, at the X server, the image requests every client sends, by the process id of
// the client, and reports when a top-level window is mapped. bench/peers.py runs it beside
// the programs it compares, so that ticks and puts are counted outside the program under
// test, over all of its X connections.
//
// Through the RECORD extension it sees GetImage, PutImage, ShmGetImage and ShmPutImage
// only: RECORD hands over each recorded request whole, so recording anything larger (a
// plain PutImage of a whole view, say) would cost the server a copy of it. Its own
// connections are not counted. The owner of a connection is found with X-Resource's
// QueryClientIds, which knows the process id of local clients.
//
// Standard input takes one command a line; standard output answers one line each:
//   snap PID   ->  snap NS PID GETIMAGE SHMGETIMAGE PUTIMAGE SHMPUTIMAGE  (totals so far)
//   snapnext PID -> the same, as it stands just before the next screen read of PID (or
//                   after 2 s without one): a stretch between two such snapshots holds
//                   whole ticks, each read with the puts that follow it
//   off, on    ->  off NS, on NS   (recording stops, and starts again: the counts stay)
//   quit       ->  (exits; so does end of input)
// and, unasked, for every MapNotify of a child of the root window:
//   map NS WINDOW PID OVERRIDE_REDIRECT
// NS is CLOCK_MONOTONIC in nanoseconds when the line was made, PID 0 an unknown owner.
// The first line is "ready" once the recording runs.
#include <poll.h>
#include <time.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/res.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kFetchEveryMs = 50;
constexpr std::int64_t kSnapNextTimeoutNs = 2000000000;

constexpr std::uint8_t kPutImage = 72;
constexpr std::uint8_t kGetImage = 73;
constexpr std::uint8_t kShmPutImage = 3;
constexpr std::uint8_t kShmGetImage = 4;

// RECORD's categories of intercepted data.
constexpr std::uint8_t kFromClient = 1;
constexpr std::uint8_t kClientStarted = 2;
constexpr std::uint8_t kStartOfData = 4;
constexpr std::uint8_t kEndOfData = 5;

struct Counts {
    std::uint64_t get_image = 0;
    std::uint64_t shm_get_image = 0;
    std::uint64_t put_image = 0;
    std::uint64_t shm_put_image = 0;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "x_request_counter: %s\n", what);
    std::exit(1);
}

Connection Connect() {
    Connection c{xcb_connect(nullptr, nullptr)};
    if (xcb_connection_has_error(c.get())) Fail("cannot open the display");
    return c;
}

class Counter {
public:
    Counter() : m_ctl(Connect()), m_data(Connect()) {}

    void Start() {
        const xcb_query_extension_reply_t* record =
            xcb_get_extension_data(m_ctl.get(), &xcb_record_id);
        const xcb_query_extension_reply_t* res = xcb_get_extension_data(m_ctl.get(), &xcb_res_id);
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_ctl.get(), &xcb_shm_id);
        if (!record || !record->present) Fail("the X server has no RECORD extension");
        if (!res || !res->present) Fail("the X server has no X-Resource extension");
        m_shm_major = shm && shm->present ? shm->major_opcode : 0;
        Reply<xcb_res_query_version_reply_t> version{xcb_res_query_version_reply(
            m_ctl.get(), xcb_res_query_version(m_ctl.get(), 1, 2), nullptr)};
        if (!version || (version->server_major == 1 && version->server_minor < 2)) {
            Fail("the X server's X-Resource extension is older than 1.2");
        }

        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_ctl.get())).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_ctl.get(), screen->root, XCB_CW_EVENT_MASK, &mask);

        std::array<xcb_record_range_t, 2> ranges{};
        ranges[0].core_requests = {kPutImage, kGetImage};
        ranges[0].client_started = 1;
        if (m_shm_major != 0) {
            ranges[1].ext_requests.major = {m_shm_major, m_shm_major};
            ranges[1].ext_requests.minor = {kShmPutImage, kShmGetImage};
        }
        const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
        m_context = xcb_generate_id(m_ctl.get());
        xcb_generic_error_t* error = xcb_request_check(
            m_ctl.get(),
            xcb_record_create_context_checked(m_ctl.get(), m_context, 0, 1,
                                              m_shm_major != 0 ? 2 : 1, &clients, ranges.data()));
        if (error) {
            std::free(error);
            Fail("RECORD refused the context");
        }
        Enable();
    }

    // Returns false at end of input or on "quit".
    bool Run() {
        std::string line;
        for (;;) {
            DrainEvents();
            DrainRecorded();
            // The recorded requests are fetched on a timer, not as they come: waking on
            // every one of them would cost the server a wake-up per request. Only while
            // a snapshot waits for the next screen read are they taken as they come.
            ExpireWaitingSnap();
            std::array<pollfd, 3> fds{{{0, POLLIN, 0},
                                       {xcb_get_file_descriptor(m_ctl.get()), POLLIN, 0},
                                       {xcb_get_file_descriptor(m_data.get()), POLLIN, 0}}};
            const nfds_t watched = m_waiting_pid != 0 ? 3 : 2;
            if (poll(fds.data(), watched, m_waiting_pid != 0 ? 5 : kFetchEveryMs) < 0) continue;
            if (xcb_connection_has_error(m_ctl.get()) || xcb_connection_has_error(m_data.get())) {
                Fail("the display was lost");
            }
            if (fds[0].revents & (POLLIN | POLLHUP)) {
                char buf[256];
                const ssize_t n = read(0, buf, sizeof buf);
                if (n <= 0) return false;
                line.append(buf, static_cast<std::size_t>(n));
                for (std::size_t eol; (eol = line.find('\n')) != std::string::npos;) {
                    // Whatever is still queued at the server must be counted before
                    // answering: one round trip on the data connection's partner flushes
                    // nothing there, so drain what has already arrived.
                    DrainRecorded();
                    if (!Command(line.substr(0, eol))) return false;
                    line.erase(0, eol + 1);
                }
            }
        }
    }

    void Ready() {
        std::printf("ready\n");
        std::fflush(stdout);
    }

private:
    void Enable() {
        // Clients that came and went while nothing was recorded may have left their
        // resource bases to others.
        m_pid_of_base.clear();
        m_enable = xcb_record_enable_context(m_data.get(), m_context).sequence;
        xcb_flush(m_data.get());
        m_recording = true;
        // Counting starts only when the server says so: a snapshot taken before would
        // hold a stretch in which nothing was seen.
        m_started = false;
        while (m_recording && !m_started) {
            pollfd fd{xcb_get_file_descriptor(m_data.get()), POLLIN, 0};
            poll(&fd, 1, 1000);
            if (xcb_connection_has_error(m_data.get())) Fail("the display was lost");
            DrainRecorded();
        }
    }

    bool Command(const std::string& cmd) {
        if (cmd == "quit") return false;
        if (cmd == "off" && m_recording) {
            // The server answers the disable with the end of the data on the data
            // connection; what came before it is still counted.
            xcb_record_disable_context(m_ctl.get(), m_context);
            xcb_flush(m_ctl.get());
            while (m_recording) {
                pollfd fd{xcb_get_file_descriptor(m_data.get()), POLLIN, 0};
                poll(&fd, 1, 1000);
                if (xcb_connection_has_error(m_data.get())) Fail("the display was lost");
                DrainRecorded();
            }
        } else if (cmd == "on" && !m_recording) {
            Enable();
        }
        if (cmd == "off" || cmd == "on") {
            std::printf("%s %lld\n", cmd.c_str(), static_cast<long long>(MonotonicNs()));
            std::fflush(stdout);
        }
        unsigned pid = 0;
        if (std::sscanf(cmd.c_str(), "snap %u", &pid) == 1) PrintSnap(pid);
        if (std::sscanf(cmd.c_str(), "snapnext %u", &pid) == 1) {
            m_waiting_pid = pid;
            m_waiting_since = MonotonicNs();
        }
        return true;
    }

    void PrintSnap(std::uint32_t pid) {
        const Counts& c = m_by_pid[pid];
        std::printf("snap %lld %u %llu %llu %llu %llu\n", static_cast<long long>(MonotonicNs()),
                    pid, static_cast<unsigned long long>(c.get_image),
                    static_cast<unsigned long long>(c.shm_get_image),
                    static_cast<unsigned long long>(c.put_image),
                    static_cast<unsigned long long>(c.shm_put_image));
        std::fflush(stdout);
    }

    // A program that reads nothing any more still gets its answer.
    void ExpireWaitingSnap() {
        if (m_waiting_pid != 0 && MonotonicNs() - m_waiting_since > kSnapNextTimeoutNs) {
            PrintSnap(m_waiting_pid);
            m_waiting_pid = 0;
        }
    }

    // The process id of the client owning resource `id` (any XID of it, or its base).
    std::uint32_t PidOf(std::uint32_t id) {
        xcb_res_client_id_spec_t wanted{id, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        Reply<xcb_res_query_client_ids_reply_t> reply{xcb_res_query_client_ids_reply(
            m_ctl.get(), xcb_res_query_client_ids(m_ctl.get(), 1, &wanted), nullptr)};
        if (!reply) return 0;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
             xcb_res_client_id_value_next(&it)) {
            // Only the process id was asked for, so a one-word value is it.
            if (xcb_res_client_id_value_value_length(it.data) == 1) {
                return *xcb_res_client_id_value_value(it.data);
            }
        }
        return 0;
    }

    std::uint32_t PidOfClient(std::uint32_t xid_base) {
        auto it = m_pid_of_base.find(xid_base);
        if (it != m_pid_of_base.end()) return it->second;
        const std::uint32_t pid = PidOf(xid_base);
        m_pid_of_base[xid_base] = pid;
        return pid;
    }

    void DrainEvents() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_ctl.get())) {
            if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                const std::int64_t ns = MonotonicNs();
                std::printf("map %lld %u %u %u\n", static_cast<long long>(ns), map->window,
                            PidOf(map->window), map->override_redirect);
                std::fflush(stdout);
            }
            std::free(ev);
        }
    }

    void DrainRecorded() {
        while (m_recording) {
            void* raw = nullptr;
            xcb_generic_error_t* error = nullptr;
            if (!xcb_poll_for_reply(m_data.get(), m_enable, &raw, &error)) return;
            if (error) {
                std::free(error);
                Fail("RECORD reported an error");
            }
            if (!raw) {
                m_recording = false;
                return;
            }
            Reply<xcb_record_enable_context_reply_t> reply{
                static_cast<xcb_record_enable_context_reply_t*>(raw)};
            if (reply->category == kStartOfData) m_started = true;
            if (reply->category == kEndOfData) {
                m_recording = false;
                return;
            }
            if (reply->category == kClientStarted) {
                // A new client may take the resource base of one that has gone.
                m_pid_of_base.erase(reply->xid_base);
                continue;
            }
            if (reply->category != kFromClient) continue;
            if (reply->client_swapped) Fail("a client of the other byte order is not counted");
            Count(reply->xid_base, xcb_record_enable_context_data(reply.get()),
                  static_cast<std::size_t>(xcb_record_enable_context_data_length(reply.get())));
        }
    }

    // `data` holds one or more whole requests of one client.
    void Count(std::uint32_t xid_base, const std::uint8_t* data, std::size_t size) {
        Counts& c = m_by_pid[PidOfClient(xid_base)];
        std::size_t at = 0;
        while (at + 4 <= size) {
            const std::uint8_t major = data[at];
            const std::uint8_t minor = data[at + 1];
            std::uint16_t units16 = 0;
            std::memcpy(&units16, data + at + 2, 2);
            std::size_t units = units16;
            if (units == 0 && at + 8 <= size) {  // BIG-REQUESTS: the length follows
                std::uint32_t units32 = 0;
                std::memcpy(&units32, data + at + 4, 4);
                units = units32;
            }
            if (units == 0) break;
            const bool read = major == kGetImage ||
                              (m_shm_major != 0 && major == m_shm_major && minor == kShmGetImage);
            if (read && m_waiting_pid != 0 && m_pid_of_base[xid_base] == m_waiting_pid) {
                PrintSnap(m_waiting_pid);
                m_waiting_pid = 0;
            }
            if (major == kGetImage) ++c.get_image;
            if (major == kPutImage) ++c.put_image;
            if (m_shm_major != 0 && major == m_shm_major) {
                if (minor == kShmGetImage) ++c.shm_get_image;
                if (minor == kShmPutImage) ++c.shm_put_image;
            }
            at += units * 4;
        }
    }

    Connection m_ctl;
    Connection m_data;
    std::uint8_t m_shm_major = 0;
    xcb_record_context_t m_context = 0;
    unsigned m_enable = 0;
    bool m_recording = false;
    bool m_started = false;
    std::uint32_t m_waiting_pid = 0;  // a snapshot due just before this one's next read
    std::int64_t m_waiting_since = 0;
    std::map<std::uint32_t, std::uint32_t> m_pid_of_base;
    std::map<std::uint32_t, Counts> m_by_pid;
};

}  // namespace

int main() {
    Counter counter;
    counter.Start();
    counter.Ready();
    counter.Run();
    return 0;
}
