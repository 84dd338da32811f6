// A file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

namespace kemro {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    // Hands the descriptor over (to be closed by the caller, and checked there).
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

}  // namespace kemro
