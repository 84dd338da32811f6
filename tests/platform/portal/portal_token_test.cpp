// The restore-token file: where it lives, its modes, its atomic replacement, and that
// what it holds is trusted only when it looks like a token.
#include "platform/portal/portal_token.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kemro {
namespace {

namespace fs = std::filesystem;

// A token that Write has to accept, since most tests store it through TokenStore; 36 characters of
// digits, letters and dashes.
constexpr const char* kUuid = "0badc0de-0000-4000-8000-000000000001";

// Gives each test its own folder under /tmp and removes it with everything below it when the test
// ends, also when an ASSERT returns early.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/kemro-token-test-XXXXXX";
        if (mkdtemp(path)) m_path = path;
    }
    ~TempFolder() {
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// The permission bits with setuid, setgid and sticky, without the file type: a regular file's
// 0100600 gives 0600. A path that cannot be examined gives 0, which matches none of the expected
// modes, so a missing file fails the comparison. lstat looks at a link itself, not at its target.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Puts bytes in place without TokenStore, so that tests can plant content that Write would refuse.
// Old content is truncated, and the temporary stream closes at the end of the statement, so a read
// right after it sees all the bytes.
void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, which no caller here expects, so it shows
// up as a mismatch.
std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The length limit is tried from both sides, at kMaxTokenLength and one above. The NUL row passes
// its length of 7, because a string made from the bare literal would stop at the NUL and hold the
// plausible "abc".
TEST(PortalToken, PlausibleTokensAreUuidLike) {
    const struct {
        const char* name;
        std::string token;
        bool plausible;
    } rows[] = {
        {"a UUID", kUuid, true},
        {"letters, digits, dash and underscore", "Ab9-_z", true},
        {"the longest", std::string(kMaxTokenLength, 'a'), true},
        {"one too long", std::string(kMaxTokenLength + 1, 'a'), false},
        {"empty", "", false},
        {"a space", "abc def", false},
        {"a slash", "../etc/passwd", false},
        {"a newline inside", "abc\ndef", false},
        {"a NUL byte", std::string("abc\0def", 7), false},
        {"a quote", "abc'", false},
        {"not ASCII", "t\xc3\xa9", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsPlausibleToken(row.token), row.plausible);
    }
}

TEST(PortalToken, WriteMakesAPrivateFolderAndFileAndReadGivesTheTokenBack) {
    TempFolder temp;
    // None of the three levels a, b and kemro exists yet, so Write has to make them all.
    const TokenStore store(temp.Path() + "/a/b/kemro");
    std::string why;
    ASSERT_TRUE(store.Write(kUuid, &why)) << why;
    EXPECT_EQ(store.FilePath(), temp.Path() + "/a/b/kemro/restore-token");
    // The file ends in a newline that is not part of the token; Read takes it off again below.
    EXPECT_EQ(ReadRaw(store.FilePath()), std::string(kUuid) + "\n");
    EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
    EXPECT_EQ(ModeOf(store.Folder()), 0700u);
    // Missing parents are made private too, as the base directories ask.
    EXPECT_EQ(ModeOf(temp.Path() + "/a"), 0700u);
    EXPECT_EQ(store.Read(), std::optional<std::string>(kUuid));
}

TEST(PortalToken, WriteReplacesTheOldTokenAndLeavesNoTemporaryFile) {
    TempFolder temp;
    const std::string folder = temp.Path() + "/kemro";
    fs::create_directory(folder);
    // Set with chmod because the mode create_directory gives depends on the umask; 0755 is surely
    // wider than the 0700 expected after the write.
    chmod(folder.c_str(), 0755);
    const TokenStore store(folder);
    ASSERT_TRUE(store.Write("first", nullptr));
    ASSERT_TRUE(store.Write("second", nullptr));
    EXPECT_EQ(store.Read(), std::optional<std::string>("second"));
    EXPECT_EQ(ModeOf(folder), 0700u) << "an existing folder is made private";
    int entries = 0;
    // Counts whatever is in the folder, so a temporary file under any name fails the test.
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "restore-token");
    }
    EXPECT_EQ(entries, 1);
}

