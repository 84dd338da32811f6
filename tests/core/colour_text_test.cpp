// The clipboard texts of the averages.
#include "core/colour_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemro {
namespace {

// The table pins the clipboard format: channel order, zero padding, letter case and clamping. Rows
// with three different channels, such as BD, 08, 59, would expose swapped channels, which black
// and white cannot.
TEST(ColourText, IsHashAndTwoUpperCaseHexDigitsPerChannelInRgbOrder) {
    struct Row {
        const char* name;
        PanelResult average;
        std::string want;
    };
    const Row rows[] = {
        {"black", {0, 0, 0}, "#000000"},
        {"white", {255, 255, 255}, "#FFFFFF"},
        {"red first, blue last", {0xBD, 0x08, 0x59}, "#BD0859"},
        {"one channel at a time: red", {1, 0, 0}, "#010000"},
        {"one channel at a time: green", {0, 1, 0}, "#000100"},
        {"one channel at a time: blue", {0, 0, 1}, "#000001"},
        {"a single digit gets its zero", {0xA, 0xB, 0xC}, "#0A0B0C"},
        {"letters are upper case", {0xab, 0xcd, 0xef}, "#ABCDEF"},
        {"above 255 clamps, never a third digit", {256, 1000, 255}, "#FFFFFF"},
        {"below 0 clamps, never a wrapped FFFFFFFF", {-1, -255, 0}, "#000000"},
    };
    for (const Row& row : rows) {
        // The row's name is attached to a failure, and the loop goes on to the remaining rows.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ColourText(row.average), row.want);
    }
}

// Each form's text for known colours: the edges of the cube (black, white, the pure hues),
// a grey, the example in the header, and values that land on or near a rounding edge.
// The oklch numbers come from tests/core/oklch_reference.py, which follows CSS Color 4's
// sample code apart from this program; hsl's from exact fractions there too.
TEST(ColourText, EveryFormOfKnownColours) {
    struct Row {
        const char* name;
        PanelResult average;
        std::array<const char*, 9> want;  // in the order of kColourForms
    };
    const Row rows[] = {
        {"black",
         {0, 0, 0},
         {"#000000", "#000000", "000000", "rgb(0 0 0)", "rgb(0, 0, 0)", "hsl(0 0% 0%)",
          "oklch(0 0 none)", "0.000 0.000 0.000", "0 0 0"}},
        {"white",
         {255, 255, 255},
         {"#FFFFFF", "#ffffff", "FFFFFF", "rgb(255 255 255)", "rgb(255, 255, 255)",
          "hsl(0 0% 100%)", "oklch(1 0 none)", "1.000 1.000 1.000", "255 255 255"}},
        {"red",
         {255, 0, 0},
         {"#FF0000", "#ff0000", "FF0000", "rgb(255 0 0)", "rgb(255, 0, 0)", "hsl(0 100% 50%)",
          "oklch(0.628 0.2577 29.23)", "1.000 0.000 0.000", "255 0 0"}},
        {"green",
         {0, 255, 0},
         {"#00FF00", "#00ff00", "00FF00", "rgb(0 255 0)", "rgb(0, 255, 0)", "hsl(120 100% 50%)",
          "oklch(0.8664 0.2948 142.5)", "0.000 1.000 0.000", "0 255 0"}},
        {"blue",
         {0, 0, 255},
         {"#0000FF", "#0000ff", "0000FF", "rgb(0 0 255)", "rgb(0, 0, 255)", "hsl(240 100% 50%)",
          "oklch(0.452 0.313 264.05)", "0.000 0.000 1.000", "0 0 255"}},
        {"cyan",
         {0, 255, 255},
         {"#00FFFF", "#00ffff", "00FFFF", "rgb(0 255 255)", "rgb(0, 255, 255)", "hsl(180 100% 50%)",
          "oklch(0.9054 0.15455 194.8)", "0.000 1.000 1.000", "0 255 255"}},
        {"magenta",
         {255, 0, 255},
         {"#FF00FF", "#ff00ff", "FF00FF", "rgb(255 0 255)", "rgb(255, 0, 255)", "hsl(300 100% 50%)",
          "oklch(0.7017 0.3225 328.4)", "1.000 0.000 1.000", "255 0 255"}},
        {"yellow",
         {255, 255, 0},
         {"#FFFF00", "#ffff00", "FFFF00", "rgb(255 255 0)", "rgb(255, 255, 0)", "hsl(60 100% 50%)",
          "oklch(0.968 0.211 109.77)", "1.000 1.000 0.000", "255 255 0"}},
        {"a grey has no hue",
         {128, 128, 128},
         {"#808080", "#808080", "808080", "rgb(128 128 128)", "rgb(128, 128, 128)", "hsl(0 0% 50%)",
          "oklch(0.6 0 none)", "0.502 0.502 0.502", "128 128 128"}},
        {"the example",
         {58, 127, 196},
         {"#3A7FC4", "#3a7fc4", "3A7FC4", "rgb(58 127 196)", "rgb(58, 127, 196)",
          "hsl(210 54% 50%)", "oklch(0.585 0.127 251)", "0.227 0.498 0.769", "58 127 196"}},
        {"saturation exactly 12.5% rounds up",
         {9, 8, 7},
         {"#090807", "#090807", "090807", "rgb(9 8 7)", "rgb(9, 8, 7)", "hsl(30 13% 3%)",
          "oklch(0.135 0.003 70)", "0.035 0.031 0.027", "9 8 7"}},
        {"hue exactly 0.5 rounds up",
         {120, 1, 0},
         {"#780100", "#780100", "780100", "rgb(120 1 0)", "rgb(120, 1, 0)", "hsl(1 100% 24%)",
          "oklch(0.36 0.147 29.4)", "0.471 0.004 0.000", "120 1 0"}},
        {"hue 359.8 rounds to 360 in hsl, which is 0",
         {255, 0, 1},
         {"#FF0001", "#ff0001", "FF0001", "rgb(255 0 1)", "rgb(255, 0, 1)", "hsl(0 100% 50%)",
          "oklch(0.628 0.2576 29.2)", "1.000 0.000 0.004", "255 0 1"}},
        {"near black, still a hue",
         {1, 2, 3},
         {"#010203", "#010203", "010203", "rgb(1 2 3)", "rgb(1, 2, 3)", "hsl(210 50% 1%)",
          "oklch(0.08 0.01 241)", "0.004 0.008 0.012", "1 2 3"}},
        // At four decimals and hue 194.77 it came back as (1, 198, 198).
        {"oklch's fewest decimals that come back: four, the hue whole",
         {0, 198, 198},
         {"#00C6C6", "#00c6c6", "00C6C6", "rgb(0 198 198)", "rgb(0, 198, 198)", "hsl(180 100% 39%)",
          "oklch(0.7484 0.1277 195)", "0.000 0.776 0.776", "0 198 198"}},
        {"oklch's hue 359.87 rounds to 360 whole, which is 0",
         {150, 3, 78},
         {"#96034E", "#96034e", "96034E", "rgb(150 3 78)", "rgb(150, 3, 78)", "hsl(329 96% 30%)",
          "oklch(0.4373 0.1755 0)", "0.588 0.012 0.306", "150 3 78"}},
        {"out of range clamps before any form",
         {300, -4, 128},
         {"#FF0080", "#ff0080", "FF0080", "rgb(255 0 128)", "rgb(255, 0, 128)", "hsl(330 100% 50%)",
          "oklch(0.6453 0.2603 2.5)", "1.000 0.000 0.502", "255 0 128"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (std::size_t i = 0; i < kColourForms.size(); ++i) {
            SCOPED_TRACE(std::string(FormName(kColourForms[i])));
            EXPECT_EQ(ColourText(row.average, kColourForms[i]), row.want[i]);
        }
    }
}

// Every form has a name of its own that leads back to it; nothing else does.
TEST(FormNamed, NamesLeadBackToTheirFormsAndNothingElseIsAName) {
    for (const ColourForm form : kColourForms) {
        SCOPED_TRACE(std::string(FormName(form)));
        EXPECT_EQ(FormNamed(FormName(form)), form);
    }
    for (const char* name : {"", "HEX", "Hex", "hex ", "rgb-comma", "hsla", "oklab", "#"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FormNamed(name), std::nullopt);
    }
}

// The three decimals of every channel value: v / 255 rounded to the nearest thousandth.
TEST(ColourText, FloatsAreEachChannelOver255ToThreeDecimals) {
    for (int v = 0; v <= 255; ++v) {
        const std::string text = ColourText({v, 0, 255}, ColourForm::kFloat);
        const double got = std::stod(text.substr(0, text.find(' ')));
        EXPECT_NEAR(got, v / 255.0, 0.0005) << text;
        EXPECT_EQ(text.substr(text.find(' ')), " 0.000 1.000") << text;
    }
}

// No grey gets a hue from rounding noise in the matrices: all 256 have none in oklch and 0
// with no saturation in hsl, and oklch's lightness climbs with the grey.
TEST(ColourText, EveryGreyHasNoHue) {
    double lastLightness = -1;
    for (int v = 0; v <= 255; ++v) {
        const std::string oklch = ColourText({v, v, v}, ColourForm::kOklch);
        EXPECT_TRUE(oklch.ends_with(" 0 none)")) << oklch;
        const double lightness = std::stod(oklch.substr(6));
        EXPECT_GE(lightness, lastLightness) << oklch;
        lastLightness = lightness;
        const std::string hsl = ColourText({v, v, v}, ColourForm::kHsl);
        EXPECT_EQ(hsl.rfind("hsl(0 0% ", 0), 0u) << hsl;
    }
}

// An oklch text read back as a CSS parser reads it, apart from the program: OKLab to LMS,
// LMS to XYZ and XYZ to linear sRGB with CSS Color 4's own inverse matrices (the program
// inverts its forward ones, and checks its texts the other way round, by the edges of
// linear light), sRGB's transfer function, and each channel rounded to the nearest 8-bit
// step, not clipped: a channel beyond half a step outside 0..255 is a colour outside sRGB,
// which CSS would map into it its own way, and comes back as -1 or 256. Nullopt for a text that is
// not "oklch(L C H)" with L and C of five decimals at most and H of two at most or "none", each
// without a trailing zero.
std::optional<std::array<int, 3>> ParsedOklch(std::string_view text) {
    if (!text.starts_with("oklch(") || !text.ends_with(")")) return std::nullopt;
    text = text.substr(6, text.size() - 7);
    std::vector<std::string_view> words;
    for (std::size_t space; (space = text.find(' ')) != std::string_view::npos;) {
        words.push_back(text.substr(0, space));
        text.remove_prefix(space + 1);
    }
    words.push_back(text);
    if (words.size() != 3) return std::nullopt;
    const auto number = [](std::string_view word, std::size_t mostDecimals) {
        const std::size_t point = word.find('.');
        if (point != std::string_view::npos &&
            (word.size() - point - 1 > mostDecimals || word.ends_with('0') || word.ends_with('.')))
            return std::optional<double>();
        double value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || value < 0)
            return std::optional<double>();
        return std::optional<double>(value);
    };
    const std::optional<double> l = number(words[0], 5);
    const std::optional<double> c = number(words[1], 5);
    const std::optional<double> h = words[2] == "none" ? 0.0 : number(words[2], 2);
    if (!l || !c || !h || *h >= 360) return std::nullopt;
    const double radians = *h * std::numbers::pi / 180;
    const double lab[3] = {*l, *c * std::cos(radians), *c * std::sin(radians)};
    constexpr double kOklabToLms[3][3] = {{1.0, 0.3963377773761749, 0.2158037573099136},
                                          {1.0, -0.1055613458156586, -0.0638541728258133},
                                          {1.0, -0.0894841775298119, -1.2914855480194092}};
    constexpr double kLmsToXyz[3][3] = {
        {1.2268798758459243, -0.5578149944602171, 0.2813910456659647},
        {-0.0405757452148008, 1.1122868032803170, -0.0717110580655164},
        {-0.0763729366746601, -0.4214933324022432, 1.5869240198367816}};
    constexpr double kXyzToLinear[3][3] = {
        {12831.0 / 3959.0, -329.0 / 214.0, -1974.0 / 3959.0},
        {-851781.0 / 878810.0, 1648619.0 / 878810.0, 36519.0 / 878810.0},
        {705.0 / 12673.0, -2585.0 / 12673.0, 705.0 / 667.0}};
    const auto times = [](const double(&m)[3][3], const double(&v)[3], double(&out)[3]) {
        for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    };
    double lms[3], xyz[3], linear[3];
    times(kOklabToLms, lab, lms);
    for (double& v : lms) v = std::pow(v, 3);
    times(kLmsToXyz, lms, xyz);
    times(kXyzToLinear, xyz, linear);
    std::array<int, 3> rgb{};
    for (int i = 0; i < 3; ++i) {
        const double v = linear[i];
        const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        rgb[static_cast<std::size_t>(i)] =
            std::clamp(static_cast<int>(std::lround(encoded * 255)), -1, 256);
    }
    return rgb;
}

// Every 8-bit colour's oklch text parses back to that colour. The release build reads the
// whole cube; the sanitizers' build, whose arithmetic is the same (no colour takes another
// path through memory), every value of one channel against every fifth of the other two
// and every grey, so that its run stays short.
TEST(ColourText, EveryOklchTextParsesBackToItsColour) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kStep = 5;
#else
    constexpr int kStep = 1;
#endif
    long long checked = 0;
    std::vector<std::string> wrong;
    const auto check = [&](int r, int g, int b) {
        ++checked;
        const std::string text = ColourText({r, g, b}, ColourForm::kOklch);
        const std::optional<std::array<int, 3>> back = ParsedOklch(text);
        if (back != std::array<int, 3>{r, g, b} && wrong.size() < 10) {
            wrong.push_back(std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) +
                            " " + text);
        }
        return back == std::array<int, 3>{r, g, b};
    };
    long long failed = 0;
    for (int r = 0; r <= 255; r += kStep) {
        for (int g = 0; g <= 255; g += kStep) {
            for (int b = 0; b <= 255; ++b) failed += !check(r, g, b);
        }
    }
    for (int v = 0; v <= 255; ++v) failed += !check(v, v, v);
    EXPECT_EQ(failed, 0) << "of " << checked << "; the first: " << ::testing::PrintToString(wrong);
}

