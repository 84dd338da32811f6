#!/usr/bin/python3
"""Pixels for the black-box test (run.sh): the known screen picture, XWD dumps of the
X server's screen, and what kemro's window must show over that picture.

Standard library only. Every command but readouts prints one line saying what it found
and exits 0 when the window shows what it must, 1 when it does not, 2 on bad input.

  picture W H OUT.ppm          write the test picture for a W x H screen
  solid W H R G B OUT.ppm      write a picture of one colour
  same-as-picture DUMP PPM     the dump shows the picture everywhere
  locate DUMP PPM X Y W H CX CY PX0 PY0 PX1 PY1
                               find the capture image inside the window at X, Y (W x H)
                               by its part PX0 <= x < PX1, PY0 <= y < PY1, which shows
                               the copy around CX, CY with the start boxes' outlines;
                               prints the capture's screen position "IX IY"
  capture DUMP PPM IX IY CX CY [BOXES]
                               the capture image at IX, IY shows the picture around the
                               centre CX, CY with the nine outlines, pixel for pixel
  swatches DUMP PPM IX IY CX CY [BOXES]
                               the nine swatches show the nine boxes' averages
  preview DUMP PPM IX IY X1 X2 Y1 Y2
                               the box preview shows that box around the red centre dot
  readouts PPM CX CY PANEL [BOXES]
                               print the three readouts' texts for the panel's average
                               in the copy around CX, CY, one a line: red, green, blue

BOXES gives the boxes' extents: "x1,x2,y1,y2" for all nine panels (10,10,10,10 when
omitted), then any "PANEL:x1,x2,y1,y2" for single panels, separated by semicolons, e.g.
"10,10,10,10;8:0,20,0,20". Window positions are screen coordinates; the client area
below the menu bar is found from the capture image, which sits at client (152, 0).
"""

import struct
import sys

