// Finding the program's window in sway's tree: the window's content rectangle and frame
// from trees shaped as sway sends them, nothing from text that is not one, the answers to a
// command, and the IPC exchange against sockets of the test's own that answer well, badly
// or not at all.
#include "platform/wlroots/sway_ipc.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kemro {
namespace {

// A node as sway writes it, with only the fields that matter here.
std::string Node(const std::string& type, int pid, const std::string& rect,
                 const std::string& windowRect, bool focused, bool visible,
                 const std::string& nodes = "", const std::string& floating = "") {
    std::string n =
        "{\"id\": 7, \"type\": \"" + type + "\", \"name\": \"t\\u00e9st \\ud83d\\ude00\"";
    if (pid > 0) n += ", \"pid\": " + std::to_string(pid);
    n += ", \"rect\": " + rect + ", \"window_rect\": " + windowRect;
    n += std::string(", \"focused\": ") + (focused ? "true" : "false");
    n += std::string(", \"visible\": ") + (visible ? "true" : "false");
    n += ", \"percent\": null, \"marks\": [], \"nodes\": [" + nodes + "], \"floating_nodes\": [" +
         floating + "]}";
    return n;
}

std::string Box(int x, int y, int w, int h) {
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
           ", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) + "}";
}

// Output HEADLESS-2 sits right of a 1920-wide one. On its workspace: a tiled window with a
// border and a title bar (pid 111), a floating one (222), and two windows of pid 333 of
// which the second has the focus.
std::string Tree() {
    const std::string tiled =
        Node("con", 111, Box(1920, 0, 960, 1080), Box(2, 24, 956, 1054), false, true);
    const std::string first333 =
        Node("con", 333, Box(2880, 0, 960, 540), Box(0, 0, 960, 540), false, true);
    const std::string second333 =
        Node("con", 333, Box(2880, 540, 960, 540), Box(0, 0, 960, 540), true, true);
    const std::string floating =
        Node("floating_con", 222, Box(2636, 393, 487, 293), Box(0, 0, 487, 293), false, true);
    const std::string workspace =
        Node("workspace", 0, Box(1920, 0, 1920, 1080), Box(0, 0, 0, 0), false, true,
             tiled + ", " + first333 + ", " + second333, floating);
    const std::string output =
        Node("output", 0, Box(1920, 0, 1920, 1080), Box(0, 0, 0, 0), false, true, workspace);
    return Node("root", 0, Box(0, 0, 3840, 1080), Box(0, 0, 0, 0), false, true, output);
}

TEST(FindWindowInTree, GivesTheContentRectangleOfTheProcesssWindow) {
    const struct {
        const char* name;
        int pid;
        std::optional<Rect> want;
    } rows[] = {
        {"tiled, inside its border and title", 111, Rect{1922, 24, 2878, 1078}},
        {"floating", 222, Rect{2636, 393, 3123, 686}},
        {"the focused one of two", 333, Rect{2880, 540, 3840, 1080}},
        {"a process with no window", 444, std::nullopt},
    };
    const std::string tree = Tree();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindWindowInTree(tree, row.pid), row.want);
    }
}

// sway moves a window by its frame, borders and title included: the frame's top-left is the
// tree's rect, the content inside it.
TEST(FindSwayWindow, GivesTheFrameAndTheContent) {
    const std::string tree = Tree();
    const std::optional<SwayWindow> tiled = FindSwayWindow(tree, 111);
    ASSERT_TRUE(tiled.has_value());
    EXPECT_EQ(tiled->frame, (Point{1920, 0}));
    EXPECT_EQ(tiled->content, (Rect{1922, 24, 2878, 1078}));
    const std::optional<SwayWindow> floating = FindSwayWindow(tree, 222);
    ASSERT_TRUE(floating.has_value());
    EXPECT_EQ(floating->frame, (Point{2636, 393}));
    EXPECT_EQ(FindSwayWindow(tree, 444).has_value(), false);
}

