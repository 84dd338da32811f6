// The window's layout as data, for every front end to build its controls from: each
// control's name, kind, place, caption, font and keyboard stop, the main menu, and the
// names an assistive tool reads for the editors without a caption. Positions are client
// coordinates in pixels at 96 dots per inch (inside Psize for the box editor's controls);
// texts are UTF-8, the window's own. What a front end does with a control's events is
// TFkemro's (core/window/window.h); this file only says what is where.
#pragma once

#include <array>
#include <string_view>

#include "core/sampler.h"
#include "core/window/spin_model.h"

namespace kemro {

inline constexpr std::string_view kGothicFamily = "ＭＳ ゴシック";     // fixed pitch
inline constexpr std::string_view kPGothicFamily = "ＭＳ Ｐゴシック";  // proportional

struct FontSpec {
    std::string_view family;  // empty: the parent's font
    int pixelHeight = 0;      // character height
};

// The window's own font, which controls without one of their own inherit.
inline constexpr FontSpec kWindowFont{kGothicFamily, 19};

enum class ControlKind { kPanel, kSpinEdit, kLabel, kButton, kImage };

struct Placement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ControlLayout {
    std::string_view name;
    ControlKind kind;
    std::string_view parent;  // empty: the window's client area
    Placement at;
    std::string_view caption;  // the initial text; empty for editors and images
    FontSpec font;
    std::string_view accessibleName;  // for an editor, which has no caption of its own
};

inline constexpr SpinModel::Setup kExtentEditor{kExtentMin, kExtentMax, 2, kInitialExtent};
inline constexpr SpinModel::Setup kPanelSelector{0, kPanelCount - 1, 1, kInitialPanel};
inline constexpr SpinModel::Setup kIntervalEditor{1, 1000, 0, 100};

// Later entries lie on top of earlier ones where they overlap (the swatches do, by one
// pixel).
inline constexpr std::array<ControlLayout, 27> kControls = {{
    {"Pcolor1", ControlKind::kPanel, "", {16, 0, 25, 25}, "0", {}, ""},
    {"Pcolor2", ControlKind::kPanel, "", {40, 0, 25, 25}, "1", {}, ""},
    {"Pcolor3", ControlKind::kPanel, "", {64, 0, 25, 25}, "2", {}, ""},
    {"Pcolor4", ControlKind::kPanel, "", {16, 24, 25, 25}, "3", {}, ""},
    {"Pcolor5", ControlKind::kPanel, "", {40, 24, 25, 25}, "4", {}, ""},
    {"Pcolor6", ControlKind::kPanel, "", {64, 24, 25, 25}, "5", {}, ""},
    {"Pcolor7", ControlKind::kPanel, "", {16, 48, 25, 25}, "6", {}, ""},
    {"Pcolor8", ControlKind::kPanel, "", {40, 48, 25, 25}, "7", {}, ""},
    {"Pcolor9", ControlKind::kPanel, "", {64, 48, 25, 25}, "8", {}, ""},
    {"SEdpanel", ControlKind::kSpinEdit, "", {104, 0, 41, 29}, "", {}, "パネル番号"},
    {"Lred", ControlKind::kLabel, "", {96, 32, 49, 19}, "赤 00", {}, ""},
    {"Lgreen", ControlKind::kLabel, "", {96, 52, 49, 19}, "緑 00", {}, ""},
    {"Lblue", ControlKind::kLabel, "", {96, 72, 49, 19}, "青 00", {}, ""},
    {"Bup", ControlKind::kButton, "", {40, 80, 17, 17}, "↑", {kGothicFamily, 11}, ""},
    {"Bleft", ControlKind::kButton, "", {24, 88, 17, 17}, "←", {kGothicFamily, 11}, ""},
    {"Bright", ControlKind::kButton, "", {56, 88, 17, 17}, "→", {kGothicFamily, 11}, ""},
    {"Bdown", ControlKind::kButton, "", {40, 96, 17, 17}, "↓", {kGothicFamily, 11}, ""},
    {"Bgamen", ControlKind::kButton, "", {104, 96, 41, 17}, "大変", {kGothicFamily, 13}, ""},
    {"Linterval",
     ControlKind::kLabel,
     "",
     {24, 116, 109, 11},
     "サンプリング#時間間隔",
     {kPGothicFamily, 11},
     ""},
    {"SEinterval",
     ControlKind::kSpinEdit,
     "",
     {48, 126, 49, 19},
     "",
     {kGothicFamily, 11},
     "サンプリング間隔（ミリ秒）"},
    {"Psize", ControlKind::kPanel, "", {8, 144, 137, 97}, "", {kGothicFamily, 13}, ""},
    {"SEdx1", ControlKind::kSpinEdit, "Psize", {8, 8, 41, 22}, "", {}, "左の幅"},
    {"SEdx2", ControlKind::kSpinEdit, "Psize", {56, 8, 41, 22}, "", {}, "右の幅"},
    {"SEdy1", ControlKind::kSpinEdit, "Psize", {88, 32, 41, 22}, "", {}, "上の高さ"},
    {"SEdy2", ControlKind::kSpinEdit, "Psize", {88, 64, 41, 22}, "", {}, "下の高さ"},
    {"Isize", ControlKind::kImage, "Psize", {24, 40, kPreviewSize, kPreviewSize}, "", {}, ""},
    {"Ireal", ControlKind::kImage, "", {152, 0, kCaptureWidth, kCaptureHeight}, "", {}, ""},
}};

// The keyboard's stops, in order; panels, labels and images are none. The first has the
// focus at start.
inline constexpr std::array<std::string_view, 11> kTabOrder = {
    "SEdx1", "SEdx2",  "SEdy1", "SEdy2",  "SEdpanel",  "Bup",
    "Bdown", "Bright", "Bleft", "Bgamen", "SEinterval"};

// The main menu, left to right, each submenu's items under it; "&" marks the access key.
struct MenuItemLayout {
    std::string_view name;
    std::string_view caption;
};
inline constexpr MenuItemLayout kFileMenu{"Nfile", "ファイル(&F)"};
inline constexpr MenuItemLayout kEndItem{"Nend", "おしまい(&X)"};
inline constexpr MenuItemLayout kPanelMenu{"Npanel", "パネル(&P)"};
inline constexpr std::array<MenuItemLayout, kPanelCount> kPanelItems = {{
    {"Np0", "左上０番 (&0)"},
    {"Np1", "中上１番 (&1)"},
    {"Np2", "右上２番 (&2)"},
    {"Np3", "左中３番 (&3)"},
    {"Np4", "中央４番 (&4)"},
    {"Np5", "右中５番 (&5)"},
    {"Np6", "左下６番 (&6)"},
    {"Np7", "中下７番 (&7)"},
    {"Np8", "右下８番 (&8)"},
}};
inline constexpr MenuItemLayout kHelpMenu{"help", "ヘルプ(&H)"};
inline constexpr MenuItemLayout kHelpItem{"help1", "ないっす(^^;"};  // does nothing

// The control of that name; nullptr for none.
constexpr const ControlLayout* ControlNamed(std::string_view name) {
    for (const ControlLayout& c : kControls) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace kemro
