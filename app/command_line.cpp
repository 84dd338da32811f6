#include "app/command_line.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kemro {
namespace {

// The one text of --help and the manual page. Plain ASCII, one paragraph a string: both
// outputs fill the paragraphs themselves.
constexpr std::string_view kSummary = "live screen colour sampler";
constexpr std::string_view kSynopsis = "[--help | --version] [Qt options]";
constexpr std::array<std::string_view, 4> kDescription = {
    "A live colour sampler: shows a 320 x 240 copy of the screen around a point, with nine "
    "averaging boxes, their average colours and the selected box's red, green and blue in "
    "hexadecimal. Press on the copy and drag to aim it anywhere on the screen.",
    "Ctrl+C copies the selected box's average colour to the clipboard as #RRGGBB; "
    "Ctrl+Shift+C copies all nine, one a line, as \"N #RRGGBB\" with N the box's number, "
    "0 to 8.",
    "Copies live on X11 (DISPLAY, or -display) and on Wayland compositors with the wlroots "
    "screen copy: sway, Hyprland, river, labwc and others (WAYLAND_DISPLAY). On sway the drag "
    "follows the pointer anywhere; on other Wayland compositors it follows the pointer's "
    "motion from the press.",
    "On other Wayland desktops (GNOME, KDE) it copies through the ScreenCast portal, which "
    "asks once whether kemro may share the screen; kemro keeps the answer's token in "
    "$XDG_STATE_HOME/kemro/restore-token, the one file it writes. A Wayland session reached "
    "through XWayland alone, whose copies come back black, is told in one line at start.",
};

struct OwnOption {
    std::string_view Name;
    std::string_view Text;
};
constexpr std::array<OwnOption, 2> kOwnOptions = {{
    {"--help", "show this text"},
    {"--version", "show the version"},
}};

constexpr std::string_view kQtOptionsIntro =
    "Qt's own options are taken too, with one dash or two, and passed on to Qt:";
constexpr std::string_view kQtOptionsOutro =
    "-display also names the display whose screen is copied.";

constexpr std::array<OptionInfo, 14> kQtOptions = {{
    {"-display", "DISPLAY", OptionValue::kNext},
    {"-geometry", "GEOMETRY", OptionValue::kNext},
    {"-platform", "NAME", OptionValue::kNext},
    {"-platformpluginpath", "PATH", OptionValue::kNext},
    {"-platformtheme", "NAME", OptionValue::kNext},
    {"-plugin", "NAME", OptionValue::kNext},
    {"-qwindowgeometry", "GEOMETRY", OptionValue::kNext},
    {"-qwindowicon", "ICON", OptionValue::kNext},
    {"-qwindowtitle", "TITLE", OptionValue::kNext},
    {"-reverse", "", OptionValue::kNone},
    {"-session", "SESSION", OptionValue::kNext},
    {"-style", "STYLE", OptionValue::kNextOrEquals},
    {"-stylesheet", "FILE", OptionValue::kNextOrEquals},
    {"-widgetcount", "", OptionValue::kNone},
}};

constexpr std::array<EnvironmentInfo, 2> kEnvironment = {{
    {"KEMRO_DESKTOP=x11|wlroots|portal",
     "copy the screen through this backend, whatever the session would choose; where it "
     "cannot run, say why in one line and exit"},
    {"KEMRO_DEBUG=1",
     "say on standard error, one line each, which backend was chosen and why and what the "
     "copy settled: pixel format, size, rate, buffers, cursor metadata, the X11 copy method"},
}};

constexpr std::size_t kHelpWidth = 79;

CommandLine UsageError(std::string line) {
    return {Action::kUsageError, {}, {}, "kemro: " + std::move(line)};
}

// The words of a text: what the spaces part.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t space = text.find(' ', start);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Words filled into lines; a word may hold spaces of its own and is never split.
std::string Fill(const std::vector<std::string>& words, std::size_t width,
                 std::string_view indent) {
    std::string out;
    std::string line(indent);
    for (const std::string& word : words) {
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line += word;
    }
    if (line.size() > indent.size()) out += line + '\n';
    return out;
}

// "-name VALUE," "-flag," ... for every Qt option, each one word, the last without comma.
std::vector<std::string> QtOptionWords() {
    std::vector<std::string> words;
    for (const OptionInfo& option : kQtOptions) {
        std::string word(option.Name);
        if (!option.ValueName.empty()) word += " " + std::string(option.ValueName);
        words.push_back(word + (words.size() + 1 < kQtOptions.size() ? "," : ""));
    }
    return words;
}

}  // namespace