// The same digits as the readouts, channel for channel.
TEST(ColourText, AgreesWithTheReadouts) {
    // All 256 channel values are compared with the readout digits, so the two formatters cannot
    // drift apart. The channels are equal here, so their order is left to the table above.
    for (int v = 0; v <= 255; ++v) {
        const std::string digits = ReadoutText("", v);
        EXPECT_EQ(ColourText({v, v, v}), "#" + digits + digits + digits) << v;
    }
}

TEST(AllColoursText, NineLinesInPanelOrder) {
    PanelResults results{};
    // The three channels differ in how they change with the index: panel 3 gets 48, 252, 3 and so
    // the line "3 #30FC03". A swapped channel or a misplaced panel therefore changes the text. The
    // last line ends in a newline too.
    for (int i = 0; i < kPanelCount; ++i) results[i] = {i * 16, 255 - i, i};
    EXPECT_EQ(AllColoursText(results),
              "0 #00FF00\n"
              "1 #10FE01\n"
              "2 #20FD02\n"
              "3 #30FC03\n"
              "4 #40FB04\n"
              "5 #50FA05\n"
              "6 #60F906\n"
              "7 #70F807\n"
              "8 #80F708\n");
}

TEST(AllColoursText, EveryLineInTheFormAsked) {
    PanelResults results{};
    for (int i = 0; i < kPanelCount; ++i) results[i] = {i, 2 * i, 255};
    std::string want;
    for (int i = 0; i < kPanelCount; ++i) {
        want += std::to_string(i) + " rgb(" + std::to_string(i) + ", " + std::to_string(2 * i) +
                ", 255)\n";
    }
    EXPECT_EQ(AllColoursText(results, ColourForm::kRgbCommas), want);
}

}  // namespace
}  // namespace kemro
