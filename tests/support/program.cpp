/*
 * Starts a child with posix_spawnp and gathers its standard error through a pipe whose read end
 * stays here. Wait() alternates between trying to reap the child and short reads of the pipe, so a
 * child that writes a lot does not block on a full pipe while it is waited for. The end is
 * recorded once in m_status, which then keeps later calls from signalling or reaping an id the
 * system may have given to another process.
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/process.h"

extern char** environ;

namespace kemro::test {

using Clock = std::chrono::steady_clock;

Program::Program(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env,
                 const std::string& standardOutput) {
    std::vector<std::string> vars;
    // A variable named in env is dropped here whatever its new value, so it cannot appear twice:
    // with A="" and B="2", A is gone and B comes back below as B=2.
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        bool replaced = false;
        for (const auto& [n, v] : env) replaced = replaced || n == name;
        if (!replaced) vars.push_back(var);
    }
    for (const auto& [n, v] : env) {
        if (!v.empty()) vars.push_back(n + "=" + v);
    }
    std::vector<std::string> copy = args;
    std::vector<char*> argv = CStrings(copy);
    std::vector<char*> envp = CStrings(vars);

    int fds[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the program; the copy dup2 makes as
    // standard error does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (standardOutput.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standardOutput.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals outlast exec, so the mask is emptied and SIGPIPE set back to its
    // default, whatever this process has done with them.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While a write end is open here the pipe has no end of file, and Drain() would not see that
    // the child is done.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        m_pid = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    m_stderr = fds[0];
}

Program::~Program() {
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_stderr >= 0) close(m_stderr);
}

void Program::Drain(int timeoutMs) {
    if (m_stderr < 0) return;
    pollfd p{m_stderr, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(m_stderr, buffer, sizeof buffer);
    if (n > 0) {
        m_text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
        close(m_stderr);
        m_stderr = -1;
    }
}

bool Program::Running() {
    if (m_status) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return true;
    // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

Ran Program::Wait(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (Clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            // Set by hand to tell a timeout from a SIGKILL sent by someone else, which would read
            // 137.
            m_status = -1;
            break;
        }
        Drain(10);
    }
    // What it wrote just before it ended, up to the pipe's end.
    for (int i = 0; i < 100 && m_stderr >= 0; ++i) Drain(10);
    return {*m_status, m_text};
}

}  // namespace kemro::test