// A floating window with sway's default title bar, as sway 1.7 reports it: its rect starts
// below the title bar, which deco_rect is (placed relative to the workspace). The frame that
// `move absolute position` places is the container's top, title bar included; pixel and no
// borders have no deco_rect height.
TEST(FindSwayWindow, TheFrameIncludesTheTitleBar) {
    const auto window = [](const std::string& rect, const std::string& deco,
                           const std::string& windowRect) {
        return "{\"type\": \"root\", \"nodes\": [], \"floating_nodes\": [{\"type\": "
               "\"floating_con\", \"pid\": 42, \"rect\": " +
               rect + ", \"deco_rect\": " + deco + ", \"window_rect\": " + windowRect + "}]}";
    };
    const struct {
        const char* name;
        std::string tree;
        Point frame;
        Rect content;
    } rows[] = {
        {"normal",
         window(Box(714, 418, 491, 295), Box(714, 393, 491, 25), Box(2, 0, 487, 293)),
         {714, 393},
         {716, 418, 1203, 711}},
        {"normal on a workspace right of another output",
         window(Box(2634, 418, 491, 295), Box(714, 393, 491, 25), Box(2, 0, 487, 293)),
         {2634, 393},
         {2636, 418, 3123, 711}},
        {"pixel 2",
         window(Box(714, 391, 491, 297), Box(0, 0, 0, 0), Box(2, 2, 487, 293)),
         {714, 391},
         {716, 393, 1203, 686}},
        {"none",
         window(Box(716, 393, 487, 293), Box(0, 0, 0, 0), Box(0, 0, 487, 293)),
         {716, 393},
         {716, 393, 1203, 686}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<SwayWindow> found = FindSwayWindow(row.tree, 42);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->frame, row.frame);
        EXPECT_EQ(found->content, row.content);
    }
}

TEST(FindWindowInTree, OtherwiseTakesTheFirstVisibleWindow) {
    const std::string hidden = Node("con", 5, Box(0, 0, 10, 10), Box(0, 0, 10, 10), false, false);
    const std::string shown = Node("con", 5, Box(50, 60, 10, 10), Box(0, 0, 10, 10), false, true);
    const std::string tree = Node("workspace", 0, Box(0, 0, 100, 100), Box(0, 0, 0, 0), false, true,
                                  hidden + "," + shown);
    EXPECT_EQ(FindWindowInTree(tree, 5), (Rect{50, 60, 60, 70}));
}

// The reply is another program's output: whatever it holds, the answer is a rectangle
// read from well-formed numbers or nothing, never a crash or a guess.
TEST(FindWindowInTree, RefusesWhatIsNotAWellFormedTree) {
    const std::string good = Node("con", 9, Box(10, 20, 30, 40), Box(0, 0, 30, 40), true, true);
    // Each wrapping is two levels, an object and its array.
    const auto wrapped = [&good](int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += "{\"nodes\": [";
        text += good;
        for (int i = 0; i < times; ++i) text += "]}";
        return text;
    };
    const std::string deep = wrapped(129);
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"trailing garbage", good + " x"},
        {"two documents", good + good},
        {"a rectangle of strings", Node("con", 9,
                                        "{\"x\": \"10\", \"y\": 20, \"width\": 30, "
                                        "\"height\": 40}",
                                        Box(0, 0, 30, 40), true, true)},
        {"a fractional coordinate", Node("con", 9,
                                         "{\"x\": 10.5, \"y\": 20, \"width\": 30, "
                                         "\"height\": 40}",
                                         Box(0, 0, 30, 40), true, true)},
        {"a coordinate out of range",
         Node("con", 9, "{\"x\": 1e300, \"y\": 20, \"width\": 30, \"height\": 40}",
              Box(0, 0, 30, 40), true, true)},
        {"a negative width", Node("con", 9, Box(10, 20, -30, 40), Box(0, 0, 30, 40), true, true)},
        {"a rectangle without height",
         Node("con", 9, "{\"x\": 10, \"y\": 20, \"width\": 30}", Box(0, 0, 30, 40), true, true)},
        {"the pid as a string", "{\"pid\": \"9\", \"rect\": " + Box(10, 20, 30, 40) + "}"},
        {"a raw control character in a string",
         "{\"name\": \"a\nb\", \"pid\": 9, \"rect\": " + Box(10, 20, 30, 40) + "}"},
        {"a bad escape",
         "{\"name\": \"a\\qb\", \"pid\": 9, \"rect\": " + Box(10, 20, 30, 40) + "}"},
        {"a number with a leading zero", "{\"pid\": 09, \"rect\": " + Box(10, 20, 30, 40) + "}"},
        {"deeper than the reader goes", deep},
        {"a bare number", "9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindWindowInTree(row.text, 9), std::nullopt);
    }
    // The well-formed original is found: the rows above fail for their fault alone.
    EXPECT_EQ(FindWindowInTree(good, 9), (Rect{10, 20, 40, 60}));
    EXPECT_EQ(FindWindowInTree(wrapped(127), 9), (Rect{10, 20, 40, 60}));
    // A lone surrogate in a title is no reason to give up.
    EXPECT_EQ(FindWindowInTree(
                  "{\"name\": \"\\ud800x\", \"pid\": 9, \"rect\": " + Box(10, 20, 30, 40) + "}", 9),
              (Rect{10, 20, 40, 60}));
}

