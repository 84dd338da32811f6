#include "platform/wlroots/sway_ipc.h"

#include "platform/unique_fd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kemro {
namespace {

constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxReply = std::size_t{64} << 20;
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeaderSize = 14;  // magic, then payload length and type, native order

// A parsed JSON value. Objects keep their keys in order beside their values; a tree from
// sway has a few hundred of them at most, so lookups are linear.
struct Json {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;        // an array's elements or an object's values
    std::vector<std::string> keys;  // an object's keys, one for each item

    const Json* Find(std::string_view key) const {
        if (kind != Kind::kObject) return nullptr;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == key) return &items[i];
        }
        return nullptr;
    }
};

// RFC 8259 JSON, strictly: anything else in the text makes the whole parse fail.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Json> Document() {
        Json value;
        if (!Value(value, 0)) return std::nullopt;
        SkipSpace();
        if (m_pos != m_text.size()) return std::nullopt;
        return value;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            ++m_pos;
    }

    bool Value(Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        SkipSpace();
        if (AtEnd()) return false;
        switch (Peek()) {
            case '{':
                return Object(out, depth);
            case '[':
                return Array(out, depth);
            case '"':
                out.kind = Json::Kind::kString;
                return String(out.text);
            case 't':
                out.kind = Json::Kind::kBool;
                out.boolean = true;
                return Word("true");
            case 'f':
                out.kind = Json::Kind::kBool;
                return Word("false");
            case 'n':
                return Word("null");
            default:
                out.kind = Json::Kind::kNumber;
                return Number(out.number);
        }
    }

    bool Object(Json& out, int depth) {
        out.kind = Json::Kind::kObject;
        ++m_pos;  // {
        SkipSpace();
        if (!AtEnd() && Peek() == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            if (AtEnd() || Peek() != '"') return false;
            std::string key;
            if (!String(key)) return false;
            SkipSpace();
            if (AtEnd() || Peek() != ':') return false;
            ++m_pos;
            Json value;
            if (!Value(value, depth + 1)) return false;
            out.keys.push_back(std::move(key));
            out.items.push_back(std::move(value));
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == '}') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return false;
            ++m_pos;
        }
    }

    bool Array(Json& out, int depth) {
        out.kind = Json::Kind::kArray;
        ++m_pos;  // [
        SkipSpace();
        if (!AtEnd() && Peek() == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            Json value;
            if (!Value(value, depth + 1)) return false;
            out.items.push_back(std::move(value));
            SkipSpace();
            if (AtEnd()) return false;
            if (Peek() == ']') {
                ++m_pos;
                return true;
            }
            if (Peek() != ',') return false;
            ++m_pos;
        }
    }

    bool Word(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    bool Hex4(std::uint32_t& out) {
        if (m_text.size() - m_pos < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') {
                out |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    static void AppendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool String(std::string& out) {
        ++m_pos;  // "
        for (;;) {
            if (AtEnd()) return false;
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) return false;
            switch (m_text[m_pos++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    // A lone or mismatched surrogate becomes U+FFFD: window titles are
                    // whatever a client set, and only the numbers matter here.
                    if (cp >= 0xD800 && cp < 0xDC00 && m_text.substr(m_pos, 2) == "\\u") {
                        m_pos += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low)) return false;
                        cp = low >= 0xDC00 && low < 0xE000
                                 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                 : 0xFFFD;
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        cp = 0xFFFD;
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    bool Number(double& out) {
        const std::size_t start = m_pos;
        auto digits = [this] {
            const std::size_t from = m_pos;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++m_pos;
            return m_pos > from;
        };
        if (!AtEnd() && Peek() == '-') ++m_pos;
        if (!AtEnd() && Peek() == '0') {
            ++m_pos;
        } else if (!digits()) {
            return false;
        }
        if (!AtEnd() && Peek() == '.') {
            ++m_pos;
            if (!digits()) return false;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++m_pos;
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++m_pos;
            if (!digits()) return false;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_pos;
        const auto [end, ec] = std::from_chars(first, last, out);
        // Out of range of a double: no coordinate sway sends.
        return ec == std::errc() && end == last;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Layout coordinates are small integers; anything else in a rectangle makes it unusable.
std::optional<int> IntOf(const Json* value) {
    constexpr double kLimit = 1 << 24;
    if (!value || value->kind != Json::Kind::kNumber) return std::nullopt;
    const double v = value->number;
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > kLimit) return std::nullopt;
    return static_cast<int>(v);
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Box> BoxOf(const Json* value) {
    if (!value) return std::nullopt;
    const auto x = IntOf(value->Find("x"));
    const auto y = IntOf(value->Find("y"));
    const auto w = IntOf(value->Find("width"));
    const auto h = IntOf(value->Find("height"));
    if (!x || !y || !w || !h || *w < 0 || *h < 0) return std::nullopt;
    return Box{*x, *y, *w, *h};
}

bool IsTrue(const Json* value) {
    return value && value->kind == Json::Kind::kBool && value->boolean;
}

struct Candidate {
    Rect content;
    Point frame;
    bool focused = false;
    bool visible = false;
};

void Collect(const Json& node, int pid, std::vector<Candidate>& out) {
    if (node.kind != Json::Kind::kObject) return;
    const auto nodePid = IntOf(node.Find("pid"));
    const auto rect = BoxOf(node.Find("rect"));
    if (nodePid && *nodePid == pid && rect) {
        // window_rect is the content's place inside rect (borders, title bar), which
        // sway reports relative to rect.
        const auto inner = BoxOf(node.Find("window_rect"));
        const Box content =
            inner && inner->width > 0 && inner->height > 0
                ? Box{rect->x + inner->x, rect->y + inner->y, inner->width, inner->height}
                : *rect;
        out.push_back(
            {{content.x, content.y, content.x + content.width, content.y + content.height},
             {rect->x, rect->y},
             IsTrue(node.Find("focused")),
             IsTrue(node.Find("visible"))});
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const Json* list = node.Find(children);
        if (!list || list->kind != Json::Kind::kArray) continue;
        for (const Json& child : list->items) Collect(child, pid, out);
    }
}

using Clock = std::chrono::steady_clock;

// Waits for the socket to become ready for `events` until the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL: a socket closed by sway must not raise SIGPIPE in the program.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<SwayWindow> FindSwayWindow(std::string_view json, int pid) {
    if (json.size() > kMaxReply) return std::nullopt;
    const std::optional<Json> tree = Parser(json).Document();
    if (!tree) return std::nullopt;
    std::vector<Candidate> found;
    Collect(*tree, pid, found);
    if (found.empty()) return std::nullopt;
    const auto pick = [&]() -> const Candidate& {
        for (const Candidate& c : found) {
            if (c.focused) return c;
        }
        for (const Candidate& c : found) {
            if (c.visible) return c;
        }
        return found.front();
    };
    const Candidate& c = pick();
    return SwayWindow{c.content, c.frame};
}

std::optional<Rect> FindWindowInTree(std::string_view json, int pid) {
    const std::optional<SwayWindow> window = FindSwayWindow(json, pid);
    if (!window) return std::nullopt;
    return window->content;
}

namespace {

// One request over a connection of its own: the reply's payload, or nullopt if the socket
// does not answer in time or answers something else.
std::optional<std::string> Ask(const std::string& socketPath, std::uint32_t type,
                               std::string_view payload, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    const UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return std::nullopt;
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }

    std::array<std::uint8_t, kHeaderSize> header{};
    std::memcpy(header.data(), kMagic.data(), kMagic.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(header.data() + 6, &length, 4);
    std::memcpy(header.data() + 10, &type, 4);
    if (!SendAll(fd.get(), header.data(), header.size(), deadline) ||
        !SendAll(fd.get(), reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size(),
                 deadline)) {
        return std::nullopt;
    }

    if (!ReceiveAll(fd.get(), header.data(), header.size(), deadline)) return std::nullopt;
    std::uint32_t replyLength = 0;
    std::uint32_t replyType = 0;
    std::memcpy(&replyLength, header.data() + 6, 4);
    std::memcpy(&replyType, header.data() + 10, 4);
    if (std::memcmp(header.data(), kMagic.data(), kMagic.size()) != 0 || replyType != type ||
        replyLength > kMaxReply) {
        return std::nullopt;
    }
    std::string reply(replyLength, '\0');
    if (!ReceiveAll(fd.get(), reinterpret_cast<std::uint8_t*>(reply.data()), reply.size(),
                    deadline)) {
        return std::nullopt;
    }
    return reply;
}

}  // namespace

std::optional<SwayWindow> AskSwayWindow(const std::string& socketPath, int pid,
                                        std::chrono::milliseconds timeout) {
    const std::optional<std::string> reply = Ask(socketPath, kGetTree, {}, timeout);
    if (!reply) return std::nullopt;
    return FindSwayWindow(*reply, pid);
}

std::optional<Rect> SwayWindowOf(const std::string& socketPath, int pid,
                                 std::chrono::milliseconds timeout) {
    const std::optional<SwayWindow> window = AskSwayWindow(socketPath, pid, timeout);
    if (!window) return std::nullopt;
    return window->content;
}

bool SwayCommandSucceeded(std::string_view json) {
    if (json.size() > kMaxReply) return false;
    const std::optional<Json> reply = Parser(json).Document();
    if (!reply || reply->kind != Json::Kind::kArray || reply->items.empty()) return false;
    for (const Json& result : reply->items) {
        if (result.kind != Json::Kind::kObject || !IsTrue(result.Find("success"))) return false;
    }
    return true;
}

bool RunSwayCommand(const std::string& socketPath, std::string_view command,
                    std::chrono::milliseconds timeout) {
    const std::optional<std::string> reply = Ask(socketPath, kRunCommand, command, timeout);
    return reply && SwayCommandSucceeded(*reply);
}

}  // namespace kemro