CAPTURE_W, CAPTURE_H = 320, 240
HALF_W, HALF_H = 160, 120
POINT_X = [20, 160, 300] * 3
POINT_Y = [20] * 3 + [120] * 3 + [220] * 3
IREAL_CLIENT = (152, 0)
SWATCH_CLIENT = [(16 + 24 * (i % 3), 24 * (i // 3)) for i in range(9)]
SWATCH_SIDE = 25
# Inside the raised bevel, clear of the centred caption (the panel's digit).
SWATCH_PROBES = [(4, 4), (20, 4), (4, 20)]
PREVIEW_CLIENT = (8 + 24, 144 + 40)
PREVIEW_SIDE = 42
INVALID = (255, 255, 255)  # what a read outside the capture adds to each channel

BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (255, 0, 0)


class Image:
    """Rows of (r, g, b) tuples, addressed image[y][x]."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def at(self, x, y):
        return self.rows[y][x]

    def crop(self, x, y, w, h):
        return [row[x:x + w] for row in self.rows[y:y + h]]


# ---- the test picture -------------------------------------------------------------

# Two patches whose content is known box by box: each box area holds a one-pixel checker
# of two colours, so an average is neither colour and the division's rounding shows.
# Patch "inside" lies below the window; patch "corner" fills the bottom-right corner,
# so a drag there is clamped and the copy runs along the screen's right and bottom edges.
CHECKERS = [
    ((200, 16, 48), (40, 96, 250)), ((255, 255, 0), (0, 0, 0)), ((17, 34, 51), (68, 85, 102)),
    ((0, 128, 0), (255, 255, 255)), ((129, 0, 255), (1, 254, 2)), ((90, 90, 90), (91, 91, 91)),
    ((240, 120, 60), (30, 15, 7)), ((0, 200, 200), (200, 0, 200)), ((255, 1, 128), (3, 250, 77)),
]


def patches(width, height):
    """Centres at which the patches are painted, by name."""
    return {"inside": (420, 600), "corner": (width - HALF_W, height - HALF_H)}


def background(x, y):
    # Unique per position on screens up to 4096 x 4096, so any pixel tells where it is.
    return (x & 255, y & 255, ((x >> 8) << 4) | (y >> 8))


def make_picture(width, height):
    rows = [[background(x, y) for x in range(width)] for y in range(height)]
    for cx, cy in patches(width, height).values():
        left, top = cx - HALF_W, cy - HALF_H
        for panel, (a, b) in enumerate(CHECKERS):
            # A cell 61 x 61 around the sample point: room for extents up to 30.
            px, py = left + POINT_X[panel], top + POINT_Y[panel]
            for y in range(max(py - 30, top), min(py + 31, top + CAPTURE_H)):
                row = rows[y]
                for x in range(max(px - 30, left), min(px + 31, left + CAPTURE_W)):
                    row[x] = a if (x + y) % 2 == 0 else b
    return Image(width, height, rows)


def write_ppm(image, path):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (image.width, image.height))
        f.write(bytes(c for row in image.rows for px in row for c in px))


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError(f"{path}: not a P6 picture with 8-bit channels")
    width, height, pixels = int(parts[1]), int(parts[2]), parts[4]
    rows = []
    for y in range(height):
        base = y * width * 3
        rows.append([tuple(pixels[base + 3 * x:base + 3 * x + 3]) for x in range(width)])
    return Image(width, height, rows)


# ---- XWD dumps --------------------------------------------------------------------

class XwdImage:
    """A ZPixmap dump of a TrueColor screen (xwd -root), decoded pixel by pixel on use."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        header = struct.unpack(">25I", self.data[:100])
        (header_size, _version, pixmap_format, depth, self.width, self.height, _xoffset,
         byte_order, _unit, _bit_order, _pad, bits_per_pixel, self.bytes_per_line,
         visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb, _cmap_entries,
         ncolors) = header[:20]
        if pixmap_format != 2 or bits_per_pixel not in (24, 32) or visual_class not in (4, 5):
            raise ValueError(f"{path}: need a 24- or 32-bit TrueColor ZPixmap dump, got "
                             f"format {pixmap_format}, depth {depth}, {bits_per_pixel} bpp")
        self.offset = header_size + 12 * ncolors
        self.step = bits_per_pixel // 8
        self.order = "little" if byte_order == 0 else "big"
        self.channels = []
        for mask in (red_mask, green_mask, blue_mask):
            shift = (mask & -mask).bit_length() - 1
            self.channels.append((shift, mask >> shift))

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) lies outside the {self.width} x {self.height} screen")
        start = self.offset + y * self.bytes_per_line + x * self.step
        v = int.from_bytes(self.data[start:start + self.step], self.order)
        return tuple(((v >> s) & m) * 255 // m for s, m in self.channels)

    def crop(self, x, y, w, h):
        return [[self.at(x + i, y + j) for i in range(w)] for j in range(h)]

    @property
    def rows(self):
        return self.crop(0, 0, self.width, self.height)


def read_xwd(path):
    return XwdImage(path)


# ---- what kemro must show -----------------------------------------------------------

def parse_boxes(boxes_arg):
    boxes = [(10, 10, 10, 10)] * 9
    if not boxes_arg:
        return boxes
    for part in boxes_arg.split(";"):
        if ":" in part:
            panel, extents = part.split(":")
            boxes[int(panel)] = tuple(int(v) for v in extents.split(","))
        else:
            boxes = [tuple(int(v) for v in part.split(","))] * 9
    return boxes


def clamp_centre(cx, cy, width, height):
    # Lower bounds first, then upper bounds, as the program clamps.
    cx, cy = max(cx, HALF_W), max(cy, HALF_H)
    return min(cx, width - HALF_W), min(cy, height - HALF_H)


def expected_capture(picture, cx, cy, boxes):
    """The copy around (cx, cy) with its outlines, and the nine averages."""
    rows = picture.crop(cx - HALF_W, cy - HALF_H, CAPTURE_W, CAPTURE_H)
    rows = [list(r) for r in rows]

    def read(x, y):
        if 0 <= x < CAPTURE_W and 0 <= y < CAPTURE_H:
            return rows[y][x]
        return INVALID

    def plot(x, y):
        if 0 <= x < CAPTURE_W and 0 <= y < CAPTURE_H:
            rows[y][x] = BLACK

    averages = []
    for panel, (x1, x2, y1, y2) in enumerate(boxes):
        px, py = POINT_X[panel], POINT_Y[panel]
        sums = [0, 0, 0]
        for dx in range(-x1, x2 + 1):
            for dy in range(-y1, y2 + 1):
                c = read(px + dx, py + dy)
                for k in range(3):
                    sums[k] += c[k]
        area = (x1 + x2 + 1) * (y1 + y2 + 1)
        averages.append(tuple(s // area for s in sums) if area > 0 else BLACK)
        # The closed path along the box's border; each segment stops short of its end.
        left, top, right, bottom = px - x1, py - y1, px + x2, py + y2
        for x in range(left, right):
            plot(x, top)
        for y in range(top, bottom):
            plot(right, y)
        for x in range(right, left, -1):
            plot(x, bottom)
        for y in range(bottom, top, -1):
            plot(left, y)
    return rows, averages


def hexc(c):
    return "#%02x%02x%02x" % c


def compare(actual_rows, expected_rows, what, origin):
    bad = []
    for y, (arow, erow) in enumerate(zip(actual_rows, expected_rows)):
        for x, (a, e) in enumerate(zip(arow, erow)):
            if a != e:
                bad.append((x, y, a, e))
    if not bad:
        print(f"{what}: all {len(expected_rows) * len(expected_rows[0])} pixels as expected")
        return True
    x, y, a, e = bad[0]
    print(f"{what}: {len(bad)} pixels differ; first at ({x}, {y}) of the area at "
          f"{origin[0]}, {origin[1]}: {hexc(a)} instead of {hexc(e)}")
    return False


def cmd_picture(width, height, out):
    write_ppm(make_picture(int(width), int(height)), out)
    print(f"picture {width} x {height} written to {out}")
    return True


def cmd_solid(width, height, r, g, b, out):
    width, height = int(width), int(height)
    colour = (int(r), int(g), int(b))
    write_ppm(Image(width, height, [[colour] * width for _ in range(height)]), out)
    print(f"picture {width} x {height} of {hexc(colour)} written to {out}")
    return True


def cmd_same_as_picture(dump, ppm):
    shot, picture = read_xwd(dump), read_ppm(ppm)
    if (shot.width, shot.height) != (picture.width, picture.height):
        print(f"screen is {shot.width} x {shot.height}, picture {picture.width} x "
              f"{picture.height}")
        return False
    return compare(shot.rows, picture.rows, "screen", (0, 0))


def cmd_locate(dump, ppm, wx, wy, ww, wh, cx, cy, px0, py0, px1, py1):
    shot, picture = read_xwd(dump), read_ppm(ppm)
    wx, wy, ww, wh, cx, cy, px0, py0, px1, py1 = (
        int(v) for v in (wx, wy, ww, wh, cx, cy, px0, py0, px1, py1))
    expected, _ = expected_capture(picture, cx, cy, parse_boxes(""))
    probes = [(x, y) for y in range(py0, py1) for x in range(px0, px1)]
    for iy in range(wy, min(wy + wh, shot.height - py1 + 1)):
        for ix in range(wx, min(wx + ww, shot.width - px1 + 1)):
            if all(shot.at(ix + x, iy + y) == expected[y][x] for x, y in probes):
                print(f"{ix} {iy}")
                return True
    print(f"no copy of the screen around {cx}, {cy} in the window at {wx}, {wy} "
          f"({ww} x {wh})")
    return False


def cmd_capture(dump, ppm, ix, iy, cx, cy, boxes_arg=""):
    shot, picture = read_xwd(dump), read_ppm(ppm)
    ix, iy, cx, cy = int(ix), int(iy), int(cx), int(cy)
    expected, _ = expected_capture(picture, cx, cy, parse_boxes(boxes_arg))
    actual = shot.crop(ix, iy, CAPTURE_W, CAPTURE_H)
    return compare(actual, expected, f"capture around {cx}, {cy}", (ix, iy))


def cmd_swatches(dump, ppm, ix, iy, cx, cy, boxes_arg=""):
    shot, picture = read_xwd(dump), read_ppm(ppm)
    ix, iy, cx, cy = int(ix), int(iy), int(cx), int(cy)
    _, averages = expected_capture(picture, cx, cy, parse_boxes(boxes_arg))
    left, top = ix - IREAL_CLIENT[0], iy - IREAL_CLIENT[1]
    wrong = []
    for panel, ((sx, sy), want) in enumerate(zip(SWATCH_CLIENT, averages)):
        for px, py in SWATCH_PROBES:
            got = shot.at(left + sx + px, top + sy + py)
            if got != want:
                wrong.append(f"{panel} shows {hexc(got)} at ({px}, {py}), not {hexc(want)}")
                break
    if wrong:
        print("swatches: " + "; ".join(wrong))
        return False
    print("swatches: " + " ".join(hexc(a) for a in averages))
    return True


def cmd_preview(dump, _ppm, ix, iy, x1, x2, y1, y2):
    shot = read_xwd(dump)
    ix, iy, x1, x2, y1, y2 = (int(v) for v in (ix, iy, x1, x2, y1, y2))
    left = ix - IREAL_CLIENT[0] + PREVIEW_CLIENT[0]
    top = iy - IREAL_CLIENT[1] + PREVIEW_CLIENT[1]
    l, t, r, b = 21 - x1, 21 - y1, 21 + x2, 21 + y2  # the border's pixels, inclusive
    expected = []
    for y in range(PREVIEW_SIDE):
        row = []
        for x in range(PREVIEW_SIDE):
            inside = l <= x <= r and t <= y <= b
            on_border = inside and (x in (l, r) or y in (t, b))
            row.append(RED if (x, y) == (21, 21) else BLACK if on_border else WHITE)
        expected.append(row)
    actual = shot.crop(left, top, PREVIEW_SIDE, PREVIEW_SIDE)
    return compare(actual, expected, f"preview of {x1},{x2},{y1},{y2}", (left, top))


READOUT_PREFIXES = ("赤", "緑", "青")


def readout_text(prefix, value):
    """A readout: its kanji, one space, the channel's value in two upper-case hex digits."""
    return f"{prefix} {value:02X}"


def cmd_readouts(ppm, cx, cy, panel, boxes_arg=""):
    picture = read_ppm(ppm)
    cx, cy, panel = int(cx), int(cy), int(panel)
    if not 0 <= panel < 9:
        raise ValueError(f"no panel {panel}")
    _, averages = expected_capture(picture, cx, cy, parse_boxes(boxes_arg))
    print("\n".join(readout_text(p, v) for p, v in zip(READOUT_PREFIXES, averages[panel])))
    return True


COMMANDS = {
    "picture": cmd_picture,
    "solid": cmd_solid,
    "same-as-picture": cmd_same_as_picture,
    "locate": cmd_locate,
    "capture": cmd_capture,
    "swatches": cmd_swatches,
    "preview": cmd_preview,
    "readouts": cmd_readouts,
}


def main(argv):
    if len(argv) < 2 or argv[1] not in COMMANDS:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return 0 if COMMANDS[argv[1]](*argv[2:]) else 1
    except (TypeError, ValueError, OSError, IndexError) as e:
        print(f"{argv[1]}: {e}")
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