// A socket of the test's own that answers each connection with `reply` (after reading the
// request's header), or not at all.
class FakeSway {
public:
    explicit FakeSway(std::string reply, bool answer = true) : m_reply(std::move(reply)) {
        char dir[] = "/tmp/kemro-ipc-XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp");
        m_dir = dir;
        m_path = m_dir + "/ipc.sock";
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.data(), m_path.size());
        if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 4) != 0) {
            throw std::runtime_error("bind");
        }
        m_thread = std::thread([this, answer] {
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) return;
            char header[14];
            std::size_t got = 0;
            while (got < sizeof header) {
                const ssize_t n = read(client, header + got, sizeof header - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            if (got == sizeof header) {
                std::memcpy(&m_requestType, header + 10, 4);
                std::uint32_t length = 0;
                std::memcpy(&length, header + 6, 4);
                std::string payload(std::min<std::uint32_t>(length, 4096), '\0');
                std::size_t done = 0;
                while (done < payload.size()) {
                    const ssize_t n = read(client, payload.data() + done, payload.size() - done);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                m_payload = payload.substr(0, done);
            }
            if (answer) {
                const ssize_t n = write(client, m_reply.data(), m_reply.size());
                (void)n;
            } else {
                // Holds the connection open, silent, until the test is done.
                char c;
                const ssize_t n = read(client, &c, 1);
                (void)n;
            }
            close(client);
        });
    }
    ~FakeSway() {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        if (m_thread.joinable()) m_thread.join();
        std::filesystem::remove_all(m_dir);
    }
    const std::string& Path() const { return m_path; }
    std::uint32_t RequestType() const { return m_requestType; }
    const std::string& Payload() const { return m_payload; }

private:
    std::string m_reply;
    std::string m_dir, m_path;
    int m_fd = -1;
    std::uint32_t m_requestType = 0;
    std::string m_payload;
    std::thread m_thread;
};

std::string Message(std::string_view magic, std::uint32_t type, const std::string& payload,
                    std::uint32_t length) {
    std::string m(magic);
    m.append(reinterpret_cast<const char*>(&length), 4);
    m.append(reinterpret_cast<const char*>(&type), 4);
    return m + payload;
}

TEST(SwayWindowOf, ReadsTheTreeOverTheSocket) {
    const std::string tree = Tree();
    FakeSway sway(Message("i3-ipc", 4, tree, static_cast<std::uint32_t>(tree.size())));
    EXPECT_EQ(SwayWindowOf(sway.Path(), 222, std::chrono::milliseconds(2000)),
              (Rect{2636, 393, 3123, 686}));
    EXPECT_EQ(sway.RequestType(), 4u);  // get_tree
}

