#!/usr/bin/env python3
"""Reference values for colour_text_test.cpp, worked out apart from the program.

    python3 tests/core/oklch_reference.py 58,127,196 9,8,7 ...

prints for each R,G,B (0..255) the oklch and hsl texts the program should give: oklch from
sRGB through linear light, XYZ (D65) and LMS with CSS Color 4's matrices, to four, four and
two decimals; hsl with exact fractions, whole numbers rounded half up.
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


def times(m, v):
    return [sum(float(m[i][j]) * v[j] for j in range(3)) for i in range(3)]


def linear(v):
    c = v / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def oklch(r, g, b):
    lms = times(XYZ_TO_LMS, times(RGB_TO_XYZ, [linear(r), linear(g), linear(b)]))
    lightness, a, b_ = times(LMS_TO_OKLAB, [math.copysign(abs(c) ** (1 / 3), c) for c in lms])
    chroma = math.hypot(a, b_)
    if chroma <= 0.000004:
        return f"oklch({max(lightness, 0):.4f} 0.0000 none)"
    hue = math.degrees(math.atan2(b_, a)) % 360
    return f"oklch({lightness:.4f} {chroma:.4f} {hue:.2f})"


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
