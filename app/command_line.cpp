/*
 * Keeps option tables and description texts as constant data, reads argv against the tables, and
 * renders the same data twice, as plain help and as roff. Parsing tries the program's own options
 * first and Qt's table second, and hands back a fresh result holding just the action or error when
 * it stops early. Both renderers walk the same arrays, so a changed entry reaches the help and the
 * manual together, while a Windows wording reaches the help alone. Plain text goes through Words
 * and Fill for its line breaks; roff text is escaped and left to the formatter to fill.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kemro {
namespace {

// The one text of --help and of the manual page's synopsis, description, options, colour
// forms and the program's own variables, one paragraph a string: both outputs fill the
// paragraphs themselves. Plain ASCII. The manual's own prose is app/kemro.1.in.
constexpr std::string_view kSynopsis =
    "[--help | --version] [--format NAME] [--sample X,Y [--extent L,R,U,D]] [Qt options]";
// HelpText picks this one for Windows; ManPage always takes kSynopsis.
constexpr std::string_view kWindowsSynopsis =
    "[--help | --version] [--format NAME] [--sample X,Y [--extent L,R,U,D]]";
constexpr std::array<std::string_view, 4> kDescription = {
    "A live colour sampler: shows a 320 x 240 copy of the screen around a point, with nine "
    "averaging boxes, their average colours and the selected box's red, green and blue in "
    "hexadecimal. Press on the copy and drag to aim it anywhere on the screen.",
    "Ctrl+C copies the selected box's average colour to the clipboard, as #RRGGBB unless "
    "--format or the swatch menu (a right press on a swatch) chose another form; "
    "Ctrl+Shift+C copies all nine, one a line, as \"N COLOUR\" with N the box's number, "
    "0 to 8. With --sample kemro prints those nine lines once and exits, without a window.",
    "Copies live on X11 (DISPLAY, or -display) and on Wayland compositors with "
    "ext-image-copy-capture or the wlroots screen copy (WAYLAND_DISPLAY; tried on sway 1.7, "
    "1.10 and 1.12, labwc 0.8.3 and 0.20, cage 0.1.4 and 0.2.0, phoc 0.24 and 0.46; Weston "
    "has neither). On sway the drag "
    "follows the pointer anywhere; on other Wayland compositors it follows the pointer's "
    "motion from the press.",
    "On other Wayland desktops (GNOME, KDE) it copies through the ScreenCast portal, which "
    "asks once whether kemro may share the screen; kemro keeps the answer's token in "
    "$XDG_STATE_HOME/kemro/restore-token, the one file it writes. A Wayland session reached "
    "through XWayland alone, whose copies come back black, is told in one line at start.",
};
// The Windows build's: the same first two paragraphs, then its own desktop.
constexpr std::array<std::string_view, 3> kWindowsDescription = {
    kDescription[0],
    kDescription[1],
    "Copies the Windows desktop through GDI, in device pixels, the primary monitor's "
    "top-left being 0,0. The drag follows the pointer anywhere. kemro writes no file, "
    "registry key or setting; --sample prints to the console it was started from, or to "
    "standard output where that is redirected, in UTF-8.",
};

// An empty ValueName also steers parsing: ParseCommandLine passes over such entries, so a new flag
// needs a comparison of its own there. An empty WindowsText makes the Windows help fall back to
// Text.
struct OwnOption {
    std::string_view Name;
    std::string_view ValueName;  // empty for a flag
    std::string_view Text;
    std::string_view WindowsText = {};  // the Windows build's, where it differs
};
// A new entry with a value also needs a branch in TakeOwnOption; without one it would be accepted
// and have no effect.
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
     "ScreenCast portal its dialog may ask first)",
     "copy the screen once around the centre X,Y (pixels from the primary screen's top-left; "
     "kept on the screen as a drag keeps it), print the nine boxes' averages as nine lines "
     "\"N COLOUR\", as Ctrl+Shift+C copies them, and exit; no window is shown"},
    {"--extent", "L,R,U,D",
     "with --sample: how far every box reaches left, right, up and down of its point, "
     "0 to 20 pixels each; 10,10,10,10 when not given"},
}};
constexpr std::string_view kFormsIntro = "The forms of --format, shown for the colour #3A7FC4:";
// The same colour as kFormsIntro spells out, 3A 7F C4; change the two together.
constexpr PanelResult kFormExample{0x3A, 0x7F, 0xC4};
// A name, with its two leading blanks, fits beside its text up to 20 characters, which leaves at
// least two blanks before this column.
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

constexpr std::array<EnvironmentInfo, 2> kEnvironment = {{
    {"KEMRO_DESKTOP=x11|wlroots|portal",
     "copy the screen through this backend, whatever the session would choose; where it "
     "cannot run, say why in one line and exit"},
    {"KEMRO_DEBUG=1",
     "say on standard error, one line each, which backend was chosen and why and what the "
     "copy settled: the protocol, pixel format, size, rate, buffers, cursor metadata, the X11 "
     "copy method"},
}};

// Only filled text is held to this width. The term lines of variables and desktop parts, and the
// lines of the colour forms, are written as they are and have to be short enough by themselves.
constexpr std::size_t kHelpWidth = 79;

// Starts from a fresh CommandLine, so whatever was read before the error is dropped. Callers pass
// the line without the "kemro: " prefix.
CommandLine UsageError(std::string line) {
    CommandLine result;
    result.action = Action::kUsageError;
    result.error = "kemro: " + std::move(line);
    return result;
}

// Options read before --help or --version are dropped here too, as the result is a new one.
CommandLine Only(Action action) {
    CommandLine result;
    result.action = action;
    return result;
}

// "hex, hex-lower, ... or decimal".
std::string FormNames() {
    std::string names;
    for (std::size_t i = 0; i < kColourForms.size(); ++i) {
        // With three names a, b and c: at i = 1, 2 < 3 gives ", "; at i = 2, 3 < 3 fails and gives
        // " or ", so the text is "a, b or c".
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
            // The test for the end comes first, so a short text such as "10" for two numbers is
            // refused without reading past it.
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
        if (at != end && *at == '+') ++at;  // from_chars takes '-' but not '+'
        const auto [next, error] = std::from_chars(at, end, numbers[i]);
        // from_chars skips no blanks, so "1, 2" fails at the second number; a number beyond int
        // comes back as an error as well.
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    // Catches what is left after the last number: "1,2,3" read as two numbers stops at the second
    // comma.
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
        // Written only once the value has proved good, and over any earlier one, which is how the
        // last of a repeated option wins.
        result.form = *form;
    } else if (name == "--sample") {
        const auto xy = Numbers<2>(value);
        if (!xy) return "--sample takes X,Y, two whole numbers, not '" + std::string(value) + "'";
        result.sample = Point{(*xy)[0], (*xy)[1]};
    } else if (name == "--extent") {
        const auto e = Numbers<4>(value);
        const auto inBounds = [](int v) { return v >= kExtentMin && v <= kExtentMax; };
        // The test of e comes first, since there is nothing to look through when the parse failed.
        // The message below spells the bounds as 0 to 20, so it has to follow kExtentMin and
        // kExtentMax.
        if (!e || !std::all_of(e->begin(), e->end(), inBounds)) {
            return "--extent takes LEFT,RIGHT,UP,DOWN, four whole numbers from 0 to 20, not '" +
                   std::string(value) + "'";
        }
        // The order is that of the fields of Extents: left, right, up, down.
        result.extents = {(*e)[0], (*e)[1], (*e)[2], (*e)[3]};
        // The extents alone cannot tell whether the option was given, because their defaults are
        // values a user may type too.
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
        // Two spaces in a row, or one at either end, make an empty piece, which is dropped; runs
        // of spaces thus come out as one.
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
    // No words give an empty string, not a blank line.
    if (line.size() > indent.size()) out += line + '\n';
    return out;
}

// "-name VALUE," "-flag," ... for every Qt option, each one word, the last without comma.
std::vector<std::string> QtOptionWords() {
    std::vector<std::string> words;
    for (const OptionInfo& option : kQtOptions) {
        std::string word(option.Name);
        // Joined by a space inside one word, so Fill cannot part an option from its value at a
        // line end; Wrap would.
        if (!option.ValueName.empty()) word += " " + std::string(option.ValueName);
        // The size is read before this word is added: at the twelfth it is 11, 11 + 1 < 12 fails,
        // and the comma is left out.
        words.push_back(word + (words.size() + 1 < kQtOptions.size() ? "," : ""));
    }
    return words;
}

}  // namespace

// The span looks into a constant array that lives as long as the program, so callers may keep it.
std::span<const OptionInfo> QtOptions() {
    return kQtOptions;
}

std::span<const EnvironmentInfo> EnvironmentVariables() {
    return kEnvironment;
}

// Reading stops at the first thing that settles the outcome, so order counts: a wrong --format
// value before --help is an error, after it is never seen. Values are recorded here, but argv
// itself is left as it is for Qt to read again.
CommandLine ParseCommandLine(int argc, const char* const* argv, Build build) {
    CommandLine result;
    bool extentGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return Only(Action::kHelp);
        if (arg == "--version") return Only(Action::kVersion);
        const OwnOption* own = nullptr;
        std::string_view ownValue;
        for (const OwnOption& option : kOwnOptions) {
            // Flags are passed over because they were compared whole above; "--help=x" therefore
            // ends as an unknown option.
            if (option.ValueName.empty() || !arg.starts_with(option.Name)) continue;
            const std::string_view rest = arg.substr(option.Name.size());
            // The name must end here or meet "=": "--format=hex" leaves "=hex" and matches,
            // "--formatted" leaves "ted" and does not.
            if (rest.empty() || rest.starts_with('=')) {
                own = &option;
                // "--sample=" gives an empty value and does not reach for the next argument;
                // Numbers then refuses it.
                ownValue = rest.empty() ? std::string_view() : rest.substr(1);
                if (rest.empty()) {
                    if (i + 1 >= argc) {
                        return UsageError("option '" + std::string(arg) + "' needs a value (" +
                                          std::string(option.ValueName) + ")");
                    }
                    // The next argument is taken whatever it looks like, which lets "--sample
                    // -5,10" name a point left of the primary screen. Moving i keeps the value
                    // from being read as an argument of its own.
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
        // The length test covers an empty argument and a lone "-", and makes arg[0] valid to read.
        if (arg.size() < 2 || arg[0] != '-') {
            return UsageError("unexpected argument '" + std::string(arg) + "'");
        }
        // Has to stand before the search of Qt's table, or the Windows build would accept options
        // it has no use for.
        if (build == Build::kWindows) {
            return UsageError("unknown option '" + std::string(arg) + "'");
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
            // "-style=x" leaves "=x" after the name and matches. "-stylesheet=x" also starts with
            // "-style" but leaves "sheet=x", so the search goes on to its own entry. An option of
            // kind kNext is not matched with "=", so "-display=:1" is unknown.
            if (option.Value == OptionValue::kNextOrEquals && name.starts_with(option.Name) &&
                name.substr(option.Name.size()).starts_with('=')) {
                known = &option;
                value = name.substr(option.Name.size() + 1);
                valueInline = true;
                break;
            }
        }
        if (known == nullptr) return UsageError("unknown option '" + std::string(arg) + "'");
        // The value is stepped over even for options nothing is kept of; left in place it would be
        // reported as an unexpected argument.
        if (known->Value != OptionValue::kNone && !valueInline) {
            if (i + 1 >= argc) {
                return UsageError("option '" + std::string(arg) + "' needs a value (" +
                                  std::string(known->ValueName) + ")");
            }
            value = argv[++i];
        }
        // Compares the table's name, not the argument, so "--display" counts too. Of Qt's options
        // only this value and the platform's are kept.
        if (known->Name == "-display") result.display = std::string(value);
        if (known->Name == "-platform") result.platform = std::string(value);
    }
    // Checked after the loop, so that --extent may come before --sample.
    if (extentGiven && !result.sample) return UsageError("--extent goes with --sample");
    return result;
}

// Breaks at any space; a text with parts that must stay together goes to Fill as ready words
// instead.
std::string Wrap(std::string_view text, std::size_t width, std::string_view indent) {
    return Fill(Words(text), width, indent);
}

// A part of the desktop and what kemro does when it goes away.
struct PartGone {
    std::string_view Term;
    std::string_view Text;
};
// What the program does when a part of the desktop goes away while it runs; in --help and
// in the manual's DIAGNOSTICS.
constexpr std::string_view kPartsGoneIntro =
    "When a part of the desktop goes away while kemro runs:";
// HelpText sets each term on a line of its own above its indented text; ManPage makes a tagged
// entry of it. The Windows help ends before this list.
constexpr std::array<PartGone, 6> kPartsGone = {{
    {"The X display",
     "The server gone, or kemro's window killed (xkill): kemro ends with one line, \"kemro: "
     "lost the X display ...; quitting\", and status 1."},
    {"The Wayland compositor", "kemro ends with one line saying so and status 1."},
    {"The ScreenCast portal",
     "Nothing changes: the copy stays live and exact, since the stream is the compositor's, "
     "over PipeWire, and the portal only set it up. The next start needs it again."},
    {"PipeWire",
     "The stream ends (on GNOME the compositor closes the screen-sharing session), and kemro "
     "ends with one line saying so and status 1."},
    {"The session bus",
     "GNOME's compositor ends with it, and kemro with the compositor's line and status 1."},
    {"kemro's own X11 child windows",
     "Where the connection that shows the copy, swatches and readouts is killed (xkill of "
     "one of them), Qt paints them again from the next tick on; kemro goes on."},
}};

std::string HelpText(Build build) {
    const bool windows = build == Build::kWindows;
    const std::string_view usage = windows ? "Usage: kemro.exe " : "Usage: kemro ";
    // The first line is wrapped with as many blanks as the usage prefix has characters, 13 for
    // "Usage: kemro ", and the prefix then overwrites them. Its width is thereby counted in the
    // wrapping, and later lines align under the synopsis.
    std::string text =
        Wrap(windows ? kWindowsSynopsis : kSynopsis, kHelpWidth, std::string(usage.size(), ' '));
    text.replace(0, usage.size(), usage);
    // The two arrays differ in length and so in type; as spans they can share one conditional and
    // one loop.
    const std::span<const std::string_view> description =
        windows ? std::span<const std::string_view>(kWindowsDescription)
                : std::span<const std::string_view>(kDescription);
    for (std::size_t i = 0; i < description.size(); ++i) {
        if (i > 0) text += '\n';
        text += Wrap(description[i], kHelpWidth);
    }
    text += '\n';
    for (const OwnOption& option : kOwnOptions) {
        std::string name = "  " + std::string(option.Name);
        if (!option.ValueName.empty()) name += " " + std::string(option.ValueName);
        const std::string_view about =
            windows && !option.WindowsText.empty() ? option.WindowsText : option.Text;
        std::string lines = Wrap(about, kHelpWidth, std::string(kOptionColumn, ' '));
        // "  --extent L,R,U,D" has 18 characters, and 19 < 22, so it overwrites 18 of the 22
        // blanks and leaves four before the text.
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
        // resize pads a short name but would cut a long one, so form names have to stay shorter
        // than 20 characters to keep a blank before the colour.
        line.resize(kOptionColumn, ' ');
        text += line + ColourText(kFormExample, form) +
                (form == ColourForm::kHex ? "  (the default)" : "") + '\n';
    }
    // Windows has neither Qt nor the desktops' variables.
    if (windows) return text;
    text += '\n';
    text += Wrap(kQtOptionsIntro, kHelpWidth);
    // Fill, not Wrap, because these words hold spaces that must not become line ends.
    text += Fill(QtOptionWords(), kHelpWidth, "  ");
    text += Wrap(kQtOptionsOutro, kHelpWidth);
    text += "\nEnvironment:\n";
    for (const EnvironmentInfo& variable : kEnvironment) {
        text += "  " + std::string(variable.Name) + "\n";
        text += Wrap(variable.Text, kHelpWidth, "      ");
    }
    text += '\n';
    text += Wrap(kPartsGoneIntro, kHelpWidth);
    for (const PartGone& part : kPartsGone) {
        text += "  " + std::string(part.Term) + "\n";
        text += Wrap(part.Text, kHelpWidth, "      ");
    }
    return text;
}

std::string RoffEscape(std::string_view text) {
    std::string out;
    // roff takes a line starting with either character as a request; "\&" prints nothing and moves
    // it from the first place. Only the start of the whole text is looked at, so a text should be
    // a single line.
    if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // "\-" prints a minus sign where a bare hyphen may be set as a typographic one, so
            // "--help" becomes "\-\-help" and can be copied from the page.
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// On an error the page may already hold the parts made so far, so callers look at error before
// they use page.
ManPageResult ManPage(std::string_view source, std::string_view version) {
    const auto paragraph = [](std::string_view text) { return RoffEscape(text) + "\n"; };
    // .TP takes the next line as the tag and sets what follows indented beneath it, so the term
    // and its text need a line each.
    const auto entry = [](std::string_view term, std::string_view text) {
        return ".TP\n.B " + RoffEscape(term) + "\n" + RoffEscape(text) + "\n";
    };
    const auto synopsis = [&] { return ".B kemro\n" + paragraph(kSynopsis); };
    const auto description = [&] {
        std::string text;
        for (std::size_t i = 0; i < kDescription.size(); ++i) {
            if (i > 0) text += ".PP\n";
            text += paragraph(kDescription[i]);
        }
        return text;
    };
    const auto options = [&] {
        std::string text;
        for (const OwnOption& option : kOwnOptions) {
            if (option.ValueName.empty()) {
                text += entry(option.Name, option.Text);
            } else {
                // The name is bold and the value italic on one tag line, which takes font escapes
                // within the line; \fR goes back to roman after each.
                text += ".TP\n\\fB" + RoffEscape(option.Name) + "\\fR \\fI" +
                        RoffEscape(option.ValueName) + "\\fR\n" + paragraph(option.Text);
            }
        }
        text += ".PP\n" + paragraph(kQtOptionsIntro) + ".RS\n";
        for (std::size_t i = 0; i < kQtOptions.size(); ++i) {
            const OptionInfo& option = kQtOptions[i];
            // Without a break roff would fill the options into one running paragraph.
            if (i > 0) text += ".br\n";
            text += "\\fB" + RoffEscape(option.Name) + "\\fR";
            if (!option.ValueName.empty()) text += " \\fI" + RoffEscape(option.ValueName) + "\\fR";
            text += '\n';
        }
        // .RE ends the indent that .RS opened above; without it the rest of the page would stay
        // indented.
        return text + ".RE\n.PP\n" + paragraph(kQtOptionsOutro);
    };
    const auto forms = [&] {
        std::string text = paragraph(kFormsIntro);
        for (const ColourForm form : kColourForms) {
            text += entry(FormName(form), ColourText(kFormExample, form) +
                                              (form == ColourForm::kHex ? " (the default)" : ""));
        }
        return text;
    };
    const auto environment = [&] {
        std::string text;
        for (const EnvironmentInfo& variable : kEnvironment) {
            text += entry(variable.Name, variable.Text);
        }
        return text;
    };
    const auto diagnostics = [&] {
        std::string text = paragraph(kPartsGoneIntro);
        for (const PartGone& part : kPartsGone) text += entry(part.Term, part.Text);
        return text;
    };
    // All six are required, each exactly once. The lambdas have different types, so std::function
    // lets them share an array; their texts are made only when the source's line is met.
    const std::pair<std::string_view, std::function<std::string()>> kParts[] = {
        {"@SYNOPSIS@", synopsis},  {"@DESCRIPTION@", description}, {"@OPTIONS@", options},
        {"@COLOUR_FORMS@", forms}, {"@ENVIRONMENT@", environment}, {"@DIAGNOSTICS@", diagnostics},
    };
    // Not among the parts, as it stands within a line and may come often or not at all. A line
    // that begins with it is read as a part and refused.
    constexpr std::string_view kVersionMark = "@VERSION@";

    ManPageResult result;
    std::size_t lineNumber = 0;
    std::vector<bool> used(std::size(kParts), false);
    while (!source.empty()) {
        // Counts the skipped comment lines as well, so the number in an error is the line in the
        // source.
        ++lineNumber;
        const std::size_t end = source.find('\n');
        std::string line(source.substr(0, end));
        // A last line without a newline takes all that is left, which ends the loop.
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        if (line.starts_with(".\\\"")) continue;  // the source's own notes
        if (line.starts_with('@')) {
            std::size_t i = 0;
            while (i < std::size(kParts) && kParts[i].first != line) ++i;
            // The first test guards used[i], since i is past the end for an unknown name. The
            // comparison was with the whole line, so even a trailing blank makes a part unknown.
            if (i == std::size(kParts) || used[i]) {
                result.error = "line " + std::to_string(lineNumber) + ": " +
                               (i == std::size(kParts) ? "no such part " : "a second ") + line;
                return result;
            }
            used[i] = true;
            result.page += kParts[i].second();
            continue;
        }
        // Each round searches the line from its start, so the loop ends only if the version does
        // not hold the mark itself. Just the version is escaped, as the line around it is already
        // roff.
        for (std::size_t at; (at = line.find(kVersionMark)) != std::string::npos;) {
            line.replace(at, kVersionMark.size(), RoffEscape(version));
        }
        result.page += line + '\n';
    }
    // Reports the first part missing in the order of kParts, so an empty source names @SYNOPSIS@.
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        if (!used[i]) {
            result.error = std::string("the source has no line ") + std::string(kParts[i].first);
            return result;
        }
    }
    return result;
}

}  // namespace kemro
