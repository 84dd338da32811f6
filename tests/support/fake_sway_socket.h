// A Unix socket where sway's IPC socket would be, served by a thread of its own, that
// answers as a broken or busy sway does: never, one byte a second, or with a tree of
// several megabytes. For tests of the program's patience with $SWAYSOCK.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace kemro::test {

class FakeSwaySocket {
public:
    enum class Manner {
        kSilent,    // accepts, reads, and never answers
        kDrip,      // answers a valid header and tree one byte a second
        kHugeTree,  // answers at once with a 4 MiB get_tree reply
    };
    // Listens at a fresh path in `folder`. Throws std::runtime_error if it cannot.
    FakeSwaySocket(const std::string& folder, Manner manner);
    ~FakeSwaySocket();
    FakeSwaySocket(const FakeSwaySocket&) = delete;
    FakeSwaySocket& operator=(const FakeSwaySocket&) = delete;

    const std::string& Path() const { return m_path; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }

private:
    void Serve();

    Manner m_manner;
    std::string m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace kemro::test
