#!/usr/bin/env python3
"""Reference values for colour_text_test.cpp, worked out apart from the program.

    python3 tests/core/oklch_reference.py 58,127,196 9,8,7 ...

prints for each R,G,B (0..255) the oklch and hsl texts the program should give: oklch from
sRGB through linear light, XYZ (D65) and LMS with CSS Color 4's matrices, L and C with the
fewest decimals (the same number for both, five at most) and then the hue with the fewest
(two at most) that CSS Color 4's way back (its inverse matrices, sRGB's transfer function,
each channel rounded to 8 bits) takes to the same colour, without trailing zeros; hsl with
exact fractions, whole numbers rounded half up.
"""
import math
import sys
from fractions import Fraction as F

RGB_TO_XYZ = [[F(506752, 1228815), F(87881, 245763), F(12673, 70218)],
              [F(87098, 409605), F(175762, 245763), F(12673, 175545)],
              [F(7918, 409605), F(87881, 737289), F(1001167, 1053270)]]
XYZ_TO_LMS = [[0.8190224379967030, 0.3619062600528904, -0.1288737815209879],
              [0.0329836539323885, 0.9292868615863434, 0.0361446663506424],
              [0.0481771893596242, 0.2642395317527308, 0.6335478284694309]]
LMS_TO_OKLAB = [[0.2104542683093140, 0.7936177747023054, -0.0040720430116193],
                [1.9779985324311684, -2.4285922420485799, 0.4505937096174110],
                [0.0259040424655478, 0.7827717124575296, -0.8086757549230774]]
OKLAB_TO_LMS = [[1.0, 0.3963377773761749, 0.2158037573099136],
                [1.0, -0.1055613458156586, -0.0638541728258133],
                [1.0, -0.0894841775298119, -1.2914855480194092]]
LMS_TO_XYZ = [[1.2268798758459243, -0.5578149944602171, 0.2813910456659647],
              [-0.0405757452148008, 1.1122868032803170, -0.0717110580655164],
              [-0.0763729366746601, -0.4214933324022432, 1.5869240198367816]]
XYZ_TO_RGB = [[F(12831, 3959), F(-329, 214), F(-1974, 3959)],
              [F(-851781, 878810), F(1648619, 878810), F(36519, 878810)],
              [F(705, 12673), F(-2585, 12673), F(705, 667)]]


def times(m, v):
    return [sum(float(m[i][j]) * v[j] for j in range(3)) for i in range(3)]


def linear(v):
    c = v / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def back(lightness, chroma, hue):
    """The 8-bit colour oklch(lightness chroma hue) is, as CSS Color 4 reads it."""
    h = math.radians(hue)
    lms = [c ** 3 for c in times(OKLAB_TO_LMS, [lightness, chroma * math.cos(h),
                                                chroma * math.sin(h)])]
    rgb = times(XYZ_TO_RGB, times(LMS_TO_XYZ, lms))
    def encoded(v):
        e = 12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
        return round(e * 255)  # not clipped: outside 0..255 is outside sRGB
    return [encoded(v) for v in rgb]


def text(value, decimals):
    """value with decimals decimals, rounded half away from zero, no trailing zeros"""
    units = math.floor(value * 10 ** decimals + 0.5)
    whole, fraction = divmod(units, 10 ** decimals)
    digits = f"{fraction:0{decimals}d}".rstrip("0") if decimals else ""
    return f"{whole}.{digits}" if digits else f"{whole}"


def oklch(r, g, b):
    lms = times(XYZ_TO_LMS, times(RGB_TO_XYZ, [linear(r), linear(g), linear(b)]))
    lightness, a, b_ = times(LMS_TO_OKLAB, [math.copysign(abs(c) ** (1 / 3), c) for c in lms])
    lightness = max(lightness, 0)
    chroma = math.hypot(a, b_)
    hue = math.degrees(math.atan2(b_, a)) % 360
    for decimals in range(6):
        l, c = text(lightness, decimals), text(chroma, decimals)
        if chroma <= 0.000004:
            if back(float(l), 0, 0) == [r, g, b] or decimals == 5:
                return f"oklch({l} 0 none)"
            continue
        for hue_decimals in range(3):
            h = text(hue, hue_decimals)
            if float(h) >= 360:
                h = "0"
            if back(float(l), float(c), float(h)) == [r, g, b] or (decimals, hue_decimals) == (5, 2):
                return f"oklch({l} {c} {h})"


def hsl(r, g, b):
    def whole(x):
        return math.floor(x + F(1, 2))
    hi, lo = max(r, g, b), min(r, g, b)
    d, total = hi - lo, hi + lo
    light = whole(F(100 * total, 510))
    if d == 0:
        return f"hsl(0 0% {light}%)"
    sat = whole(F(100 * d, total if total <= 255 else 510 - total))
    if hi == r:
        hue = F(60 * (g - b), d) % 360
    elif hi == g:
        hue = F(60 * (b - r), d) + 120
    else:
        hue = F(60 * (r - g), d) + 240
    return f"hsl({whole(hue) % 360} {sat}% {light}%)"


for arg in sys.argv[1:]:
    rgb = [int(x) for x in arg.split(",")]
    print(arg, oklch(*rgb), hsl(*rgb))
