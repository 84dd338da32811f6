/*
 * Starts and ends the X servers and proxies that tests use, paints root windows over XCB and runs
 * commands against a display. Xvfb reports its display number through a pipe, while the xtrace
 * proxy is given a number found by probing and is watched until its socket appears. Both are
 * spawned by the same quiet helper, and each object keeps the process id by which its child is
 * ended. The display strings they yield are what the free functions take. Those functions open a
 * connection or spawn a command per call, so no X connection is shared between calls.
 */
#include "tests/support/xvfb.h"

#include "platform/x11/xcb_owners.h"  // the owners of what XCB hands out, nothing else
#include "tests/support/process.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kemro::test {
namespace {

// Covers the whole wait for Xvfb's display number, but starts afresh for each number tried with
// xtrace.
constexpr int kStartTimeoutMs = 20000;

// Walks PATH one directory at a time, skipping empty entries. A search that finds no further colon
// is cut to the string's length, which makes the last entry end there: "/usr/bin:/bin" gives 0 to
// 8, then 9 to 13, and start becomes 14, past the length of 13, which ends the loop.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// xcb_connect returns an object even when connecting fails, so the error state has to be asked for
// separately.
ConnectionPtr Connect(const std::string& display) {
    ConnectionPtr c(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(c.get())) {
        throw std::runtime_error("cannot connect to X display " + display);
    }
    return c;
}

// Waits for the server's verdict on one request, which must have been sent with a _checked call. A
// null error can also mean that the connection broke, hence the second test.
void Check(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what) {
    XcbPtr<xcb_generic_error_t> e(xcb_request_check(c, cookie));
    if (e)
        throw std::runtime_error(std::string(what) + ": X error " + std::to_string(e->error_code));
    if (xcb_connection_has_error(c))
        throw std::runtime_error(std::string(what) + ": connection lost");
}

// Starts args[0] from PATH with its output thrown away, and optionally one descriptor of
// ours handed to it under another number; throws std::runtime_error if it cannot start.
struct FdToPass {
    // A negative value means there is nothing to pass on.
    int ours = -1;
    int theirs = -1;
};
pid_t SpawnQuietly(std::vector<std::string> args, FdToPass pass = {}) {
    std::vector<char*> argv = CStrings(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pass.ours >= 0) posix_spawn_file_actions_adddup2(&actions, pass.ours, pass.theirs);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is built from rc and not from
    // errno.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

}  // namespace

bool Xvfb::Available() {
    return OnPath("Xvfb");
}

Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& extraArgs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);
    // The server writes its display number to this descriptor; dup2 in the child clears
    // close-on-exec on the copy only.
    const int childFd = writeEnd.get() == 9 ? 8 : 9;

    std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(childFd),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_pid = SpawnQuietly(args, {writeEnd.get(), childFd});
    // The child must hold the only write end left. If it dies early, read() then returns 0 at once
    // instead of the loop waiting out the deadline.
    writeEnd.reset();

    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // The number counts as complete only at its newline, since a read may deliver part of it: "9"
    // and then "9\n" make display 99.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{readEnd.get(), POLLIN, 0};
        char buf[32];
        // Stays 0 when the time is up or poll fails, so those cases and an end of file share one
        // failure path.
        ssize_t n = 0;
        if (left.count() > 0 && poll(&p, 1, static_cast<int>(left.count())) > 0) {
            n = read(readEnd.get(), buf, sizeof buf);
        }
        if (n <= 0) {
            // The destructor does not run for an object whose constructor throws, so the child has
            // to be ended here.
            Stop(SIGKILL);
            throw std::runtime_error("Xvfb " + screen + " did not report a display");
        }
        number.append(buf, static_cast<std::size_t>(n));
    }
    number.pop_back();
    m_display = ":" + number;
}

Xvfb::~Xvfb() {
    Stop(SIGTERM);
}

void Xvfb::Kill() {
    Stop(SIGKILL);
}

void Xvfb::Stop(int signal) {
    StopChild(m_pid, signal);
}

RootVisual QueryRootVisual(const std::string& display) {
    ConnectionPtr conn = Connect(display);
    xcb_connection_t* c = conn.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    RootVisual v;
    v.depth = screen->root_depth;
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr));
    if (!geometry) throw std::runtime_error("cannot read the root window's size");
    v.width = geometry->width;
    v.height = geometry->height;
    // Bits per pixel is a property of the server's format for a depth, not the depth itself: depth
    // 24 is commonly stored in 32 bits.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) v.bitsPerPixel = f.data->bits_per_pixel;
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto t = xcb_depth_visuals_iterator(d.data); t.rem; xcb_visualtype_next(&t)) {
            if (t.data->visual_id != screen->root_visual) continue;
            v.redMask = t.data->red_mask;
            v.greenMask = t.data->green_mask;
            v.blueMask = t.data->blue_mask;
        }
    }
    // Zero is the initial value of both fields, so it shows that a search above found nothing; a
    // root visual with no red mask is refused too.
    if (v.bitsPerPixel == 0 || v.redMask == 0) throw std::runtime_error("no root visual found");
    return v;
}

