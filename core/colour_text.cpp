#include "core/colour_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kemro {
namespace {

struct Rgb {
    int r, g, b;  // 0..255
};

Rgb Clamped(const PanelResult& average) {
    const auto channel = [](int v) { return std::clamp(v, 0, 255); };
    return {channel(average.R), channel(average.G), channel(average.B)};
}

// Half up, as CSS rounds; the values here are never negative.
int RoundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

template <typename... Args>
std::string Format(const char* pattern, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Hue, saturation and lightness from the 8-bit channels. Lightness and saturation are
// taken from the integers, so that a value exactly on .5 (9, 8, 7 has a saturation of
// 12.5%) is not pushed below it by a division in floating point.
std::string HslText(Rgb c) {
    const int max = std::max({c.r, c.g, c.b});
    const int min = std::min({c.r, c.g, c.b});
    const int sum = max + min;
    const int d = max - min;
    const int light = RoundHalfUp(100.0 * sum / 510.0);
    if (d == 0) return Format("hsl(0 0%% %d%%)", light);
    const int saturation = RoundHalfUp(100.0 * d / (sum <= 255 ? sum : 510 - sum));
    double hue;
    if (max == c.r) {
        hue = 60.0 * (c.g - c.b) / d;
        if (hue < 0) hue += 360.0;
    } else if (max == c.g) {
        hue = 60.0 * (c.b - c.r) / d + 120.0;
    } else {
        hue = 60.0 * (c.r - c.g) / d + 240.0;
    }
    return Format("hsl(%d %d%% %d%%)", RoundHalfUp(hue) % 360, saturation, light);
}

// sRGB's transfer function undone: the channel in linear light, 0..1.
double Linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Vector Times(const Matrix& m, const Vector& v) {
    Vector out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return out;
}

// CSS Color 4's matrices: linear sRGB to XYZ (D65), as exact fractions; XYZ to LMS; the
// cube roots of LMS to OKLab.
constexpr Matrix kLinearSrgbToXyz = {{
    {506752.0 / 1228815.0, 87881.0 / 245763.0, 12673.0 / 70218.0},
    {87098.0 / 409605.0, 175762.0 / 245763.0, 12673.0 / 175545.0},
    {7918.0 / 409605.0, 87881.0 / 737289.0, 1001167.0 / 1053270.0},
}};
constexpr Matrix kXyzToLms = {{
    {0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
    {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
    {0.0481771893596242, 0.2642395317527308, 0.6335478284694309},
}};
constexpr Matrix kLmsToOklab = {{
    {0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
    {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
    {0.0259040424655478, 0.7827717124575296, -0.8086757549230774},
}};
// At or below this chroma the hue is missing, as CSS Color 4 has it.
constexpr double kAchromatic = 0.000004;

// The way back, for the texts' check: the inverses of the matrices above.
constexpr Matrix Inverse(const Matrix& m) {
    const auto at = [&m](std::size_t i, std::size_t j) { return m[i % 3][j % 3]; };
    Matrix cofactors{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            cofactors[j][i] =
                at(i + 1, j + 1) * at(i + 2, j + 2) - at(i + 1, j + 2) * at(i + 2, j + 1);
        }
    }
    const double determinant =
        m[0][0] * cofactors[0][0] + m[0][1] * cofactors[1][0] + m[0][2] * cofactors[2][0];
    for (auto& row : cofactors) {
        for (double& v : row) v /= determinant;
    }
    return cofactors;
}

constexpr Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    return out;
}

constexpr Matrix kOklabToLms = Inverse(kLmsToOklab);
constexpr Matrix kLmsToLinearSrgb = Product(Inverse(kLinearSrgbToXyz), Inverse(kXyzToLms));

// The 8-bit value v comes back from any light in [at[v], at[v + 1]): the linear light of
// (v - ½) / 255 and (v + ½) / 255, as rounding the encoded value to a whole step would have
// it. 0 and 255 too are held to half a step: a text that came back to them only by
// clipping (oklch(0.6 0.3 29) for red) would be a colour outside sRGB, which CSS maps
// into it its own way.
struct ChannelEdges {
    std::array<double, 257> at{};
    ChannelEdges() {
        for (int v = 0; v <= 256; ++v) {
            const double c = (v - 0.5) / 255.0;
            at[static_cast<std::size_t>(v)] =
                c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
    }
};

bool ComesBackTo(double light, int v, const ChannelEdges& edges) {
    return light >= edges.at[static_cast<std::size_t>(v)] &&
           light < edges.at[static_cast<std::size_t>(v) + 1];
}

// Whether oklch(l c h) in sRGB rounds back to the colour c; a and b are c's cos h and
// sin h, 0 for a missing hue.
bool ParsesBackTo(double l, double a, double b, Rgb c, const ChannelEdges& edges) {
    Vector lms = Times(kOklabToLms, {l, a, b});
    for (double& v : lms) v = v * v * v;
    const Vector light = Times(kLmsToLinearSrgb, lms);
    return ComesBackTo(light[0], c.r, edges) && ComesBackTo(light[1], c.g, edges) &&
           ComesBackTo(light[2], c.b, edges);
}

constexpr std::array<long long, 6> kTens = {1, 10, 100, 1000, 10000, 100000};

// A number of `decimals` decimals at most, as units of its last one: "0.75", "0", "251.3".
std::string Decimals(long long units, int decimals) {
    const long long ten = kTens[static_cast<std::size_t>(decimals)];
    std::string text = std::to_string(units / ten);
    if (decimals == 0) return text;
    std::string fraction = std::to_string(units % ten);
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += '.' + fraction;
    return text;
}

// L and C with the fewest decimals (the same number for both, five at most), and then the
// hue with the fewest (two at most), that parse back to the same 8-bit colour; no trailing
// zeros. printf is not used: under a user's locale it could write a decimal comma.
std::string OklchText(Rgb c) {
    Vector lms = Times(kXyzToLms, Times(kLinearSrgbToXyz, {Linear(c.r), Linear(c.g), Linear(c.b)}));
    for (double& v : lms) v = std::cbrt(v);
    const Vector lab = Times(kLmsToOklab, lms);
    // Black's L comes out as a tiny negative number or zero; never print "-0".
    const double lightness = std::max(lab[0], 0.0);
    const double chroma = std::hypot(lab[1], lab[2]);
    const bool achromatic = chroma <= kAchromatic;
    double hue = std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi;
    if (hue < 0) hue += 360.0;
    static const ChannelEdges edges;
    constexpr int kMostDecimals = 5;
    constexpr int kMostHueDecimals = 2;
    const auto text = [](long long l, long long ch, int decimals, const std::string& h) {
        return "oklch(" + Decimals(l, decimals) + ' ' + Decimals(ch, decimals) + ' ' + h + ')';
    };
    // The hue at each number of decimals, and its direction.
    std::array<long long, kMostHueDecimals + 1> hues{};
    std::array<double, kMostHueDecimals + 1> cosines{}, sines{};
    for (std::size_t k = 0; k < hues.size(); ++k) {
        hues[k] = std::llround(hue * static_cast<double>(kTens[k]));
        if (hues[k] == 360 * kTens[k]) hues[k] = 0;  // 359.996 rounds to 360: the same as 0
        const double radians =
            static_cast<double>(hues[k]) / static_cast<double>(kTens[k]) * std::numbers::pi / 180.0;
        cosines[k] = std::cos(radians);
        sines[k] = std::sin(radians);
    }
    for (int decimals = 0; decimals <= kMostDecimals; ++decimals) {
        const double ten = static_cast<double>(kTens[static_cast<std::size_t>(decimals)]);
        const long long l = std::llround(lightness * ten);
        const long long ch = achromatic ? 0 : std::llround(chroma * ten);
        const double lValue = static_cast<double>(l) / ten;
        const double cValue = static_cast<double>(ch) / ten;
        if (achromatic) {
            if (decimals < kMostDecimals && !ParsesBackTo(lValue, 0, 0, c, edges)) continue;
            return text(l, ch, decimals, "none");
        }
        for (std::size_t k = 0; k < hues.size(); ++k) {
            const bool last = decimals == kMostDecimals && k + 1 == hues.size();
            if (last || ParsesBackTo(lValue, cValue * cosines[k], cValue * sines[k], c, edges)) {
                return text(l, ch, decimals, Decimals(hues[k], static_cast<int>(k)));
            }
        }
    }
    return {};  // not reached: the last try is taken whatever it parses back to
}

// v / 255 with three decimals, rounded half up on the exact fraction: no channel lands on
// a half (v × 1000 / 255 never ends in .5), so this equals printf's rounding of the double.
std::string Fraction(int v) {
    const int thousandths = (v * 2000 + 255) / 510;
    return Format("%d.%03d", thousandths / 1000, thousandths % 1000);
}

}  // namespace

std::string_view FormName(ColourForm form) {
    switch (form) {
        case ColourForm::kHex:
            return "hex";
        case ColourForm::kHexLower:
            return "hex-lower";
        case ColourForm::kHexBare:
            return "hex-bare";
        case ColourForm::kRgb:
            return "rgb";
        case ColourForm::kRgbCommas:
            return "rgb-commas";
        case ColourForm::kHsl:
            return "hsl";
        case ColourForm::kOklch:
            return "oklch";
        case ColourForm::kFloat:
            return "float";
        case ColourForm::kDecimal:
            return "decimal";
    }
    return "hex";
}

std::optional<ColourForm> FormNamed(std::string_view name) {
    for (const ColourForm form : kColourForms) {
        if (FormName(form) == name) return form;
    }
    return std::nullopt;
}

std::string ColourText(const PanelResult& average, ColourForm form) {
    const Rgb c = Clamped(average);
    switch (form) {
        case ColourForm::kHex:
            return Format("#%02X%02X%02X", c.r, c.g, c.b);
        case ColourForm::kHexLower:
            return Format("#%02x%02x%02x", c.r, c.g, c.b);
        case ColourForm::kHexBare:
            return Format("%02X%02X%02X", c.r, c.g, c.b);
        case ColourForm::kRgb:
            return Format("rgb(%d %d %d)", c.r, c.g, c.b);
        case ColourForm::kRgbCommas:
            return Format("rgb(%d, %d, %d)", c.r, c.g, c.b);
        case ColourForm::kHsl:
            return HslText(c);
        case ColourForm::kOklch:
            return OklchText(c);
        case ColourForm::kFloat:
            return Fraction(c.r) + ' ' + Fraction(c.g) + ' ' + Fraction(c.b);
        case ColourForm::kDecimal:
            return Format("%d %d %d", c.r, c.g, c.b);
    }
    return {};
}

std::string AllColoursText(const PanelResults& results, ColourForm form) {
    std::string text;
    for (int i = 0; i < kPanelCount; ++i) {
        text +=
            std::to_string(i) + ' ' + ColourText(results[static_cast<std::size_t>(i)], form) + '\n';
    }
    return text;
}

}  // namespace kemro
