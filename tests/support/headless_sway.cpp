/*
 * Runs a private sway compositor on a virtual output, so that tests can put windows on a known
 * screen and read it back. The constructor writes a configuration into a fresh folder, forks sway
 * under a non-root account and polls until its Wayland and control sockets exist and an output is
 * active. After that, commands and queries go over the control socket, one connection per request,
 * while screen checks go through a Wayland client. The folder holds the configuration, sockets,
 * log and picture, and it is removed only after sway has been stopped.
 */
#include "tests/support/headless_sway.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/skip.h"
#include "tests/support/wayland_test_client.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kemro::test {
namespace {

using Clock = std::chrono::steady_clock;

// Used only when the tests run as root, because sway refuses to run as root.
constexpr const char* kTestUser = "kemro-test";
constexpr auto kStartTimeout = std::chrono::seconds(15);
// Message types of the i3 IPC protocol, which sway shares; the numbers go on the wire as they are.
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kGetOutputs = 3;

// Walks PATH entry by entry, skipping empty ones. The min turns "no more colons" into the end of
// the string: for "/usr/bin:/bin" the entries end at 8 and 13, and start then becomes 14, past the
// size of 13, which ends the loop.
std::optional<std::string> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
};

// A failed lookup and a missing user both give nullopt. The strings in the entry point into the
// local buffer, so only the two numeric ids are copied out.
std::optional<Account> LookUp(const char* name) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return std::nullopt;
    }
    return Account{found->pw_uid, found->pw_gid};
}

