// The command line: what is taken, what goes on to Qt, what is refused; and the help text
// in its two forms.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kemro {
namespace {

// The manual page's source in the tree, and the page made of it.
std::string ManSource() {
    // Binary mode keeps the bytes as they are in the tree, with no newline translation, so the
    // searches for "\n" later in the file see the source unchanged.
    std::ifstream in(KEMRO_MAN_SOURCE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Inserting rdbuf() marks trouble on `text`, not on `in`, so what this sees is a file that
    // could not be opened. It is EXPECT because gtest's ASSERT macros return without a value and
    // do not compile in a function that returns a string; on failure the text comes back empty and
    // the caller goes on.
    EXPECT_TRUE(in) << "cannot read " << KEMRO_MAN_SOURCE;
    return text.str();
}

// Makes the page from the real source with the given version. A refusal fails the calling test
// here, with the maker's own words shown, and what was made is still returned.
std::string Page(std::string_view version) {
    const ManPageResult made = ManPage(ManSource(), version);
    EXPECT_EQ(made.error, "");
    return made.page;
}

// Stands in for main's argv. `args` is taken by value, so putting the program's name in front
// leaves the row's own vector alone. The array is gone on return, but the strings it points at are
// literals and outlive it.
CommandLine Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kemro");
    // The length comes from the vector, after the insert: two arguments give argc 3. No null
    // pointer is put after the last one, so the parser has to stop at argc.
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// One command line and what must come of it. `display` is compared on refused rows too, where the
// expected value is empty.
struct ParseRow {
    const char* name;
    std::vector<const char*> args;
    Action action;
    std::string display;
    // nullopt means that no platform was given, which differs from one given as an empty string:
    // `-platform ""` must yield an optional that holds "".
    std::optional<std::string> platform = std::nullopt;
};

// Each row is parsed afresh. The rows also pin the order of reading: `--help --bogus` is help,
// because reading stops at --help, while `-reverse --bogus` is refused. An option that takes a
// value swallows the next argument whatever it looks like, so `-qwindowtitle --bogus` runs.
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
        {"platform given empty", {"-platform", ""}, Action::kRun, "", ""},
        {"a value that looks like an option", {"-qwindowtitle", "--bogus"}, Action::kRun, ""},
        {"style as two arguments", {"-style", "fusion"}, Action::kRun, ""},
        {"style with equals", {"-style=fusion"}, Action::kRun, ""},
        {"stylesheet with equals", {"--stylesheet=a.qss"}, Action::kRun, ""},
        {"flags", {"-reverse", "-widgetcount"}, Action::kRun, ""},
        {"every valued option",
         {"-platformpluginpath", "/p", "-platformtheme", "t", "-plugin", "evdevmouse",
          "-qwindowicon", "i", "-session", "s"},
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
        // The window places itself once framed: these would do nothing.
        {"geometry, which would do nothing", {"-geometry", "1x1"}, Action::kUsageError, ""},
        {"qwindowgeometry, which would do nothing",
         {"-qwindowgeometry", "1x1"},
         Action::kUsageError,
         ""},
        {"the program's options among Qt's",
         {"-reverse", "--format", "hsl", "-display", ":5", "--sample", "1,2"},
         Action::kRun,
         ":5"},
    };
    for (const ParseRow& row : rows) {
        // The name goes into any failure message of this turn of the loop; without it the checks
        // below would not tell which row failed.
        SCOPED_TRACE(row.name);
        const CommandLine line = Parse(row.args);
        EXPECT_EQ(line.action, row.action);
        EXPECT_EQ(line.display, row.display);
        EXPECT_EQ(line.platform, row.platform);
        if (row.action == Action::kUsageError) {
            // rfind with position 0 can match at the start alone, so this reads as "starts with".
            EXPECT_EQ(line.error.rfind("kemro: ", 0), 0u) << line.error;
            // The message carries no newline, not even at its end; whoever prints it has to add
            // one.
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
        } else {
            EXPECT_EQ(line.error, "");
        }
    }
}

// --format, --sample and --extent: what each value gives, and every wrong value refused
// with one line naming the option.
TEST(CommandLine, FormatSampleAndExtentTakeTheirValuesOrAreRefused) {
    // The defaults are what a command line without these options must give, so a row spells out
    // just the fields up to the last one it changes. `{}` for the extents means whatever a default
    // Extents holds.
    struct Row {
        const char* name;
        std::vector<const char*> args;
        Action action;
        ColourForm form = ColourForm::kHex;
        std::optional<Point> sample = std::nullopt;
        Extents extents = {};
        std::string errorStart = "";  // for kUsageError: how the line starts
    };
    // Reading goes from left to right: `--format bogus --help` is refused, since the bad value is
    // met before --help. `--extent` may come before `--sample`, so whether a sample goes with it
    // can be judged only once all arguments are read. Limits are tried on both sides: 20 is taken
    // and 21 refused, 0 is taken and -1 refused. Form names are matched by case, so HEX is
    // unknown.
    const Row rows[] = {
        {"nothing: hex, no sample, extents 10", {}, Action::kRun},
        {"format as two arguments", {"--format", "oklch"}, Action::kRun, ColourForm::kOklch},
        {"format with equals", {"--format=hex-lower"}, Action::kRun, ColourForm::kHexLower},
        {"every form by its name",
         {"--format", "rgb-commas"},
         Action::kRun,
         ColourForm::kRgbCommas},
        {"the last format wins",
         {"--format", "hsl", "--format", "float"},
         Action::kRun,
         ColourForm::kFloat},
        {"sample", {"--sample", "600,400"}, Action::kRun, ColourForm::kHex, Point{600, 400}},
        {"sample with equals and signs",
         {"--sample=-5,+7"},
         Action::kRun,
         ColourForm::kHex,
         Point{-5, 7}},
        {"sample with extent and format",
         {"--extent", "0,20,3,4", "--format", "decimal", "--sample", "1,2"},
         Action::kRun,
         ColourForm::kDecimal,
         Point{1, 2},
         {0, 20, 3, 4}},
        {"extent with equals",
         {"--sample", "0,0", "--extent=20,20,20,20"},
         Action::kRun,
         ColourForm::kHex,
         Point{0, 0},
         {20, 20, 20, 20}},
        {"help still ends the reading",
         {"--format", "bogus", "--help"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --format takes "},
        {"an unknown form",
         {"--format", "HEX"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --format takes hex, hex-lower, "},
        {"an empty form",
         {"--format="},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --format takes "},
        {"format without its value",
         {"--format"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: option '--format' needs a value (NAME)"},
        {"sample without its value",
         {"--sample"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: option '--sample' needs a value (X,Y)"},
        {"sample with one number",
         {"--sample", "5"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"sample with three numbers",
         {"--sample", "1,2,3"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"sample with a space",
         {"--sample", "1, 2"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"sample with a fraction",
         {"--sample", "1.5,2"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"sample beyond int",
         {"--sample", "99999999999,2"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"sample with letters",
         {"--sample", "x,y"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --sample takes X,Y"},
        {"extent above 20",
         {"--sample", "1,1", "--extent", "0,0,0,21"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --extent takes LEFT,RIGHT,UP,DOWN"},
        {"extent below 0",
         {"--sample", "1,1", "--extent", "-1,0,0,0"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --extent takes LEFT,RIGHT,UP,DOWN"},
        {"extent with three numbers",
         {"--sample", "1,1", "--extent", "1,2,3"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --extent takes LEFT,RIGHT,UP,DOWN"},
        {"extent with a trailing comma",
         {"--sample", "1,1", "--extent", "1,2,3,4,"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --extent takes LEFT,RIGHT,UP,DOWN"},
        {"extent without sample",
         {"--extent", "1,2,3,4"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: --extent goes with --sample"},
        {"an option's name run on",
         {"--formathex"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: unknown option '--formathex'"},
        {"one dash is not the program's",
         {"-sample", "1,2"},
         Action::kUsageError,
         ColourForm::kHex,
         std::nullopt,
         {},
         "kemro: unknown option '-sample'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine line = Parse(row.args);
        EXPECT_EQ(line.action, row.action);
        if (row.action == Action::kUsageError) {
            // Just the start is compared, so the rest of a message, such as the full list of
            // forms, can grow without touching these rows.
            EXPECT_EQ(line.error.rfind(row.errorStart, 0), 0u) << line.error;
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
            // What form, sample and extents hold after a refusal is left open; the checks below
            // are for lines that were taken.
            continue;
        }
        EXPECT_EQ(line.form, row.form);
        EXPECT_EQ(line.sample, row.sample);
        EXPECT_EQ(line.extents, row.extents);
    }
}

// The whole message is compared here, where the tables above look at its start. The argument is
// quoted as it was typed, and a missing value is named in brackets by the word for what the option
// takes.
TEST(CommandLine, UsageErrorNamesTheArgument) {
    EXPECT_EQ(Parse({"--bogus"}).error, "kemro: unknown option '--bogus'");
    EXPECT_EQ(Parse({"a.png"}).error, "kemro: unexpected argument 'a.png'");
    EXPECT_EQ(Parse({"-display"}).error, "kemro: option '-display' needs a value (DISPLAY)");
}

// Wrap fills greedily, ends each line it makes with a newline and makes no line at all of empty
// text.
TEST(Wrap, FillsLinesUpToTheWidth) {
    struct Row {
        const char* name;
        std::string_view text;
        std::size_t width;
        std::string_view indent;
        std::string want;
    };
    // The width includes the spaces between words and the indent. "aaaa bbbbb" is 4 + 1 + 5 = 10
    // and fits in 10; one more letter makes 11 and breaks the line. With an indent of 2 and a
    // width of 7, "  aa bb" is exactly 7, so "cc" moves down. A word longer than the width is not
    // cut: it stands whole on a line of its own and overruns.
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
    // ASSERT rather than EXPECT, because back() on an empty string is undefined and the test must
    // not reach it.
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    std::istringstream lines(help);
    // getline drops the newline, so 79 is the text alone. size() counts bytes, so a character
    // outside ASCII would count more than once.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    // Each option with its value on one line, never parted by the filling.
    for (const OptionInfo& option : QtOptions()) {
        // The space in front makes the match begin where a word begins, so a name inside a longer
        // word does not count.
        std::string listed = " " + std::string(option.Name);
        // A flag has an empty ValueName and is looked for by its name alone.
        if (!option.ValueName.empty()) listed += " " + std::string(option.ValueName);
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
    }
    // Each variable of the program's own on a line of its own, after the heading.
    const std::size_t environment = help.find("\nEnvironment:\n");
    // The position is the lower bound for the checks below, so the test stops if the heading is
    // not there.
    ASSERT_NE(environment, std::string::npos);
    for (const EnvironmentInfo& variable : EnvironmentVariables()) {
        const std::string listed = "\n  " + std::string(variable.Name) + "\n";
        // A name that is not found gives npos, the largest size_t, which passes this comparison.
        // The check after it is what catches a variable that is not listed, so the two belong
        // together.
        EXPECT_GT(help.find(listed), environment) << listed;
        EXPECT_NE(help.find(listed), std::string::npos) << listed;
    }
}

// --help and the manual list every form by the name --format takes, beside its text for
// one colour, so a form added to the core cannot be missing from either.
TEST(HelpText, BothListEveryFormWithItsExample) {
    // Both texts are made once and searched for each form in kColourForms.
    const std::string help = HelpText();
    const std::string page = Page("1.2");
    for (const ColourForm form : kColourForms) {
        const std::string name(FormName(form));
        SCOPED_TRACE(name);
        // The sample colour is 58, 127, 196. Its channels all differ, so a text with two of them
        // swapped would not match.
        const std::string example = ColourText({0x3A, 0x7F, 0xC4}, form);
        // The space after the name keeps one name from matching the start of another: "hex " is
        // not found in the line for hex-lower.
        const std::size_t at = help.find("\n  " + name + " ");
        ASSERT_NE(at, std::string::npos);
        // `at` is the newline before the line, so the text starts at at + 1 and runs to the next
        // newline. With newlines at 10 and 40 that is 29 characters from 11, ending at 39. The
        // example must be on this same line, not just somewhere in the help.
        const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(example), std::string::npos) << line;
        // In the page the entry is three lines in a row: .TP, the name in bold, the example. Both
        // texts are escaped as the page escapes them, or a name with a hyphen such as hex-lower
        // would not be found.
        EXPECT_NE(page.find(".TP\n.B " + RoffEscape(name) + "\n" + RoffEscape(example)),
                  std::string::npos);
    }
}

// roff takes a line that begins with a dot or a quote as a request, and a backslash anywhere as
// the start of an escape, so text has to be altered before it goes into the page.
TEST(RoffEscape, KeepsTextFromBeingReadAsRequestsOrEscapes) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string want;
    };
    // C++ doubles the backslashes: the second row wants \-\-help. A backslash becomes \e, which
    // prints one. A dot or quote at the start gets \& before it, which prints nothing but keeps
    // the mark from being first on the line; a dot further in needs no change.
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
    const std::string page = Page("1.2");
    // The title request must be the very first thing in the page, with the version passed to Page
    // inside its fourth argument.
    EXPECT_EQ(page.rfind(".TH KEMRO 1 \"\" \"kemro 1.2\" \"User Commands\"\n", 0), 0u);
    // Each part is searched for from the start of the page, so this proves that it is there, not
    // the order the parts come in.
    for (const char* section :
         {".SH NAME\nkemro \\- ", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
          ".B \\-\\-help\n", ".B \\-\\-version\n", "\\fB\\-display\\fR \\fIDISPLAY\\fR\n",
          "\\fB\\-\\-format\\fR \\fINAME\\fR\n", "\\fB\\-\\-sample\\fR \\fIX,Y\\fR\n",
          ".SH COLOUR FORMS\n", ".SH ENVIRONMENT\n", ".SH FILES\n", ".SH EXIT STATUS\n"}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    const std::size_t environment = page.find(".SH ENVIRONMENT\n");
    ASSERT_NE(environment, std::string::npos);
    for (const EnvironmentInfo& variable : EnvironmentVariables()) {
        const std::string listed = ".TP\n.B " + RoffEscape(variable.Name) + "\n";
        // The search starts at the heading, so an entry earlier in the page does not count and
        // npos covers both cases; no second check is needed.
        EXPECT_NE(page.find(listed, environment), std::string::npos) << listed;
    }
    // The parts of the source to be filled in are written between @ signs. The check is for the
    // bare sign, so the manual's own text cannot contain one either.
    EXPECT_EQ(page.find('@'), std::string::npos) << "a part of the source left as it was";
    // A request outside this set fails the test, and so does a roff comment line, whose first word
    // is not in it. Using a new request in the page means adding it here.
    const std::set<std::string> requests = {".TH", ".SH", ".SS", ".B", ".TP",
                                            ".PP", ".RS", ".RE", ".br"};
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        // A blank line fails the test and ends it: the character tests below read line[0], and
        // paragraphs are to be parted with .PP.
        ASSERT_FALSE(line.empty());
        if (line[0] == '.') {
            // The request is the text up to the first space. A line without one, such as ".PP",
            // gives npos, and substr then takes the whole line.
            EXPECT_EQ(requests.count(line.substr(0, line.find(' '))), 1u) << line;
        }
        // The quote is roff's other control character: a line of text that began with it would be
        // taken as a request and not printed.
        EXPECT_NE(line[0], '\'') << line;
    }
}

// The source's parts are each there once, or the page is not made: a part left out or
// misspelt would drop the options or the description from the manual unseen.
TEST(ManPage, ASourceWithAPartMissingTwiceOrUnknownIsRefused) {
    // Read once; the rows below each work on a changed copy, and the unchanged text is tried at
    // the end.
    const std::string source = ManSource();
    const auto without = [&](std::string_view part) {
        std::string s = source;
        // The newline goes with the part, so "@OPTIONS@" takes 10 characters and no blank line is
        // left behind. The part must be in the source on its own line end: if find gave npos,
        // erase would throw std::out_of_range.
        s.erase(s.find(std::string(part) + "\n"), part.size() + 1);
        return s;
    };
    // One row for each way the parts can be wrong. An appended part stands on a line of its own
    // only when the source ends with a newline.
    const struct {
        const char* name;
        std::string source;
        std::string error;
    } rows[] = {
        {"the options left out", without("@OPTIONS@"), "the source has no line @OPTIONS@"},
        {"the description twice", source + "@DESCRIPTION@\n", "a second @DESCRIPTION@"},
        {"a misspelt part", source + "@OPTION@\n", "no such part @OPTION@"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ManPageResult made = ManPage(row.source, "1.2");
        // The wanted text may stand anywhere in the error, so words around it can change.
        EXPECT_NE(made.error.find(row.error), std::string::npos) << made.error;
    }
    // The source as it stands is accepted with the same version, which shows that the refusals
    // above come from the edits alone.
    const ManPageResult made = ManPage(source, "1.2");
    EXPECT_EQ(made.error, "");
}

}  // namespace
}  // namespace kemro

namespace kemro {
namespace {

// Like Parse, but with the Windows program's name in argv[0] and the Windows build named, so the
// Windows rules can be tested on whatever system runs the tests.
CommandLine ParseForWindows(std::vector<const char*> args) {
    args.insert(args.begin(), "kemro.exe");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), Build::kWindows);
}

// The Windows build has no Qt: every option of Qt's is a usage error there, while the
// program's own are read as on Linux.
TEST(WindowsCommandLine, TakesOnlyItsOwnOptions) {
    // The table compares just the action; the values read from --sample and --extent are checked
    // after the loop.
    const struct {
        const char* name;
        std::vector<const char*> args;
        Action action;
    } rows[] = {
        {"nothing", {}, Action::kRun},
        {"help", {"--help"}, Action::kHelp},
        {"version", {"--version"}, Action::kVersion},
        {"sample with extent and format",
         {"--sample", "10,20", "--extent=1,2,3,4", "--format", "rgb"},
         Action::kRun},
        {"display", {"-display", ":0"}, Action::kUsageError},
        {"platform with two dashes", {"--platform", "windows"}, Action::kUsageError},
        {"style with equals", {"-style=fusion"}, Action::kUsageError},
        {"a flag of Qt's", {"-reverse"}, Action::kUsageError},
        {"a stray argument", {"file.png"}, Action::kUsageError},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine line = ParseForWindows(row.args);
        EXPECT_EQ(line.action, row.action) << line.error;
        // This holds for the refused rows as well: `-display :0` must not leave ":0" behind in
        // display.
        EXPECT_TRUE(line.display.empty());
        EXPECT_FALSE(line.platform.has_value());
    }
    const CommandLine sample = ParseForWindows({"--sample", "10,20", "--extent=1,2,3,4"});
    ASSERT_TRUE(sample.sample.has_value());
    EXPECT_EQ(*sample.sample, (Point{10, 20}));
    // The four numbers keep the order left, right, up, down, and all differ, so a swapped pair
    // would show.
    EXPECT_EQ(sample.extents, (Extents{1, 2, 3, 4}));
    // The message starts with "kemro: " although argv[0] is "kemro.exe", so the prefix does not
    // follow the program's file name. The wording is the one Linux uses for an option it does not
    // know.
    EXPECT_EQ(ParseForWindows({"-reverse"}).error, "kemro: unknown option '-reverse'");
}

// The usage line, unlike the error prefix, does name kemro.exe.
TEST(WindowsHelpText, NamesTheProgramAndItsOwnOptionsOnlyInLinesOf79) {
    const std::string help = HelpText(Build::kWindows);
    EXPECT_EQ(help.rfind("Usage: kemro.exe ", 0), 0u) << help;
    for (const char* option : {"--help", "--version", "--format", "--sample", "--extent"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // None of these may occur anywhere in the text, even inside a longer word. The search minds
    // case, so "environment" in small letters would pass where the heading would not.
    for (const char* linuxOnly :
         {"Qt", "-display", "DISPLAY", "KEMRO_DESKTOP", "Environment", "portal", "Wayland"}) {
        EXPECT_EQ(help.find(linuxOnly), std::string::npos) << linuxOnly;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace kemro
