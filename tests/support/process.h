// Small pieces the test fixtures share: a descriptor that closes itself, argument and
// environment vectors for exec, and waiting for and ending a child process by its id.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kemro::test {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The strings as exec wants them, ending in a null pointer; valid while `strings` is.
inline std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// How a child of this process ended: its exit status, or the signal that ended it.
struct ChildEnd {
    int status = -1;  // -1 when a signal ended it
    int signal = 0;
};

// Waits for the child to end and reaps it; nullopt after the timeout (it is left running)
// or if it is no child of this process.
inline std::optional<ChildEnd> WaitForChild(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return ChildEnd{WEXITSTATUS(status), 0};
            return ChildEnd{-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
        }
        if (r < 0 || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Sends the child the signal and reaps it; one that is still there after five seconds is
// killed. pid is -1 afterwards; nothing happens if it already is.
inline void StopChild(pid_t& pid, int signal = SIGTERM) {
    if (pid <= 0) return;
    kill(pid, signal);
    if (!WaitForChild(pid, std::chrono::seconds(5))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

}  // namespace kemro::test
