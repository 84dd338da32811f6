// The command line: what is taken, what goes on to Qt, what is refused; and the help text
// in its two forms.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kemro {
namespace {

CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kemro");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

struct ParseRow {
    const char* name;
    std::vector<const char*> args;
    Action action;
    std::string display;
    std::string platform = "";
};

TEST(CommandLine, TakesItsOwnAndQtsOptionsAndRefusesEverythingElse) {
    const ParseRow rows[] = {
        {"nothing", {}, Action::kRun, ""},
        {"help", {"--help"}, Action::kHelp, ""},
        {"short help", {"-h"}, Action::kHelp, ""},
        {"version", {"--version"}, Action::kVersion, ""},
        {"help after a Qt option", {"-reverse", "--help"}, Action::kHelp, ""},
        {"help ends the reading", {"--help", "--bogus"}, Action::kHelp, ""},
        {"display", {"-display", ":3"}, Action::kRun, ":3"},
        {"display with two dashes", {"--display", ":4"}, Action::kRun, ":4"},
        {"the last display wins", {"-display", ":1", "-display", ":2"}, Action::kRun, ":2"},
        {"platform and its value", {"-platform", "offscreen"}, Action::kRun, "", "offscreen"},
        {"platform with two dashes", {"--platform", "wayland"}, Action::kRun, "", "wayland"},
        {"a value that looks like an option", {"-qwindowtitle", "--bogus"}, Action::kRun, ""},
        {"style as two arguments", {"-style", "fusion"}, Action::kRun, ""},
        {"style with equals", {"-style=fusion"}, Action::kRun, ""},
        {"stylesheet with equals", {"--stylesheet=a.qss"}, Action::kRun, ""},
        {"flags", {"-reverse", "-widgetcount"}, Action::kRun, ""},
        {"every valued option",
         {"-geometry", "1x1", "-platformpluginpath", "/p", "-platformtheme", "t", "-plugin",
          "evdevmouse", "-qwindowgeometry", "1x1", "-qwindowicon", "i", "-session", "s"},
         Action::kRun,
         ""},
        {"unknown long option", {"--bogus"}, Action::kUsageError, ""},
        {"unknown short option", {"-x"}, Action::kUsageError, ""},
        {"unknown after a good one", {"-reverse", "--bogus"}, Action::kUsageError, ""},
        {"a stray argument", {"file.png"}, Action::kUsageError, ""},
        {"a lone dash", {"-"}, Action::kUsageError, ""},
        {"an empty argument", {""}, Action::kUsageError, ""},
        {"a missing value", {"-display"}, Action::kUsageError, ""},
        {"equals on an option without it", {"-platform=xcb"}, Action::kUsageError, ""},
        {"equals on a flag", {"-reverse=1"}, Action::kUsageError, ""},
        {"a Qt name run on", {"-stylesheetx"}, Action::kUsageError, ""},
        {"three dashes", {"---display", ":1"}, Action::kUsageError, ""},
        {"version with one dash", {"-version"}, Action::kUsageError, ""},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine line = Parse(row.args);
        EXPECT_EQ(line.action, row.action);
        EXPECT_EQ(line.display, row.display);
        EXPECT_EQ(line.platform, row.platform);
        if (row.action == Action::kUsageError) {
            EXPECT_EQ(line.error.rfind("kemro: ", 0), 0u) << line.error;
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
        } else {
            EXPECT_EQ(line.error, "");
        }
    }
}

TEST(CommandLine, UsageErrorNamesTheArgument) {
    EXPECT_EQ(Parse({"--bogus"}).error, "kemro: unknown option '--bogus'");
    EXPECT_EQ(Parse({"a.png"}).error, "kemro: unexpected argument 'a.png'");
    EXPECT_EQ(Parse({"-display"}).error, "kemro: option '-display' needs a value (DISPLAY)");
}

TEST(Wrap, FillsLinesUpToTheWidth) {
    struct Row {
        const char* name;
        std::string_view text;
        std::size_t width;
        std::string_view indent;
        std::string want;
    };
    const Row rows[] = {
        {"empty", "", 10, "", ""},
        {"one word", "word", 10, "", "word\n"},
        {"exactly the width", "aaaa bbbbb", 10, "", "aaaa bbbbb\n"},
        {"one over the width", "aaaa bbbbbb", 10, "", "aaaa\nbbbbbb\n"},
        {"runs of spaces", "a   b ", 10, "", "a b\n"},
        {"a word longer than the line", "a bbbbbbbbbbbb c", 5, "", "a\nbbbbbbbbbbbb\nc\n"},
        {"indent counts", "aa bb cc", 7, "  ", "  aa bb\n  cc\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Wrap(row.text, row.width, row.indent), row.want);
    }
}

TEST(HelpText, NoLineIsWiderThan79AndEveryQtOptionIsListed) {
    const std::string help = HelpText();
    EXPECT_EQ(help.rfind("Usage: kemro ", 0), 0u);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    // Each option with its value on one line, never parted by the filling.
    for (const OptionInfo& option : QtOptions()) {
        std::string listed = " " + std::string(option.Name);
        if (!option.ValueName.empty()) listed += " " + std::string(option.ValueName);
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
    }
    // Each variable of the program's own on a line of its own, after the heading.
    const std::size_t environment = help.find("\nEnvironment:\n");
    ASSERT_NE(environment, std::string::npos);
    for (const EnvironmentInfo& variable : EnvironmentVariables()) {
        const std::string listed = "\n  " + std::string(variable.Name) + "\n";
        EXPECT_GT(help.find(listed), environment) << listed;
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
    }
}

TEST(RoffEscape, KeepsTextFromBeingReadAsRequestsOrEscapes) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string want;
    };
    const Row rows[] = {
        {"plain", "plain words", "plain words"},
        {"hyphens are minus signs", "--help", "\\-\\-help"},
        {"backslash", "a\\fB", "a\\efB"},
        {"leading dot", ".TH x", "\\&.TH x"},
        {"leading quote", "'br", "\\&'br"},
        {"inner dot", "a .b", "a .b"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RoffEscape(row.text), row.want);
    }
}

// Every line of the page is one of the requests it means to make, or text that no roff
// reader takes for a request.
TEST(ManPage, IsWellFormedAndCarriesTheVersion) {
    const std::string page = ManPage("1.2");
    EXPECT_EQ(page.rfind(".TH KEMRO 1 \"\" \"kemro 1.2\" \"User Commands\"\n", 0), 0u);
    for (const char* section :
         {".SH NAME\nkemro \\- ", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
          ".B \\-\\-help\n", ".B \\-\\-version\n", "\\fB\\-display\\fR \\fIDISPLAY\\fR\n"}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    const std::size_t environment = page.find(".SH ENVIRONMENT\n");
    ASSERT_NE(environment, std::string::npos);
    for (const EnvironmentInfo& variable : EnvironmentVariables()) {
        const std::string listed = ".TP\n.B " + RoffEscape(variable.Name) + "\n";
        EXPECT_NE(page.find(listed, environment), std::string::npos) << listed;
    }
    const std::set<std::string> requests = {".TH", ".SH", ".B", ".TP", ".PP", ".RS", ".RE", ".br"};
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        ASSERT_FALSE(line.empty());
        if (line[0] == '.') {
            EXPECT_EQ(requests.count(line.substr(0, line.find(' '))), 1u) << line;
        }
        EXPECT_NE(line[0], '\'') << line;
    }
}

}  // namespace
}  // namespace kemro
