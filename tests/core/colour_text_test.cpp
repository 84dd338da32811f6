// The clipboard texts of the averages.
#include "core/colour_text.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace kemro
