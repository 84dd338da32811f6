#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace kemro {
namespace {

// The one text of --help and the manual page, one paragraph a string: both outputs fill
// the paragraphs themselves. --help's is plain ASCII; the manual's own sections below name
// the window's Japanese captions, in UTF-8, which man(1) reads.
constexpr std::string_view kSummary = "live screen colour sampler";
constexpr std::string_view kSynopsis =
    "[--help | --version] [--format NAME] [--sample X,Y [--extent L,R,U,D]] [Qt options]";
constexpr std::array<std::string_view, 4> kDescription = {
    "A live colour sampler: shows a 320 x 240 copy of the screen around a point, with nine "
    "averaging boxes, their average colours and the selected box's red, green and blue in "
    "hexadecimal. Press on the copy and drag to aim it anywhere on the screen.",
    "Ctrl+C copies the selected box's average colour to the clipboard, as #RRGGBB unless "
    "--format or the swatch menu (a right press on a swatch) chose another form; "
    "Ctrl+Shift+C copies all nine, one a line, as \"N COLOUR\" with N the box's number, "
    "0 to 8. With --sample kemro prints those nine lines once and exits, without a window.",
    "Copies live on X11 (DISPLAY, or -display) and on Wayland compositors with "
    "ext-image-copy-capture or the wlroots screen copy: sway, Hyprland, river, labwc and "
    "others (WAYLAND_DISPLAY). On sway the drag "
    "follows the pointer anywhere; on other Wayland compositors it follows the pointer's "
    "motion from the press.",
    "On other Wayland desktops (GNOME, KDE) it copies through the ScreenCast portal, which "
    "asks once whether kemro may share the screen; kemro keeps the answer's token in "
    "$XDG_STATE_HOME/kemro/restore-token, the one file it writes. A Wayland session reached "
    "through XWayland alone, whose copies come back black, is told in one line at start.",
};

struct OwnOption {
    std::string_view Name;
    std::string_view ValueName;  // empty for a flag
    std::string_view Text;
};
constexpr std::array<OwnOption, 5> kOwnOptions = {{
    {"--help", "", "show this text"},
    {"--version", "", "show the version"},
    {"--format", "NAME",
     "the form in which Ctrl+C, Ctrl+Shift+C and --sample give a colour, for this run (it is "
     "not kept); NAME is one of those below"},
    {"--sample", "X,Y",
     "copy the screen once around the centre X,Y (pixels from the primary screen's top-left; "
     "kept on the screen as a drag keeps it), print the nine boxes' averages as nine lines "
     "\"N COLOUR\", as Ctrl+Shift+C copies them, and exit; no window is shown (on the "
     "ScreenCast portal its dialog may ask first)"},
    {"--extent", "L,R,U,D",
     "with --sample: how far every box reaches left, right, up and down of its point, "
     "0 to 20 pixels each; 10,10,10,10 when not given"},
}};
constexpr std::string_view kFormsIntro = "The forms of --format, shown for the colour #3A7FC4:";
constexpr PanelResult kFormExample{0x3A, 0x7F, 0xC4};
constexpr std::size_t kOptionColumn = 22;  // where --help starts an option's text

constexpr std::string_view kQtOptionsIntro =
    "Qt's own options are taken too, with one dash or two, and passed on to Qt:";
constexpr std::string_view kQtOptionsOutro =
    "-display also names the display whose screen is copied.";

// -geometry and -qwindowgeometry are not among them: the window takes its own place and
// size once it is framed, so they would do nothing.
constexpr std::array<OptionInfo, 12> kQtOptions = {{
    {"-display", "DISPLAY", OptionValue::kNext},
    {"-platform", "NAME", OptionValue::kNext},
    {"-platformpluginpath", "PATH", OptionValue::kNext},
    {"-platformtheme", "NAME", OptionValue::kNext},
    {"-plugin", "NAME", OptionValue::kNext},
    {"-qwindowicon", "ICON", OptionValue::kNext},
    {"-qwindowtitle", "TITLE", OptionValue::kNext},
    {"-reverse", "", OptionValue::kNone},
    {"-session", "SESSION", OptionValue::kNext},
    {"-style", "STYLE", OptionValue::kNextOrEquals},
    {"-stylesheet", "FILE", OptionValue::kNextOrEquals},
    {"-widgetcount", "", OptionValue::kNone},
}};

// The manual's own sections: the window's controls, the desktops' variables, the one file
// and the exit statuses. A term and its text a row.
struct Entry {
    std::string_view Term;
    std::string_view Text;
};
constexpr std::string_view kWindowIntro =
    "The window's texts are Japanese; here is what each part does.";
constexpr std::array<Entry, 11> kWindowControls = {{
    {"The copy",
     "The large picture on the right shows the 320 x 240 pixels of the screen around the "
     "capture point, renewed at the interval. The nine black squares on it are the sampling "
     "boxes, in a 3 x 3 grid. Press on the copy and, holding the button, move the mouse "
     "anywhere on the screen: the copy follows the pointer until the button is let go."},
    {"The swatches 0 to 8",
     "Top left: each box's average colour. A left press selects the swatch's panel. A right "
     "press opens a menu of that panel's colour in every form (see COLOUR FORMS), each item "
     "the text itself; choosing one copies it to the clipboard and makes its form the one "
     "Ctrl+C and Ctrl+Shift+C use for the rest of the run. Shift+F10 and the Menu key open "
     "the same menu for the selected panel. The title, "
     "\"せっかくだから俺は真中のパネルを選ぶぜぃ！\", "
     "names the selected panel (真中, the centre, at start)."},
    {"The panel selector",
     "The editor right of the swatches holds the selected panel's number, 0 to 8; type one or "
     "use its arrows. The menu パネル(&P) (Alt+P, then a digit) does the same. Choosing another "
     "panel, by any of these, hands it the values in the four box editors."},
    {"赤, 緑, 青", "The selected box's average red, green and blue, in hexadecimal."},
    {"← ↑ ↓ →", "Move the capture point by one pixel."},
    {"大変",
     "Switches between the full and the narrow window (the narrow one shows the controls and "
     "the left edge of the copy)."},
    {"サンプリング#時間間隔",
     "The sampling interval: the time between two copies, in milliseconds, 1 to 1000 (100 at "
     "start). While it holds 0 or less the copy stands still; leaving the editor puts 1 there."},
    {"The box editor",
     "The frame at the bottom left: its four editors set how far the selected box reaches "
     "from its point to the left (top left editor), right (top right), up and down (the two on "
     "the right), 0 to 20 pixels each. The small picture below the first two shows the box's "
     "shape, its point in red."},
    {"Ctrl+C, Ctrl+Shift+C",
     "Ctrl+C copies the selected panel's average to the clipboard, #RRGGBB at start; "
     "Ctrl+Shift+C copies all nine, one a line, as \"N COLOUR\" with N the panel, 0 to 8. "
     "Before the first picture of the screen has arrived they copy nothing. In an editor with "
     "selected text, Ctrl+C copies that text instead."},
    {"ファイル(&F) > おしまい(&X)", "Ends the program."},
    {"ヘルプ(&H) > ないっす(^^;", "(\"there isn't any\") does nothing."},
}};
constexpr std::string_view kSampleText =
    "kemro --sample X,Y copies the screen once, averages the nine boxes as the window does "
    "(at the extents of --extent, else 10 on every side) and prints the nine lines Ctrl+Shift+C "
    "would copy for the same screen, in the form of --format. The centre is kept on the screen "
    "as a drag keeps it: at least 160 pixels from the left and right edges and 120 from the "
    "top and bottom. On X11 and on wlroots compositors no window is shown; through the "
    "ScreenCast portal the dialog asks as it does for the window, and a kept token answers "
    "for it.";
// The variables of the desktops and of Qt that kemro reads; the manual lists them after
// the program's own (kEnvironment, which --help lists too).
constexpr std::array<Entry, 11> kDesktopEnvironment = {{
    {"DISPLAY", "The X display whose screen is copied, unless -display names another."},
    {"WAYLAND_DISPLAY",
     "The Wayland compositor; where it is set (and XDG_SESSION_TYPE is not x11) kemro copies "
     "through ext-image-copy-capture or the wlroots screen copy, else through the "
     "ScreenCast portal."},
    {"XDG_SESSION_TYPE",
     "x11 chooses X11 even where a Wayland display is set; wayland without WAYLAND_DISPLAY "
     "is a session reached through XWayland alone, which kemro refuses."},
    {"SWAYSOCK", "sway's IPC socket, asked where kemro's window is at each press on the copy."},
    {"DBUS_SESSION_BUS_ADDRESS",
     "The session bus of the ScreenCast portal; without it, XDG_RUNTIME_DIR/bus."},
    {"XDG_RUNTIME_DIR",
     "Where the session bus is looked for when DBUS_SESSION_BUS_ADDRESS is "
     "not set."},
    {"XDG_STATE_HOME",
     "The folder of the restore token (see FILES); ~/.local/state when not "
     "set."},
    {"HOME", "The home folder, for the token's default place."},
    {"QT_QPA_PLATFORM",
     "Qt's platform, as -platform; kemro sets xcb or wayland to go with the desktop when "
     "neither is given, and refuses one that cannot show the window beside it."},
    {"KEMRO_X11_NO_SHM",
     "Set to anything but 0: X11 copies by plain GetImage requests instead of shared memory."},
    {"KEMRO_PRESENT",
     "Set to toolkit: on X11 Qt paints the copy, the swatches and the readouts itself, as it "
     "does on Wayland, instead of kemro's own child windows fed by shared memory."},
}};
constexpr std::string_view kFilesTerm = "$XDG_STATE_HOME/kemro/restore-token";
constexpr std::string_view kFilesText =
    "The ScreenCast portal's restore token, kept so that a later start shares the same "
    "monitor without the dialog (~/.local/state/kemro/restore-token when XDG_STATE_HOME is "
    "not set). The folder has mode 0700 and the file 0600; it holds a UUID and nothing else. "
    "It is the only file kemro writes: the colour form and everything else start afresh on "
    "every run. Delete it to be asked again.";
constexpr std::array<Entry, 3> kExitStatus = {{
    {"0", "The window was closed, or --sample printed its nine lines; --help, --version."},
    {"1",
     "No desktop to copy (no display, a compositor or portal that cannot copy), a copy "
     "refused by the user or the compositor, or a display lost while running: one line on "
     "standard error says which."},
    {"2",
     "A wrong command line: one line saying what is wrong, then the usage, on standard "
     "error."},
}};
constexpr std::array<EnvironmentInfo, 2> kEnvironment = {{
    {"KEMRO_DESKTOP=x11|wlroots|portal",
     "copy the screen through this backend, whatever the session would choose; where it "
     "cannot run, say why in one line and exit"},
    {"KEMRO_DEBUG=1",
     "say on standard error, one line each, which backend was chosen and why and what the "
     "copy settled: the protocol, pixel format, size, rate, buffers, cursor metadata, the X11 "
     "copy method"},
}};

constexpr std::size_t kHelpWidth = 79;

CommandLine UsageError(std::string line) {
    CommandLine result;
    result.action = Action::kUsageError;
    result.error = "kemro: " + std::move(line);
    return result;
}

CommandLine Only(Action action) {
    CommandLine result;
    result.action = action;
    return result;
}

// "hex, hex-lower, ... or decimal".
std::string FormNames() {
    std::string names;
    for (std::size_t i = 0; i < kColourForms.size(); ++i) {
        if (i > 0) names += i + 1 < kColourForms.size() ? ", " : " or ";
        names += FormName(kColourForms[i]);
    }
    return names;
}

// Whole numbers parted by commas, each with an optional sign and nothing else; nullopt
// for any other text, a wrong count or a number beyond int.
template <std::size_t N>
std::optional<std::array<int, N>> Numbers(std::string_view text) {
    std::array<int, N> numbers{};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
        if (at != end && *at == '+') ++at;  // from_chars takes '-' but not '+'
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return numbers;
}

// Takes one of the program's own options with its value into result; an error line when
// the value is wrong, else empty.
std::string TakeOwnOption(std::string_view name, std::string_view value, CommandLine& result,
                          bool& extentGiven) {
    if (name == "--format") {
        const std::optional<ColourForm> form = FormNamed(value);
        if (!form) {
            return "--format takes " + FormNames() + ", not '" + std::string(value) + "'";
        }
        result.form = *form;
    } else if (name == "--sample") {
        const auto xy = Numbers<2>(value);
        if (!xy) return "--sample takes X,Y, two whole numbers, not '" + std::string(value) + "'";
        result.sample = Point{(*xy)[0], (*xy)[1]};
    } else if (name == "--extent") {
        const auto e = Numbers<4>(value);
        const auto inBounds = [](int v) { return v >= kExtentMin && v <= kExtentMax; };
        if (!e || !std::all_of(e->begin(), e->end(), inBounds)) {
            return "--extent takes LEFT,RIGHT,UP,DOWN, four whole numbers from 0 to 20, not '" +
                   std::string(value) + "'";
        }
        result.extents = {(*e)[0], (*e)[1], (*e)[2], (*e)[3]};
        extentGiven = true;
    }
    return {};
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
    bool extentGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return Only(Action::kHelp);
        if (arg == "--version") return Only(Action::kVersion);
        const OwnOption* own = nullptr;
        std::string_view ownValue;
        for (const OwnOption& option : kOwnOptions) {
            if (option.ValueName.empty() || !arg.starts_with(option.Name)) continue;
            const std::string_view rest = arg.substr(option.Name.size());
            if (rest.empty() || rest.starts_with('=')) {
                own = &option;
                ownValue = rest.empty() ? std::string_view() : rest.substr(1);
                if (rest.empty()) {
                    if (i + 1 >= argc) {
                        return UsageError("option '" + std::string(arg) + "' needs a value (" +
                                          std::string(option.ValueName) + ")");
                    }
                    ownValue = argv[++i];
                }
                break;
            }
        }
        if (own != nullptr) {
            if (std::string error = TakeOwnOption(own->Name, ownValue, result, extentGiven);
                !error.empty()) {
                return UsageError(std::move(error));
            }
            continue;
        }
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
    if (extentGiven && !result.sample) return UsageError("--extent goes with --sample");
    return result;
}

std::string Wrap(std::string_view text, std::size_t width, std::string_view indent) {
    return Fill(Words(text), width, indent);
}

std::string HelpText() {
    constexpr std::string_view kUsage = "Usage: kemro ";
    std::string text = Wrap(kSynopsis, kHelpWidth, std::string(kUsage.size(), ' '));
    text.replace(0, kUsage.size(), kUsage);
    for (std::size_t i = 0; i < kDescription.size(); ++i) {
        if (i > 0) text += '\n';
        text += Wrap(kDescription[i], kHelpWidth);
    }
    text += '\n';
    for (const OwnOption& option : kOwnOptions) {
        std::string name = "  " + std::string(option.Name);
        if (!option.ValueName.empty()) name += " " + std::string(option.ValueName);
        std::string lines = Wrap(option.Text, kHelpWidth, std::string(kOptionColumn, ' '));
        if (name.size() + 1 < kOptionColumn) {
            lines.replace(0, name.size(), name);
        } else {
            lines = name + '\n' + lines;
        }
        text += lines;
    }
    text += '\n';
    text += Wrap(kFormsIntro, kHelpWidth);
    for (const ColourForm form : kColourForms) {
        std::string line = "  " + std::string(FormName(form));
        line.resize(kOptionColumn, ' ');
        text += line + ColourText(kFormExample, form) +
                (form == ColourForm::kHex ? "  (the default)" : "") + '\n';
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
    const auto paragraph = [](std::string_view text) { return RoffEscape(text) + "\n"; };
    const auto entry = [](std::string_view term, std::string_view text) {
        return ".TP\n.B " + RoffEscape(term) + "\n" + RoffEscape(text) + "\n";
    };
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
        page += paragraph(kDescription[i]);
    }
    page += ".SS The window\n";
    page += paragraph(kWindowIntro);
    for (const Entry& control : kWindowControls) page += entry(control.Term, control.Text);
    page += ".SS Sampling from a script\n";
    page += paragraph(kSampleText);
    page += ".SH OPTIONS\n";
    for (const OwnOption& option : kOwnOptions) {
        if (option.ValueName.empty()) {
            page += entry(option.Name, option.Text);
        } else {
            page += ".TP\n\\fB" + RoffEscape(option.Name) + "\\fR \\fI" +
                    RoffEscape(option.ValueName) + "\\fR\n" + paragraph(option.Text);
        }
    }
    page += ".PP\n";
    page += paragraph(kQtOptionsIntro);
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
    page += paragraph(kQtOptionsOutro);
    page += ".SH COLOUR FORMS\n";
    page += paragraph(kFormsIntro);
    for (const ColourForm form : kColourForms) {
        page += entry(FormName(form), ColourText(kFormExample, form) +
                                          (form == ColourForm::kHex ? " (the default)" : ""));
    }
    page += ".SH ENVIRONMENT\n";
    for (const EnvironmentInfo& variable : kEnvironment)
        page += entry(variable.Name, variable.Text);
    for (const Entry& variable : kDesktopEnvironment) page += entry(variable.Term, variable.Text);
    page += ".SH FILES\n";
    page += entry(kFilesTerm, kFilesText);
    page += ".SH EXIT STATUS\n";
    for (const Entry& status : kExitStatus) page += entry(status.Term, status.Text);
    return page;
}

}  // namespace kemro
