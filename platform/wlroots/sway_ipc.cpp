/*
 * Talks to sway over its Unix socket to learn where a process's window lies and to have sway move
 * it. Each exchange opens a connection, sends a header and payload, and reads back one reply,
 * which is then parsed as JSON: a tree is walked into candidates and one is picked, a command's
 * reply is checked for success. The blocking functions do this on the caller's thread.
 * SwayIpcWorker does it on its own thread, tree first and move second, handing serials and answers
 * over under one mutex. An eventfd and an atomic flag let its destructor cut both socket waits and
 * parsing short before it joins.
 */
#include "platform/wlroots/sway_ipc.h"

#include "platform/unique_fd.h"
#include "platform/wlroots/json_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace kemro {
namespace {

// A reply repeats its request's type, which Ask() checks.
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
constexpr std::string_view kMagic = "i3-ipc";
// 6 + 4 + 4 bytes, hence the offsets 6 and 10 in Ask().
constexpr std::size_t kHeaderSize = 14;  // magic, then payload length and type, native order

// Layout coordinates are small integers; anything else in a rectangle makes it unusable.
std::optional<int> IntOf(const JsonValue* value) {
    // 2^24 keeps later sums within int: position, inner offset and size together reach at most 3 *
    // 2^24, about 50 million.
    constexpr double kLimit = 1 << 24;
    if (!value || value->kind != JsonValue::Kind::kNumber) return std::nullopt;
    const double v = value->number;
    // Must precede the cast, which is undefined for a double that int cannot hold. 716.0 passes as
    // 716; 716.5 is refused, not rounded.
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > kLimit) return std::nullopt;
    return static_cast<int>(v);
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// One missing or unusable side refuses the whole box. Zero sizes pass, so a caller that needs an
// area checks for it.
std::optional<Box> BoxOf(const JsonValue* value) {
    if (!value) return std::nullopt;
    const auto x = IntOf(value->Find("x"));
    const auto y = IntOf(value->Find("y"));
    const auto w = IntOf(value->Find("width"));
    const auto h = IntOf(value->Find("height"));
    if (!x || !y || !w || !h || *w < 0 || *h < 0) return std::nullopt;
    return Box{*x, *y, *w, *h};
}

// A missing field counts as false, and so does a number or string in its place.
bool IsTrue(const JsonValue* value) {
    return value && value->kind == JsonValue::Kind::kBool && value->boolean;
}

struct Candidate {
    Rect content;
    Point frame;
    bool focused = false;
    bool visible = false;
};

// Walks the tree depth first, a node before its children, so `out` is in tree order;
// FindSwayWindow relies on that for its "first" window. A matching node's children are searched
// too.
void Collect(const JsonValue& node, int pid, std::vector<Candidate>& out) {
    if (node.kind != JsonValue::Kind::kObject) return;
    const auto nodePid = IntOf(node.Find("pid"));
    const auto rect = BoxOf(node.Find("rect"));
    if (nodePid && *nodePid == pid && rect) {
        // window_rect is the content's place inside rect (borders), which sway reports
        // relative to rect. rect itself starts below the title bar, which deco_rect is:
        // the container, as `move absolute position` places it, starts that much higher.
        const auto inner = BoxOf(node.Find("window_rect"));
        const auto deco = BoxOf(node.Find("deco_rect"));
        // With rect at 100,50 and 800 x 600, window_rect 2,0 and 796 x 598, and a deco_rect 24
        // high, the content spans 102,50 to 898,648 and the frame starts at 100,26. A missing or
        // empty window_rect makes the whole rect the content.
        const Box content =
            inner && inner->width > 0 && inner->height > 0
                ? Box{rect->x + inner->x, rect->y + inner->y, inner->width, inner->height}
                : *rect;
        out.push_back(
            {{content.x, content.y, content.x + content.width, content.y + content.height},
             {rect->x, rect->y - (deco ? deco->height : 0)},
             IsTrue(node.Find("focused")),
             IsTrue(node.Find("visible"))});
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const JsonValue* list = node.Find(children);
        if (!list || list->kind != JsonValue::Kind::kArray) continue;
        for (const JsonValue& child : list->items) Collect(child, pid, out);
    }
}

using Clock = std::chrono::steady_clock;

// Waits for the socket to become ready for `events` until the deadline; false at once
// when `cancel` (if any) becomes readable.
bool WaitFor(int fd, short events, Clock::time_point deadline, int cancel) {
    // The time left is worked out anew on each pass, so signals that interrupt poll cannot stretch
    // the wait past the deadline.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) return false;
        std::array<pollfd, 2> p{pollfd{fd, events, 0}, pollfd{cancel, POLLIN, 0}};
        // Without a cancel descriptor only the first entry is polled, and p[1].revents stays 0 as
        // initialised.
        const int n = poll(p.data(), cancel >= 0 ? 2 : 1, static_cast<int>(left));
        // Cancelling wins even when the socket is ready too. A hangup or error without the wanted
        // event counts as failure.
        if (n > 0) return p[1].revents == 0 && (p[0].revents & events) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The socket is non-blocking, so one send may take only part of the data; the loop goes on from
// there. An empty payload, as in the tree request, succeeds at once.
bool SendAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline,
             int cancel) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline, cancel)) return false;
        // MSG_NOSIGNAL: a socket closed by sway must not raise SIGPIPE in the program.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline,
                int cancel) {
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, deadline, cancel)) return false;
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // 0 means sway closed the connection before `size` bytes came: a short reply is a failure,
        // never a partial result.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// One request over a connection of its own: the reply's payload, or nullopt if the socket
