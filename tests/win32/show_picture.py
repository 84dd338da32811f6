#!/usr/bin/env python3
"""Shows the tests' picture on the X display, for tests of Windows programs under Wine.

Wine paints the X root window black whenever one of its GUI programs starts, so the
picture cannot be the root's background: it is an ordinary window the size of the screen
at 0,0, override-redirect (no window manager frames or moves it) and kept below every
other window, so Wine's windows show over it.

    show_picture.py [--ready FILE]   shows the picture until killed; FILE is written once
                                     it is on the screen

The picture is tests/support/test_picture.h's TestPicture(x, y), which the Windows tests
compare their copies with. Talks to libX11 through ctypes: no Python module beyond the
standard library is needed.
"""
import ctypes
import ctypes.util
import signal
import sys
import time


def test_picture(x, y):
    """0x00RRGGBB at screen pixel (x, y), as tests/support/test_picture.h has it."""
    r = (x * 7 + y * 3) & 0xFF
    g = (x * 5 + y * 11 + 40) & 0xFF
    b = (x ^ (y * 13)) & 0xFF
    return r << 16 | g << 8 | b


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong),
        ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong),
        ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9
Z_PIXMAP = 2
INPUT_OUTPUT = 1


def main():
    ready = None
    args = sys.argv[1:]
    if args[:1] == ["--ready"] and len(args) == 2:
        ready = args[1]
    elif args:
        print(__doc__, file=sys.stderr)
        return 2

    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XRootWindow.restype = ctypes.c_ulong
    x11.XRootWindow.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDefaultVisual.restype = ctypes.c_void_p
    x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDefaultGC.restype = ctypes.c_void_p
    x11.XDefaultGC.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCreateWindow.restype = ctypes.c_ulong
    x11.XCreateWindow.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
        ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
        ctypes.c_ulong, ctypes.POINTER(XSetWindowAttributes)]
    x11.XCreateImage.restype = ctypes.c_void_p
    x11.XCreateImage.argtypes = [
        ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
        ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x11.XCreatePixmap.restype = ctypes.c_ulong
    x11.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint]
    x11.XPutImage.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
        ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
    x11.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XLowerWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        print("show_picture.py: cannot open the X display", file=sys.stderr)
        return 1
    screen = x11.XDefaultScreen(display)
    root = x11.XRootWindow(display, screen)
    width = x11.XDisplayWidth(display, screen)
    height = x11.XDisplayHeight(display, screen)
    depth = x11.XDefaultDepth(display, screen)
    if depth not in (24, 32):
        print(f"show_picture.py: the screen's depth is {depth}; 24 or 32 is needed",
              file=sys.stderr)
        return 1

    # The picture as 32-bit pixels 0x00RRGGBB in the client's byte order (little-endian).
    words = (ctypes.c_uint32 * (width * height))()
    for y in range(height):
        row = y * width
        for x in range(width):
            words[row + x] = test_picture(x, y)
    visual = x11.XDefaultVisual(display, screen)
    image = x11.XCreateImage(display, visual, depth, Z_PIXMAP, 0, ctypes.cast(words, ctypes.c_void_p),
                             width, height, 32, width * 4)
    # The picture lives in a pixmap that is the window's background: the server repaints
    # it by itself wherever the window is uncovered.
    pixmap = x11.XCreatePixmap(display, root, width, height, depth)
    x11.XPutImage(display, pixmap, x11.XDefaultGC(display, screen), image, 0, 0, 0, 0, width,
                  height)

    attributes = XSetWindowAttributes()
    attributes.override_redirect = 1
    attributes.background_pixel = 0
    window = x11.XCreateWindow(display, root, 0, 0, width, height, 0, depth, INPUT_OUTPUT,
                               visual, CW_OVERRIDE_REDIRECT | CW_BACK_PIXEL,
                               ctypes.byref(attributes))
    x11.XSetWindowBackgroundPixmap(display, window, pixmap)
    x11.XMapWindow(display, window)
    x11.XLowerWindow(display, window)
    x11.XClearWindow(display, window)
    x11.XSync(display, 0)
    if ready:
        with open(ready, "w", encoding="ascii") as f:
            f.write(f"{width}x{height}\n")

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # Stays below every window that comes, until killed.
    while True:
        time.sleep(0.5)
        x11.XLowerWindow(display, window)
        x11.XSync(display, 0)


if __name__ == "__main__":
    sys.exit(main())