// What a write killed between its temporary file and the rename leaves behind goes at the
// next write; a young one (another kemro's write under way) and files that are not
// such leftovers stay.
TEST(PortalToken, AWriteRemovesTheLeftoversOfAKilledWrite) {
    TempFolder temp;
    const std::string folder = temp.Path() + "/kemro";
    fs::create_directory(folder);
    // Taken once, so that all ages count back from the same moment.
    const auto now = fs::file_time_type::clock::now();
    // A leftover is the file name, a dot and six characters. "a1B2c" has only five, and
    // "restore-tokeX" is as long as the real prefix, so comparing lengths alone would not spare
    // it. The ages of 5 seconds and 2 minutes put the limit somewhere between them.
    const struct {
        const char* name;
        std::string file;
        std::chrono::seconds age;
        bool stays;
    } rows[] = {
        {"a leftover of an hour ago", "restore-token.a1B2c3", std::chrono::hours(1), false},
        {"a leftover of two minutes ago", "restore-token.Zz9yX8", std::chrono::minutes(2), false},
        {"a write under way", "restore-token.q7W8e9", std::chrono::seconds(5), true},
        {"a name of another length", "restore-token.a1B2c", std::chrono::hours(1), true},
        {"another prefix", "restore-tokeX.a1B2c3", std::chrono::hours(1), true},
        {"another file of the folder", "notes.txt", std::chrono::hours(1), true},
    };
    for (const auto& row : rows) {
        WriteRaw(folder + "/" + row.file, "half");
        // Has to follow the write, which sets the file's time to the present.
        fs::last_write_time(folder + "/" + row.file, now - row.age);
    }
    // A folder with a leftover's name is no file of ours to remove.
    fs::create_directory(folder + "/restore-token.Dir123");
    // Old enough to go by its age, so only its being a folder can keep it.
    fs::last_write_time(folder + "/restore-token.Dir123", now - std::chrono::hours(1));

    ASSERT_TRUE(TokenStore(folder).Write(kUuid, nullptr));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(folder + "/" + row.file), row.stays);
    }
    EXPECT_TRUE(fs::is_directory(folder + "/restore-token.Dir123"));
    EXPECT_EQ(ReadRaw(folder + "/restore-token"), std::string(kUuid) + "\n");
}

TEST(PortalToken, AnImplausibleTokenIsNotWrittenAndTheOldOneStays) {
    TempFolder temp;
    const TokenStore store(temp.Path() + "/kemro");
    ASSERT_TRUE(store.Write(kUuid, nullptr));
    std::string why;
    // Refused for its spaces as well as its newline; the token stored before must survive the
    // failed call.
    EXPECT_FALSE(store.Write("no such token\n", &why));
    EXPECT_NE(why, "");
    EXPECT_EQ(store.Read(), std::optional<std::string>(kUuid));
}