// does not answer in time, answers something else or more than `maxBytes`.
std::optional<std::string> Ask(const std::string& socketPath, std::uint32_t type,
                               std::string_view payload, Clock::time_point deadline,
                               std::size_t maxBytes, int cancel = -1) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed address supplies.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return std::nullopt;
    // A non-blocking connect to a Unix socket whose backlog is full fails instead of waiting, and
    // that counts as no answer.
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }

    std::array<std::uint8_t, kHeaderSize> header{};
    std::memcpy(header.data(), kMagic.data(), kMagic.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(header.data() + 6, &length, 4);
    std::memcpy(header.data() + 10, &type, 4);
    if (!SendAll(fd.get(), header.data(), header.size(), deadline, cancel) ||
        !SendAll(fd.get(), reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                 deadline, cancel)) {
        return std::nullopt;
    }

    if (!ReceiveAll(fd.get(), header.data(), header.size(), deadline, cancel)) return std::nullopt;
    std::uint32_t replyLength = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&replyLength, header.data() + 6, 4);
    std::memcpy(&replyType, header.data() + 10, 4);
    // The length is checked before the string is allocated, so a reply cannot make the program
    // reserve more than maxBytes.
    if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0 || replyType != type ||
        replyLength > maxBytes) {
        return std::nullopt;
    }
    std::string reply(replyLength, '\0');
    if (!ReceiveAll(fd.get(), reinterpret_cast<std::uint8_t*>(reply.data()), reply.size(), deadline,
                    cancel)) {
        return std::nullopt;
    }
    return reply;
}

}  // namespace

std::optional<SwayWindow> FindSwayWindow(std::string_view json, int pid, const JsonLimits& limits) {
    const std::optional<JsonValue> tree = ReadJson(json, limits).value;
    if (!tree) return std::nullopt;
    std::vector<Candidate> found;
    Collect(*tree, pid, found);
    if (found.empty()) return std::nullopt;
    const Candidate* pick = &found.front();
    for (const Candidate& c : found) {
        if (c.visible) {
            pick = &c;
            break;
        }
    }
    // Runs after the visible pass so that focus overrides it: of a plain, a visible and a focused
    // window, in that order, the third is picked.
    for (const Candidate& c : found) {
        if (c.focused) {
            pick = &c;
            break;
        }
    }
    return SwayWindow{pick->content, pick->frame};
}

std::optional<Rect> FindWindowInTree(std::string_view json, int pid, const JsonLimits& limits) {
    const std::optional<SwayWindow> window = FindSwayWindow(json, pid, limits);
    if (!window) return std::nullopt;
    return window->content;
}

std::optional<SwayWindow> AskSwayWindow(const std::string& socketPath, int pid,
                                        std::chrono::milliseconds timeout) {
    JsonLimits limits;
    // The parse shares the transfer's deadline: the window waits for both.
    limits.deadline = Clock::now() + timeout;
    const std::optional<std::string> reply =
        Ask(socketPath, kGetTree, {}, *limits.deadline, limits.maxBytes);
    if (!reply) return std::nullopt;
    return FindSwayWindow(*reply, pid, limits);
}

std::optional<Rect> SwayWindowOf(const std::string& socketPath, int pid,
                                 std::chrono::milliseconds timeout) {
    const std::optional<SwayWindow> window = AskSwayWindow(socketPath, pid, timeout);
    if (!window) return std::nullopt;
    return window->content;
}

