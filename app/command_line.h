// The command line: which options the program takes, and the one text that describes
// them. `kemro --help` prints HelpText(); the build makes kemro.1 of the manual's own
// prose (app/kemro.1.in) and the same texts (ManPage()), so the two never drift apart.
//
// The program takes --help, --version, --format, --sample and --extent of its own (a
// value as the next argument or after "="), and those documented options of
// QGuiApplication and QApplication that have an effect on its window, which go on to Qt
// unchanged (Qt drops what it takes from argv, and reads "--name" as "-name"). Anything
// else is a usage error: a run with a mistyped option or a stray argument would otherwise
// start as if nothing was asked. -geometry and -qwindowgeometry are refused: the window
// takes its own place and size once the window manager has framed it, so they would do
// nothing. -display also names the display the screen copy reads, which Qt does not tell.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/colour_text.h"
#include "core/sampler.h"

namespace kemro {

enum class OptionValue {
    kNone,         // a flag
    kNext,         // the next argument is the value
    kNextOrEquals  // the next argument, or "-name=value"
};

struct OptionInfo {
    std::string_view Name;       // with one dash, as Qt documents it
    std::string_view ValueName;  // what the value is, for the help; empty for a flag
    OptionValue Value = OptionValue::kNone;
};

// Qt's own options, as QGuiApplication and QApplication document them.
std::span<const OptionInfo> QtOptions();

// The environment variables of the program's own that the help and the page describe.
struct EnvironmentInfo {
    std::string_view Name;  // with its values: "KEMRO_DESKTOP=x11|wlroots|portal"
    std::string_view Text;
};
std::span<const EnvironmentInfo> EnvironmentVariables();

enum class Action { kRun, kHelp, kVersion, kUsageError };

// The four extents of --extent: left, right, up and down of the sample point, 0..20.
struct Extents {
    int left = kInitialExtent;
    int right = kInitialExtent;
    int up = kInitialExtent;
    int down = kInitialExtent;
    friend bool operator==(const Extents&, const Extents&) = default;
};

struct CommandLine {
    Action action = Action::kRun;
    std::string display;                  // -display's value; empty when not given
    std::optional<std::string> platform;  // -platform's value, empty perhaps; none when not given
    std::string error;                    // for kUsageError: one line, "kemro: ..."
    ColourForm form = ColourForm::kHex;   // --format's
    std::optional<Point> sample;          // --sample's centre, screen coordinates
    Extents extents;                      // --extent's, for all nine boxes
};

// Which build the command line is read for: the Linux one takes Qt's options beside its
// own and reads the desktops' variables; the Windows one has no Qt and takes only its own.
enum class Build { kLinux, kWindows };
#ifdef _WIN32
inline constexpr Build kThisBuild = Build::kWindows;
#else
inline constexpr Build kThisBuild = Build::kLinux;
#endif

// Reads argv[1..argc-1] from the left: --help (or -h) and --version end the reading,
// the first argument that is none of those, nor an option of the program's or (on Linux)
// Qt's with its value, is an error; so is --extent without --sample. The last of an
// option given twice wins.
CommandLine ParseCommandLine(int argc, const char* const* argv, Build build = kThisBuild);

// What --help prints, lines of at most 79 characters, ending in a newline.
std::string HelpText(Build build = kThisBuild);

// The manual page in section 1, for man(1): its source (app/kemro.1.in) with the lines
// @SYNOPSIS@, @DESCRIPTION@, @OPTIONS@, @COLOUR_FORMS@ and @ENVIRONMENT@ made of the texts
// --help prints, @VERSION@ the version, and its comment lines left out. A source with a
// part missing, given twice or unknown is an error: one line, naming it.
struct ManPageResult {
    std::string page;
    std::string error;
};
ManPageResult ManPage(std::string_view source, std::string_view version);

// text made safe for a roff text line: backslashes and hyphens escaped, a leading
// control character (. or ') neutralised.
std::string RoffEscape(std::string_view text);

// text filled into lines of at most width characters, each starting with indent (a word
// longer than the line stands alone on one).
std::string Wrap(std::string_view text, std::size_t width, std::string_view indent = {});

}  // namespace kemro