void SetRootPicture(const std::string& display,
                    const std::function<std::uint32_t(int x, int y)>& pixel) {
    const RootVisual v = QueryRootVisual(display);
    if (v.bitsPerPixel != 16 && v.bitsPerPixel != 32) {
        throw std::runtime_error("SetRootPicture paints 16 or 32 bits a pixel only");
    }
    ConnectionPtr conn = Connect(display);
    xcb_connection_t* c = conn.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        throw std::runtime_error("SetRootPicture expects an LSB-first server");
    }
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Check(c,
          xcb_create_pixmap_checked(c, static_cast<std::uint8_t>(v.depth), pixmap, root,
                                    static_cast<std::uint16_t>(v.width),
                                    static_cast<std::uint16_t>(v.height)),
          "create_pixmap");
    const xcb_gcontext_t gc = xcb_generate_id(c);
    Check(c, xcb_create_gc_checked(c, gc, pixmap, 0, nullptr), "create_gc");

    // Rows go up in bands that fit one request.
    const int bytesPerPixel = v.bitsPerPixel / 8;
    // Each row is padded to a multiple of 4 bytes: 1023 pixels at 16 bits take 2046 bytes and get
    // a stride of 2048.
    const std::size_t stride = (static_cast<std::size_t>(v.width) * bytesPerPixel + 3) / 4 * 4;
    // The limit is counted in 4-byte units, and 64 bytes are held back for the request's header.
    // With a limit of 65535 units, 262076 bytes remain, which is 34 rows of 1920 pixels at 32
    // bits.
    const std::size_t maxBytes =
        static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int band = std::max(1, static_cast<int>(maxBytes / stride));
    std::vector<std::uint8_t> data;
    for (int top = 0; top < v.height; top += band) {
        const int rows = std::min(band, v.height - top);
        // Zeroes the padding as well, and sizes the last band to the rows that remain.
        data.assign(stride * static_cast<std::size_t>(rows), 0);
        for (int y = 0; y < rows; ++y) {
            std::uint8_t* out = data.data() + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < v.width; ++x) {
                const std::uint32_t p = pixel(x, top + y);
                for (int b = 0; b < bytesPerPixel; ++b) {
                    // Lowest byte first, matching the byte order checked above: 0x00112233 goes
                    // out as 33 22 11 00.
                    out[x * bytesPerPixel + b] = static_cast<std::uint8_t>(p >> (8 * b));
                }
            }
        }
        Check(c,
              xcb_put_image_checked(
                  c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(v.width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0,
                  static_cast<std::uint8_t>(v.depth), static_cast<std::uint32_t>(data.size()),
                  data.data()),
              "put_image");
    }
    // The root keeps its own reference to the pixmap.
    Check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_BACK_PIXMAP, &pixmap),
          "change_window_attributes");
    // A new background does not repaint the window by itself. Zero width and height extend the
    // clearing to the window's far edges.
    Check(c, xcb_clear_area_checked(c, 0, root, 0, 0, 0, 0), "clear_area");
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    // The two frees are unchecked, so a request with a reply is used to make sure the server has
    // got through everything before the connection closes.
    XcbPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!sync) throw std::runtime_error("lost the display while painting the root");
}

int RunOnDisplay(const std::string& display, const std::vector<std::string>& argv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // An inherited DISPLAY is dropped rather than left beside the new one, because a lookup
        // could find the old entry first.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + display);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs = CStrings(args);
    std::vector<char*> cenv = CStrings(env);
    pid_t pid = -1;
    if (posix_spawnp(&pid, cargs[0], nullptr, nullptr, cargs.data(), cenv.data()) != 0) return -1;
    int status = 0;
    // A command ended by a signal has no exit status and counts as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int Xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunOnDisplay(display, argv);
}

bool XtraceProxy::Available() {
    return OnPath("xtrace");
}

XtraceProxy::XtraceProxy(const std::string& realDisplay) {
    char dir[] = "/tmp/kemro-xtrace-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    m_logPath = std::string(dir) + "/log";
    // A display number nobody uses; several test processes may be looking at once, so a
    // number another process took between the look and xtrace's start is given up for the
    // next one: xtrace has ended then, or the socket is not its own.
    for (int n = 300 + getpid() % 400; n < 1100; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        // Either file marks the number as taken.
        if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
        m_display = ":" + std::to_string(n);
        std::vector<std::string> args = {"xtrace", "-d", realDisplay, "-D",     m_display,
                                         "-n",     "-k", "-o",        m_logPath};
        m_pid = SpawnQuietly(args);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
        bool ended = false;
        while (access(socket.c_str(), F_OK) != 0 && !ended &&
               std::chrono::steady_clock::now() <= deadline) {
            // A successful waitpid also reaps the child, so the result is kept in ended; from then
            // on the id must be neither waited for nor signalled.
            ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            usleep(10'000);
        }
        // The socket may belong to another process that won the number. The pause gives xtrace
        // time to fail and exit before it is checked once more.
        usleep(20'000);
        if (!ended) ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        if (!ended && access(socket.c_str(), F_OK) == 0) return;
        // Still running but without a socket at the deadline: it is ended and reaped before the
        // next number is tried.
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    throw std::runtime_error("xtrace could not offer a display");
}

XtraceProxy::~XtraceProxy() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Waiting before the log is removed ensures that xtrace no longer writes to it.
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_logPath.empty()) {
        unlink(m_logPath.c_str());
        // rmdir removes only an empty directory, so the log has to go first.
        rmdir(m_logPath.substr(0, m_logPath.rfind('/')).c_str());
    }
}

// Reads the file from its start on every call. While xtrace is still running, the last line may be
// incomplete; a log that cannot be opened gives an empty list.
std::vector<std::string> XtraceProxy::Log() const {
    std::vector<std::string> lines;
    std::ifstream in(m_logPath);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace kemro::test
