#include "tests/support/fake_sway_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kemro::test {
namespace {

using Clock = std::chrono::steady_clock;

// A get_tree reply: a root whose one output holds `count` workspaces of a window each,
// none of them the program's, padded out to about `bytes`.
std::string HugeTree(std::size_t bytes) {
    std::string nodes;
    const std::string one =
        R"({"id": 7, "type": "con", "pid": 1, "name": "some window with a long title )"
        R"(that pads the tree out", "rect": {"x": 10, "y": 20, "width": 300, "height": 200},)"
        R"( "window_rect": {"x": 0, "y": 0, "width": 300, "height": 200}, "nodes": []})";
    while (nodes.size() + one.size() + 64 < bytes) {
        if (!nodes.empty()) nodes += ", ";
        nodes += one;
    }
    return R"({"id": 1, "type": "root", "nodes": [)" + nodes + "]}";
}

std::string Header(std::size_t length, std::uint32_t type) {
    std::string h = "i3-ipc";
    const auto n = static_cast<std::uint32_t>(length);
    h.append(reinterpret_cast<const char*>(&n), 4);
    h.append(reinterpret_cast<const char*>(&type), 4);
    return h;
}

}  // namespace

FakeSwaySocket::FakeSwaySocket(const std::string& folder, Manner manner) : m_manner(manner) {
    static std::atomic<int> serial{0};
    m_path = folder + "/fake-sway-ipc." + std::to_string(getpid()) + "." +
             std::to_string(serial++) + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.size() >= sizeof address.sun_path) throw std::runtime_error("path too long");
    std::memcpy(address.sun_path, m_path.data(), m_path.size());
    unlink(m_path.c_str());
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 ||
        bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 64) != 0 || pipe2(m_wake, O_CLOEXEC) != 0) {
        if (m_listen >= 0) close(m_listen);
        throw std::runtime_error("cannot listen at " + m_path);
    }
    m_thread = std::thread([this] { Serve(); });
}

FakeSwaySocket::~FakeSwaySocket() {
    const char stop = 1;
    if (write(m_wake[1], &stop, 1) != 1) {
        // The thread then ends with the next connection's end; nothing else to do.
    }
    m_thread.join();
    close(m_listen);
    close(m_wake[0]);
    close(m_wake[1]);
    unlink(m_path.c_str());
}

// One thread for all connections: each is read from as it sends, and fed as its manner
// says; none is ever closed by this end until the socket goes away.
void FakeSwaySocket::Serve() {
    struct Peer {
        int fd;
        std::string out;  // what is left to send
        std::size_t sent = 0;
        Clock::time_point next{};
    };
    std::vector<Peer> peers;
    const std::string tree = HugeTree(std::size_t{4} << 20);
    for (;;) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        for (const Peer& p : peers) fds.push_back({p.fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 50);
        if (fds[0].revents) break;
        const std::size_t polled = peers.size();  // a peer accepted now is polled next time
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ++m_connections;
                Peer p{fd, {}};
                if (m_manner == Manner::kDrip) p.out = Header(tree.size(), 4) + tree;
                if (m_manner == Manner::kHugeTree) p.out = Header(tree.size(), 4) + tree;
                peers.push_back(std::move(p));
            }
        }
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Peer& p = peers[i];
            char buffer[4096];
            if (i < polled && (fds[i + 2].revents & POLLIN) != 0) {
                while (recv(p.fd, buffer, sizeof buffer, 0) > 0) {
                }
            }
            if (p.sent >= p.out.size()) continue;
            if (m_manner == Manner::kDrip) {
                if (now < p.next) continue;
                p.next = now + std::chrono::seconds(1);
                if (send(p.fd, p.out.data() + p.sent, 1, MSG_NOSIGNAL) == 1) ++p.sent;
            } else {
                const ssize_t n =
                    send(p.fd, p.out.data() + p.sent, p.out.size() - p.sent, MSG_NOSIGNAL);
                if (n > 0) p.sent += static_cast<std::size_t>(n);
            }
        }
    }
    for (const Peer& p : peers) close(p.fd);
}

}  // namespace kemro::test
