// The clipboard texts of the averages.
#include "core/colour_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kemro {
namespace {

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
          "oklch(0.0000 0.0000 none)", "0.000 0.000 0.000", "0 0 0"}},
        {"white",
         {255, 255, 255},
         {"#FFFFFF", "#ffffff", "FFFFFF", "rgb(255 255 255)", "rgb(255, 255, 255)",
          "hsl(0 0% 100%)", "oklch(1.0000 0.0000 none)", "1.000 1.000 1.000", "255 255 255"}},
        {"red",
         {255, 0, 0},
         {"#FF0000", "#ff0000", "FF0000", "rgb(255 0 0)", "rgb(255, 0, 0)", "hsl(0 100% 50%)",
          "oklch(0.6280 0.2577 29.23)", "1.000 0.000 0.000", "255 0 0"}},
        {"green",
         {0, 255, 0},
         {"#00FF00", "#00ff00", "00FF00", "rgb(0 255 0)", "rgb(0, 255, 0)", "hsl(120 100% 50%)",
          "oklch(0.8664 0.2948 142.50)", "0.000 1.000 0.000", "0 255 0"}},
        {"blue",
         {0, 0, 255},
         {"#0000FF", "#0000ff", "0000FF", "rgb(0 0 255)", "rgb(0, 0, 255)", "hsl(240 100% 50%)",
          "oklch(0.4520 0.3132 264.05)", "0.000 0.000 1.000", "0 0 255"}},
        {"cyan",
         {0, 255, 255},
         {"#00FFFF", "#00ffff", "00FFFF", "rgb(0 255 255)", "rgb(0, 255, 255)", "hsl(180 100% 50%)",
          "oklch(0.9054 0.1546 194.77)", "0.000 1.000 1.000", "0 255 255"}},
        {"magenta",
         {255, 0, 255},
         {"#FF00FF", "#ff00ff", "FF00FF", "rgb(255 0 255)", "rgb(255, 0, 255)", "hsl(300 100% 50%)",
          "oklch(0.7017 0.3225 328.36)", "1.000 0.000 1.000", "255 0 255"}},
        {"yellow",
         {255, 255, 0},
         {"#FFFF00", "#ffff00", "FFFF00", "rgb(255 255 0)", "rgb(255, 255, 0)", "hsl(60 100% 50%)",
          "oklch(0.9680 0.2110 109.77)", "1.000 1.000 0.000", "255 255 0"}},
        {"a grey has no hue",
         {128, 128, 128},
         {"#808080", "#808080", "808080", "rgb(128 128 128)", "rgb(128, 128, 128)", "hsl(0 0% 50%)",
          "oklch(0.5999 0.0000 none)", "0.502 0.502 0.502", "128 128 128"}},
        {"the example",
         {58, 127, 196},
         {"#3A7FC4", "#3a7fc4", "3A7FC4", "rgb(58 127 196)", "rgb(58, 127, 196)",
          "hsl(210 54% 50%)", "oklch(0.5849 0.1271 250.91)", "0.227 0.498 0.769", "58 127 196"}},
        {"saturation exactly 12.5% rounds up",
         {9, 8, 7},
         {"#090807", "#090807", "090807", "rgb(9 8 7)", "rgb(9, 8, 7)", "hsl(30 13% 3%)",
          "oklch(0.1353 0.0032 69.58)", "0.035 0.031 0.027", "9 8 7"}},
        {"hue exactly 0.5 rounds up",
         {120, 1, 0},
         {"#780100", "#780100", "780100", "rgb(120 1 0)", "rgb(120, 1, 0)", "hsl(1 100% 24%)",
          "oklch(0.3601 0.1471 29.40)", "0.471 0.004 0.000", "120 1 0"}},
        {"hue 359.8 rounds to 360, which is 0",
         {255, 0, 1},
         {"#FF0001", "#ff0001", "FF0001", "rgb(255 0 1)", "rgb(255, 0, 1)", "hsl(0 100% 50%)",
          "oklch(0.6280 0.2576 29.18)", "1.000 0.000 0.004", "255 0 1"}},
        {"near black, still a hue",
         {1, 2, 3},
         {"#010203", "#010203", "010203", "rgb(1 2 3)", "rgb(1, 2, 3)", "hsl(210 50% 1%)",
          "oklch(0.0823 0.0080 240.75)", "0.004 0.008 0.012", "1 2 3"}},
        {"out of range clamps before any form",
         {300, -4, 128},
         {"#FF0080", "#ff0080", "FF0080", "rgb(255 0 128)", "rgb(255, 0, 128)", "hsl(330 100% 50%)",
          "oklch(0.6453 0.2603 2.47)", "1.000 0.000 0.502", "255 0 128"}},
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
        EXPECT_TRUE(oklch.ends_with(" 0.0000 none)")) << oklch;
        const double lightness = std::stod(oklch.substr(6));
        EXPECT_GE(lightness, lastLightness) << oklch;
        lastLightness = lightness;
        const std::string hsl = ColourText({v, v, v}, ColourForm::kHsl);
        EXPECT_EQ(hsl.rfind("hsl(0 0% ", 0), 0u) << hsl;
    }
}

// The same digits as the readouts, channel for channel.
TEST(ColourText, AgreesWithTheReadouts) {
    for (int v = 0; v <= 255; ++v) {
        const std::string digits = ReadoutText("", v);
        EXPECT_EQ(ColourText({v, v, v}), "#" + digits + digits + digits) << v;
    }
}

TEST(AllColoursText, NineLinesInPanelOrder) {
    PanelResults results{};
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