TEST(SwayWindowOf, GivesNothingForABadOrMissingAnswer) {
    const std::string tree = Tree();
    const auto size = static_cast<std::uint32_t>(tree.size());
    const struct {
        const char* name;
        std::string reply;
        bool answer;
    } rows[] = {
        {"another magic", Message("i4-ipc", 4, tree, size), true},
        {"the reply to another request", Message("i3-ipc", 3, tree, size), true},
        {"shorter than it says", Message("i3-ipc", 4, tree, size + 100), true},
        {"a length beyond any tree", Message("i3-ipc", 4, tree, 0xFFFFFFF0u), true},
        {"half a header", "i3-ip", true},
        {"silence", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSway sway(row.reply, row.answer);
        EXPECT_EQ(SwayWindowOf(sway.Path(), 222, std::chrono::milliseconds(100)), std::nullopt);
    }
    EXPECT_EQ(SwayWindowOf("/nonexistent/sway.sock", 222, std::chrono::milliseconds(100)),
              std::nullopt);
    EXPECT_EQ(SwayWindowOf(std::string(200, 'x'), 222, std::chrono::milliseconds(100)),
              std::nullopt);
}

TEST(SwayCommand, SucceedsOnlyWhenEveryCommandDid) {
    const struct {
        const char* name;
        const char* reply;
        bool want;
    } rows[] = {
        {"one that succeeded", R"([ { "success": true } ])", true},
        {"two that succeeded", R"([{"success": true}, {"success": true}])", true},
        {"one refused", R"([ { "success": false, "error": "Only floating containers" } ])", false},
        {"the second refused", R"([{"success": true}, {"success": false}])", false},
        {"no answer in it", "[]", false},
        {"success as a string", R"([{"success": "true"}])", false},
        {"not a list", R"({"success": true})", false},
        {"no JSON", "success", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SwayCommandSucceeded(row.reply), row.want);
    }
}

TEST(SwayCommand, SendsTheCommandAndReadsTheAnswer) {
    const std::string yes = R"([ { "success": true } ])";
    const std::string no = R"([ { "success": false } ])";
    const std::string command = "[pid=42] move absolute position 716 393";
    {
        FakeSway sway(Message("i3-ipc", 0, yes, static_cast<std::uint32_t>(yes.size())));
        EXPECT_TRUE(RunSwayCommand(sway.Path(), command, std::chrono::milliseconds(2000)));
        EXPECT_EQ(sway.RequestType(), 0u);  // run_command
        EXPECT_EQ(sway.Payload(), command);
    }
    {
        FakeSway sway(Message("i3-ipc", 0, no, static_cast<std::uint32_t>(no.size())));
        EXPECT_FALSE(RunSwayCommand(sway.Path(), command, std::chrono::milliseconds(2000)));
    }
    {
        // The answer to another request is no answer.
        FakeSway sway(Message("i3-ipc", 4, yes, static_cast<std::uint32_t>(yes.size())));
        EXPECT_FALSE(RunSwayCommand(sway.Path(), command, std::chrono::milliseconds(2000)));
    }
    EXPECT_FALSE(RunSwayCommand("/nonexistent/sway.sock", command, std::chrono::milliseconds(100)));
}

// The IPC's own thread: it answers each request with the window of the tree, naming the
// request it answers; one that waits for a silent socket ends as soon as the worker does.
bool WaitUntilIdle(const SwayIpcWorker& worker) {
    for (int i = 0; i < 500 && worker.Busy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !worker.Busy();
}

TEST(SwayIpcWorker, AnswersEachRequestOnItsOwnThread) {
    const std::string tree = Tree();
    // This socket answers one connection, the tree's: the move after it gets no answer.
    FakeSway sway(Message("i3-ipc", 4, tree, static_cast<std::uint32_t>(tree.size())));
    SwayIpcWorker worker(sway.Path(), 222, std::chrono::milliseconds(300));
    const std::uint64_t serial = worker.Ask();
    ASSERT_TRUE(WaitUntilIdle(worker));
    const std::vector<SwayIpcWorker::Answer> answers = worker.TakeAnswers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].serial, serial);
    ASSERT_TRUE(answers[0].window.has_value());
    EXPECT_EQ(answers[0].window->content, (Rect{2636, 393, 3123, 686}));
    EXPECT_FALSE(answers[0].moveAnswered);
    EXPECT_TRUE(worker.TakeAnswers().empty());

    SwayIpcWorker nowhere("/nonexistent/sway.sock", 222, std::chrono::milliseconds(300));
    const std::uint64_t none = nowhere.Ask();
    ASSERT_TRUE(WaitUntilIdle(nowhere));
    const std::vector<SwayIpcWorker::Answer> nothing = nowhere.TakeAnswers();
    ASSERT_EQ(nothing.size(), 1u);
    EXPECT_EQ(nothing[0].serial, none);
    EXPECT_FALSE(nothing[0].window.has_value());
}

TEST(SwayIpcWorker, EndsARequestUnderWayWhenItGoes) {
    FakeSway silent("", false);
    auto worker = std::make_unique<SwayIpcWorker>(silent.Path(), 222, std::chrono::hours(1));
    worker->Ask();
    ASSERT_TRUE(worker->Busy());
    // The destructor would wait the hour if it could not end the exchange.
    auto ended = std::async(std::launch::async, [&worker] { worker.reset(); });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace kemro