std::span<const OptionInfo> QtOptions() {
    return kQtOptions;
}

std::span<const EnvironmentInfo> EnvironmentVariables() {
    return kEnvironment;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {Action::kHelp, {}, {}, {}};
        if (arg == "--version") return {Action::kVersion, {}, {}, {}};
        if (arg.size() < 2 || arg[0] != '-') {
            return UsageError("unexpected argument '" + std::string(arg) + "'");
        }
        // Qt reads "--name" as "-name".
        const std::string_view name = arg.starts_with("--") ? arg.substr(1) : arg;
        const OptionInfo* known = nullptr;
        std::string_view value;
        bool valueInline = false;
        for (const OptionInfo& option : kQtOptions) {
            if (name == option.Name) {
                known = &option;
                break;
            }
            if (option.Value == OptionValue::kNextOrEquals && name.starts_with(option.Name) &&
                name.substr(option.Name.size()).starts_with('=')) {
                known = &option;
                value = name.substr(option.Name.size() + 1);
                valueInline = true;
                break;
            }
        }
        if (known == nullptr) return UsageError("unknown option '" + std::string(arg) + "'");
        if (known->Value != OptionValue::kNone && !valueInline) {
            if (i + 1 >= argc) {
                return UsageError("option '" + std::string(arg) + "' needs a value (" +
                                  std::string(known->ValueName) + ")");
            }
            value = argv[++i];
        }
        if (known->Name == "-display") result.display = std::string(value);
        if (known->Name == "-platform") result.platform = std::string(value);
    }
    return result;
}

std::string Wrap(std::string_view text, std::size_t width, std::string_view indent) {
    return Fill(Words(text), width, indent);
}

std::string HelpText() {
    std::string text = "Usage: kemro " + std::string(kSynopsis) + "\n";
    for (std::size_t i = 0; i < kDescription.size(); ++i) {
        if (i > 0) text += '\n';
        text += Wrap(kDescription[i], kHelpWidth);
    }
    text += '\n';
    for (const OwnOption& option : kOwnOptions) {
        std::string line = "  " + std::string(option.Name);
        line.resize(15, ' ');
        text += line + std::string(option.Text) + '\n';
    }
    text += '\n';
    text += Wrap(kQtOptionsIntro, kHelpWidth);
    text += Fill(QtOptionWords(), kHelpWidth, "  ");
    text += Wrap(kQtOptionsOutro, kHelpWidth);
    text += "\nEnvironment:\n";
    for (const EnvironmentInfo& variable : kEnvironment) {
        text += "  " + std::string(variable.Name) + "\n";
        text += Wrap(variable.Text, kHelpWidth, "      ");
    }
    return text;
}

std::string RoffEscape(std::string_view text) {
    std::string out;
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ManPage(std::string_view version) {
    std::string page;
    page += ".TH KEMRO 1 \"\" \"kemro " + RoffEscape(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\n";
    page += "kemro \\- " + RoffEscape(kSummary) + "\n";
    page += ".SH SYNOPSIS\n";
    page += ".B kemro\n";
    page += RoffEscape(kSynopsis) + "\n";
    page += ".SH DESCRIPTION\n";
    for (std::size_t i = 0; i < kDescription.size(); ++i) {
        if (i > 0) page += ".PP\n";
        page += RoffEscape(kDescription[i]) + "\n";
    }
    page += ".SH OPTIONS\n";
    for (const OwnOption& option : kOwnOptions) {
        page += ".TP\n.B " + RoffEscape(option.Name) + "\n" + RoffEscape(option.Text) + "\n";
    }
    page += ".PP\n";
    page += RoffEscape(kQtOptionsIntro) + "\n";
    page += ".RS\n";
    for (std::size_t i = 0; i < kQtOptions.size(); ++i) {
        const OptionInfo& option = kQtOptions[i];
        if (i > 0) page += ".br\n";
        page += "\\fB" + RoffEscape(option.Name) + "\\fR";
        if (!option.ValueName.empty()) page += " \\fI" + RoffEscape(option.ValueName) + "\\fR";
        page += '\n';
    }
    page += ".RE\n";
    page += ".PP\n";
    page += RoffEscape(kQtOptionsOutro) + "\n";
    page += ".SH ENVIRONMENT\n";
    for (const EnvironmentInfo& variable : kEnvironment) {
        page += ".TP\n.B " + RoffEscape(variable.Name) + "\n" + RoffEscape(variable.Text) + "\n";
    }
    return page;
}

}  // namespace kemro
