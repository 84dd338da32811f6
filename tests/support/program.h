// The program under test run as a child, for black-box tests.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kemro::test {

// A program run for a black-box test, with these variables added to (or, for an empty
// value, removed from) the environment, and its standard error collected.
struct Ran {
    int status = -1;  // the exit status, 128 + the signal for a signal, -1 if killed at
                      // the timeout
    std::string standardError;
};

class Program {
public:
    // Starts argv, its standard output into the file at standardOutput (made afresh) or,
    // when that is empty, /dev/null. Throws std::runtime_error if it cannot.
    Program(const std::vector<std::string>& argv,
            const std::vector<std::pair<std::string, std::string>>& env,
            const std::string& standardOutput = "");
    // Kills it if it still runs.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_pid; }
    // Whether it has ended (it is reaped by Wait()).
    bool Running();
    // Waits for its end at most timeoutMs, and kills it then.
    Ran Wait(int timeoutMs);

private:
    void Drain(int timeoutMs);

    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_text;
    std::optional<int> m_status;
};

}  // namespace kemro::test