// Gives the program's exit status, or -1 if it could not be started or was ended by a signal. Only
// standard output is discarded, so error messages still reach the test's output.
int RunAndWait(std::vector<std::string> args) {
    std::vector<char*> argv = CStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The account sway runs as: this process's own, or, for root, the test user, made on
// first use. Test processes run side by side, so the check and the useradd happen under
// a lock.
Account SwayAccount() {
    if (geteuid() != 0) return {getuid(), getgid()};
    if (const auto account = LookUp(kTestUser)) return *account;
    const int lock = open("/tmp/kemro-test-user.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    // Looked up again under the lock, since another test process may have made the user between
    // the first check and getting the lock.
    int status = 0;
    if (!LookUp(kTestUser)) {
        status = RunAndWait({"useradd", "--system", "--no-create-home", "--home-dir",
                             "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUser});
    }
    if (lock >= 0) close(lock);
    // The account's existence decides, not useradd's status, which only goes into the error
    // message.
    if (const auto account = LookUp(kTestUser)) return *account;
    throw std::runtime_error(std::string("cannot make the user ") + kTestUser +
                             " to run sway as (useradd exit status " + std::to_string(status) +
                             ")");
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into a false
// result instead of a SIGPIPE that would end the test process.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Fills the whole buffer or returns false, also when the peer closes early. The 5 seconds limit
// each wait for more data, not the whole read.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 5000) <= 0) return false;
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One request over sway's IPC ("i3-ipc", payload length and type in native order, payload).
std::optional<std::string> Ipc(const std::string& socketPath, std::uint32_t type,
                               const std::string& payload) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At least one byte of the zeroed sun_path must stay free, as it ends the copied path.
    if (socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 ||
        connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    std::string message = "i3-ipc";
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    if (!WriteAll(fd.get(), message.data(), message.size())) return std::nullopt;
    // 14 bytes: 6 of magic, 4 of length at offset 6 and 4 of type at offset 10. The reply's type
    // is not compared, as each connection carries a single request.
    std::array<char, 14> header{};
    if (!ReadAll(fd.get(), header.data(), header.size())) return std::nullopt;
    std::uint32_t replyLength = 0;
    std::memcpy(&replyLength, header.data() + 6, 4);
    // The length is checked before it sizes the reply: a wrong magic or more than 64 MiB counts as
    // no answer.
    if (std::memcmp(header.data(), "i3-ipc", 6) != 0 || replyLength > (64u << 20)) {
        return std::nullopt;
    }
    std::string reply(replyLength, '\0');
    if (!ReadAll(fd.get(), reply.data(), reply.size())) return std::nullopt;
    return reply;
}

// Writes a binary PPM, three bytes a pixel, from colours in 0xRRGGBB form: 0xFF8000 becomes FF 80
// 00. Bits above the lowest 24 are dropped.
void WritePicture(const std::string& path, const SwayOptions& o) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << o.width << ' ' << o.height << "\n255\n";
    std::vector<char> row(static_cast<std::size_t>(o.width) * 3);
    for (int y = 0; y < o.height; ++y) {
        for (int x = 0; x < o.width; ++x) {
            const std::uint32_t p = o.picture(x, y);
            row[3 * x] = static_cast<char>((p >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<char>((p >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>(p & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    if (!out) throw std::runtime_error("cannot write the background picture " + path);
}

}  // namespace

// Returns the reason sway cannot run, or nullopt if it can. It only looks: the test user is not
// created here but when a session starts.
std::optional<std::string> HeadlessSway::Unavailable() {
    for (const char* tool : {"sway", "swaybg"}) {
        if (!FindOnPath(tool)) return std::string(tool) + " is not installed";
    }
    if (geteuid() == 0 && !LookUp(kTestUser) && !FindOnPath("useradd")) {
        return std::string("sway refuses root, and there is no user ") + kTestUser +
               " nor useradd to make one";
    }
    return std::nullopt;
}

// For a test program's main: nullopt means go on and run the tests, a number is the exit status to
// return at once.
std::optional<int> SkipWithoutSway(int& argc, char** argv, const char* tests) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::optional<std::string> why = HeadlessSway::Unavailable();
    if (!why) return std::nullopt;
    std::fprintf(stderr, "%s: cannot run %s on a headless sway\n", why->c_str(), tests);
    return SkipStatus();
}

HeadlessSway::HeadlessSway(const SwayOptions& options) : m_options(options) {
    const std::optional<std::string> sway = FindOnPath("sway");
    if (!sway) throw std::runtime_error("sway is not installed");
    const Account account = SwayAccount();

    // mkdtemp replaces the X's in place, so the string holds the real name afterwards.
    std::string dir = "/tmp/kemro-sway-XXXXXX";
    if (!mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    m_dir = dir;
    const std::string config = m_dir + "/sway.cfg";
    const std::string picture = m_dir + "/screen.ppm";
    {
        // The inner block closes the file, so its contents are flushed before sway reads them.
        std::ofstream cfg(config);
        cfg << "xwayland disable\n";
        cfg << "output HEADLESS-1 resolution " << options.width << 'x' << options.height
            << " position 0 0 bg ";
        // "center" places the picture unscaled, so with matching sizes its pixel (x, y) is the
        // screen's pixel (x, y), which WaitUntilShown relies on.
        if (options.picture) {
            cfg << picture << " center\n";
        } else {
            cfg << options.colour << " solid_color\n";
        }
        // Every window floats where sway centres it, over the picture, without a border.
        if (!options.swayDefaults) {
            cfg << "default_border none\ndefault_floating_border none\n"
                << "for_window [app_id=\".*\"] floating enable\n";
        }
        cfg << "focus_follows_mouse no\n"
            // A headless output draws the pointer into its pixels, and so into every
            // copy; hidden a moment after each motion, the copies show the picture alone.
            << "seat * hide_cursor 1\n";
        for (const std::string& line : options.config) cfg << line << '\n';
    }
    // Has to come before the chown calls below, which hand the picture over too.
    if (options.picture) WritePicture(picture, options);
    // The runtime folder is the user's alone, as Wayland clients expect.
    if (chown(m_dir.c_str(), account.uid, account.gid) != 0 || chmod(m_dir.c_str(), 0700) != 0 ||
        chown(config.c_str(), account.uid, account.gid) != 0 ||
        (options.picture && chown(picture.c_str(), account.uid, account.gid) != 0)) {
        throw std::runtime_error("cannot hand " + m_dir + " to sway's user");
    }

    std::vector<std::string> args = {*sway, "-c", config};
    // This is sway's whole environment; nothing is inherited, so a surrounding desktop session's
    // display variables cannot reach it. XDG_RUNTIME_DIR makes the sockets appear in the folder
    // that the loop below searches, and pixman renders in software.
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + m_dir,          "HOME=" + m_dir,
                                    "PATH=/usr/local/bin:/usr/bin:/bin", "WLR_BACKENDS=headless",
                                    "WLR_LIBINPUT_NO_DEVICES=1",         "WLR_RENDERER=pixman"};
    // Built before the fork, because the child must not allocate memory.
    std::vector<char*> argv = CStrings(args);
    std::vector<char*> envp = CStrings(env);
    // Opened before the change of user; the child gets it through dup2, whose copies stay open
    // across exec.
    const Fd log(
        open((m_dir + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const bool asRoot = geteuid() == 0;

    // Forked by hand rather than spawned: the child changes its user before it runs sway,
    // so the process id is sway's own. Only system calls between fork and exec.
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        if (log.get() >= 0) {
            dup2(log.get(), STDOUT_FILENO);
            dup2(log.get(), STDERR_FILENO);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        // The signal mask and ignored signals survive exec, so sway would otherwise start with
        // whatever the test process had set.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // The order matters: once setuid has given up root, the groups could no longer be changed.
        // A failure exits with 126, which the parent's loop reports as sway ending at start.
        if (asRoot &&
            (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)) {
            _exit(126);
        }
        // Set after the change of user, which clears it: sway ends with the test.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    const Clock::time_point deadline = Clock::now() + kStartTimeout;
    for (;;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped and its id may be reused, so it must not be signalled
            // later.
            m_pid = -1;
            throw std::runtime_error("sway ended at start: " + LogTail());
        }
        if (m_wayland.empty() || m_ipc.empty()) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec)) {
                const std::string name = entry.path().filename().string();
                // Skips regular files such as the "wayland-1.lock" beside the socket, which would
                // match the prefix too.
                if (!entry.is_socket()) continue;
                if (name.rfind("wayland-", 0) == 0) m_wayland = entry.path().string();
                if (name.rfind("sway-ipc.", 0) == 0) m_ipc = entry.path().string();
            }
        }
        // Up once the output is: clients connecting earlier may find none.
        if (!m_wayland.empty() && !m_ipc.empty()) {
            const auto outputs = Ipc(m_ipc, kGetOutputs, "");
            // A plain text match on the JSON reply; a failed request just means another round.
            if (outputs && outputs->find("\"active\": true") != std::string::npos) break;
        }
        if (Clock::now() > deadline) {
            // The destructor does not run when a constructor throws, so sway has to be ended here.
            Stop(SIGKILL);
            throw std::runtime_error("sway did not come up: " + LogTail());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HeadlessSway::~HeadlessSway() {
    // Sway is stopped first, as it still uses the folder's sockets and log.
    Stop(SIGTERM);
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
}

void HeadlessSway::Kill() {
    Stop(SIGKILL);
}

void HeadlessSway::Stop(int signal) {
    StopChild(m_pid, signal);
}

// Gives at most the last 2000 bytes, so the text may begin in the middle of a line.
std::string HeadlessSway::LogTail() const {
    std::ifstream in(m_dir + "/sway.log");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 2000) text = text.substr(text.size() - 2000);
    return text.empty() ? "(no log)" : text;
}

// Sway answers with one result per command in the string, so "a; b" with only one success is
// false, as is no reply at all.
bool HeadlessSway::Command(const std::string& command) const {
    const auto reply = Ipc(m_ipc, kRunCommand, command);
    return reply && reply->find("\"success\": true") != std::string::npos &&
           reply->find("\"success\": false") == std::string::npos;
}

bool HeadlessSway::WaitUntilShown(int width, int height, const Picture& want, int timeoutMs) const {
    WaylandTestClient client(m_wayland);
    // Moves the pointer out of the way of the compared points: at 1920 × 1080 it goes to (1919,
    // 1079), while the last point sampled is (1886, 1073).
    client.MoveTo(client.Width() - 1, client.Height() - 1);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        const std::vector<std::uint32_t> shown = client.ReadScreen();
        // The size check comes first and guards the indexing below. Then every 37th row and 41st
        // column is compared, 1410 points at 1920 × 1080, and the first difference ends the round.
        // Values are compared whole, top byte included.
        bool same = shown.size() == static_cast<std::size_t>(width) * height;
        for (int y = 0; same && y < height; y += 37) {
            for (int x = 0; same && x < width; x += 41) {
                same = shown[static_cast<std::size_t>(y) * width + x] == want(x, y);
            }
        }
        if (same) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// With a plain colour there is nothing to compare, so it returns true without looking at the
// screen.
bool HeadlessSway::WaitForPicture() const {
    if (m_options.picture)
        return WaitUntilShown(m_options.width, m_options.height, m_options.picture);
    return true;
}

// An empty string means the request failed.
std::string HeadlessSway::Tree() const {
    return Ipc(m_ipc, kGetTree, "").value_or("");
}

}  // namespace kemro::test