// An empty array is refused explicitly, since the loop below would otherwise pass it as a success.
bool SwayCommandSucceeded(std::string_view json) {
    const std::optional<JsonValue> reply = ReadJson(json).value;
    if (!reply || reply->kind != JsonValue::Kind::kArray || reply->items.empty()) return false;
    for (const JsonValue& result : reply->items) {
        if (result.kind != JsonValue::Kind::kObject || !IsTrue(result.Find("success"))) {
            return false;
        }
    }
    return true;
}

bool RunSwayCommand(const std::string& socketPath, std::string_view command,
                    std::chrono::milliseconds timeout) {
    JsonLimits limits;
    limits.deadline = Clock::now() + timeout;
    const std::optional<std::string> reply =
        Ask(socketPath, kRunCommand, command, *limits.deadline, limits.maxBytes);
    return reply && SwayCommandSucceeded(*reply);
}

SwayIpcWorker::SwayIpcWorker(std::string socketPath, int pid, std::chrono::milliseconds timeout)
    : m_socketPath(std::move(socketPath)), m_pid(pid), m_timeout(timeout) {
    // Created before the thread, which reads m_cancel without a lock. If this fails, m_cancel is
    // -1 and socket waits end only by readiness or deadline.
    m_cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

SwayIpcWorker::~SwayIpcWorker() {
    {
        // Set under the mutex so that the change cannot fall between the worker's test of the
        // condition and its sleep, which would lose the wake-up and hang the join.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stoppingNow = true;
    m_wake.notify_one();
    if (m_cancel >= 0) {
        // An eventfd takes 8-byte writes. Nothing reads the counter back, so it stays readable and
        // ends every later wait as well.
        const std::uint64_t one = 1;
        // A full counter is readable too: the thread sees it either way.
        [[maybe_unused]] const ssize_t n = write(m_cancel, &one, sizeof one);
    }
    m_thread.join();
    // Closed only after the join, because the worker may poll the descriptor until then.
    if (m_cancel >= 0) close(m_cancel);
}

// Serials start at 1, as 0 in m_queued means nothing waits. If 2 and then 3 are asked for while 1
// is under way, 3 overwrites 2, and no answer with serial 2 ever comes.
std::uint64_t SwayIpcWorker::Ask() {
    std::uint64_t serial = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        serial = ++m_lastSerial;
        m_queued = serial;
    }
    m_wake.notify_one();
    return serial;
}

bool SwayIpcWorker::Busy() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_queued != 0 || m_working;
}

std::vector<SwayIpcWorker::Answer> SwayIpcWorker::TakeAnswers() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_answers, {});
}

void SwayIpcWorker::Run() {
    for (;;) {
        std::uint64_t serial = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_queued != 0; });
            if (m_stopping) return;
            // Taking the request and setting m_working under the same lock leaves no moment in
            // which Busy() would miss it.
            serial = std::exchange(m_queued, 0);
            m_working = true;
        }
        Answer answer;
        answer.serial = serial;
        JsonLimits limits;
        limits.deadline = Clock::now() + m_timeout;
        // The parse of a large tree gives up as soon as the window goes away.
        limits.now = [this] {
            // The latest possible time lies past any deadline, so the parser sees its time as used
            // up.
            return m_stoppingNow.load() ? Clock::time_point::max() : Clock::now();
        };
        // Qualified because the member Ask() hides the free function here. m_cancel ends the
        // socket waits; the clock above serves only the parse.
        const std::optional<std::string> reply =
            kemro::Ask(m_socketPath, kGetTree, {}, *limits.deadline, limits.maxBytes, m_cancel);
        if (reply) answer.window = FindSwayWindow(*reply, m_pid, limits);
        if (answer.window) {
            const std::string command = "[pid=" + std::to_string(m_pid) +
                                        "] move absolute position " +
                                        std::to_string(answer.window->frame.x) + " " +
                                        std::to_string(answer.window->frame.y);
            // The move gets a fresh deadline, so the two exchanges of one request may take up to
            // twice m_timeout.
            const std::optional<std::string> moved =
                kemro::Ask(m_socketPath, kRunCommand, command, Clock::now() + m_timeout,
                           JsonLimits{}.maxBytes, m_cancel);
            answer.moveAnswered = moved.has_value();
            answer.moved = moved && SwayCommandSucceeded(*moved);
        }
        // The answer is stored in the same locked step that clears m_working: a caller that sees
        // Busy() turn false finds the answer waiting.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_working = false;
        m_answers.push_back(std::move(answer));
        // If nobody collects them, the 17th answer pushes out the oldest, which bounds the list.
        if (m_answers.size() > 16) m_answers.erase(m_answers.begin());
    }
}

}  // namespace kemro