TEST(PortalToken, AFolderThatCannotBeMadeIsAOneLineError) {
    TempFolder temp;
    // A regular file where a parent folder is needed makes the creation fail for root too, which a
    // folder without write permission would not.
    WriteRaw(temp.Path() + "/file", "x");
    const TokenStore store(temp.Path() + "/file/kemro");
    std::string why;
    EXPECT_FALSE(store.Write(kUuid, &why));
    EXPECT_NE(why.find(temp.Path() + "/file"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
}

// Read drops one trailing newline at most, and what remains must be a single plausible token. The
// long row holds 37 bytes more than kMaxTokenFile: the token, its newline and the filling.
TEST(PortalToken, UntrustedContentReadsAsNoToken) {
    const struct {
        const char* name;
        std::string content;
        std::optional<std::string> token;
    } rows[] = {
        {"a token and a newline", std::string(kUuid) + "\n", kUuid},
        {"a token without a newline", kUuid, kUuid},
        {"two newlines", std::string(kUuid) + "\n\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"two tokens", std::string(kUuid) + "\n" + kUuid + "\n", std::nullopt},
        {"a path", "/etc/passwd\n", std::nullopt},
        {"a long file that starts with a token",
         std::string(kUuid) + "\n" + std::string(kMaxTokenFile, 'a'), std::nullopt},
        {"binary", std::string("\x01\x02\xff\0", 4), std::nullopt},
    };
    TempFolder temp;
    // The store's folder is the temporary one itself, which already exists, so WriteRaw can create
    // the file without a Write before it.
    const TokenStore store(temp.Path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteRaw(store.FilePath(), row.content);
        EXPECT_EQ(store.Read(), row.token);
    }
}

TEST(PortalToken, OnlyARegularFileIsRead) {
    TempFolder temp;
    const TokenStore store(temp.Path() + "/kemro");
    fs::create_directory(store.Folder());
    // The link's target holds a valid token, so a Read that followed the link would return it and
    // fail the test.
    WriteRaw(temp.Path() + "/elsewhere", std::string(kUuid) + "\n");

    fs::create_symlink(temp.Path() + "/elsewhere", store.FilePath());
    EXPECT_EQ(store.Read(), std::nullopt) << "a symbolic link";
    fs::remove(store.FilePath());

    fs::create_directory(store.FilePath());
    EXPECT_EQ(store.Read(), std::nullopt) << "a folder";
    fs::remove(store.FilePath());

    // Opening a pipe for reading normally waits for a writer, and none comes here: a Read that did
    // so would hang instead of failing.
    ASSERT_EQ(mkfifo(store.FilePath().c_str(), 0600), 0);
    EXPECT_EQ(store.Read(), std::nullopt) << "a pipe, which must not block the start";
    fs::remove(store.FilePath());

    EXPECT_EQ(store.Read(), std::nullopt) << "no file";
}

// Sets a variable for one scope, or unsets it for a null value, and puts the former state back at
// the end. An empty m_old means the variable was not set, which differs from being set to an empty
// string.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        // Copied into a string, because the setenv or unsetenv that follows may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(PortalToken, TheUsersStoreFollowsXdgStateHome) {
    const EnvVar home("HOME", "/home/someone");
    const struct {
        const char* name;
        const char* stateHome;
        std::string folder;
    } rows[] = {
        {"set", "/var/state", "/var/state/kemro"},
        {"unset", nullptr, "/home/someone/.local/state/kemro"},
        {"empty", "", "/home/someone/.local/state/kemro"},
        {"relative, which is to be ignored", "state", "/home/someone/.local/state/kemro"},
        {"a dot, relative too", ".", "/home/someone/.local/state/kemro"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one row, so the next row starts from the variable's original state.
        const EnvVar state("XDG_STATE_HOME", row.stateHome);
        EXPECT_EQ(TokenStore::ForUser().Folder(), row.folder);
    }
}

// A relative HOME is no more a place than a relative XDG_STATE_HOME: the user database's
// home stands in for it, which is absolute (or, failing that, there is no store at all,
// and a write says so).
TEST(PortalToken, ARelativeHomeIsNotUsed) {
    // Relative and therefore ignored, so that the choice of folder falls to HOME.
    const EnvVar state("XDG_STATE_HOME", "state");
    for (const char* home : {"home/someone", "", "."}) {
        SCOPED_TRACE(home);
        const EnvVar relative("HOME", home);
        const std::string folder = TokenStore::ForUser().Folder();
        if (!folder.empty()) {
            EXPECT_EQ(folder.front(), '/') << folder;
            // Catches a relative "home/someone" that was made absolute merely by putting a slash
            // before it.
            EXPECT_EQ(folder.find("/home/someone"), std::string::npos) << folder;
        }
    }
    std::string why;
    // An empty folder stands for no store: Write fails with a reason and Read gives no token.
    EXPECT_FALSE(TokenStore("").Write(kUuid, &why));
    EXPECT_NE(why.find("no folder"), std::string::npos) << why;
    EXPECT_EQ(TokenStore("").Read(), std::nullopt);
}

}  // namespace
}  // namespace kemro
