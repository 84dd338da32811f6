#!/usr/bin/python3
"""Shows a PPM picture in an ordinary X window over the whole screen, below every other
window, until it is killed: the known picture the black-box test under Wine copies.

  picture_window.py PPM

Wine paints the X root window black whenever a Wine program starts, so the picture cannot
be the root's background; an override-redirect window (which the window manager leaves
alone) at the bottom of the stack stays under the program's window and over the root.
Prints "shown WINDOW-ID" once the server has the picture on the screen. Standard library
only: libX11 through ctypes.
"""

import ctypes
import signal
import sys
import time


class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


CW_BACK_PIXMAP = 1 << 0
CW_OVERRIDE_REDIRECT = 1 << 9
Z_PIXMAP = 2


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P6" or parts[3] != b"255":
        raise ValueError(f"{path}: not a P6 picture with 8-bit channels")
    return int(parts[1]), int(parts[2]), parts[4]


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    width, height, rgb = read_ppm(argv[1])
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    display = x.XOpenDisplay(None)
    if not display:
        print("picture_window.py: cannot open the display", file=sys.stderr)
        return 1
    vp = ctypes.c_void_p
    ul = ctypes.c_ulong
    x.XDefaultScreen.argtypes = [vp]
    x.XRootWindow.argtypes = [vp, ctypes.c_int]
    x.XRootWindow.restype = ul
    x.XDefaultDepth.argtypes = [vp, ctypes.c_int]
    x.XDefaultVisual.argtypes = [vp, ctypes.c_int]
    x.XDefaultVisual.restype = vp
    x.XDefaultGC.argtypes = [vp, ctypes.c_int]
    x.XDefaultGC.restype = vp
    x.XCreatePixmap.argtypes = [vp, ul, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    x.XCreatePixmap.restype = ul
    x.XCreateImage.argtypes = [vp, vp, ctypes.c_uint, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x.XCreateImage.restype = vp
    x.XPutImage.argtypes = [vp, ul, vp, vp, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint]
    x.XCreateWindow.argtypes = [vp, ul, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_int, ctypes.c_uint, vp, ul,
                                ctypes.POINTER(XSetWindowAttributes)]
    x.XCreateWindow.restype = ul
    x.XLowerWindow.argtypes = [vp, ul]
    x.XMapWindow.argtypes = [vp, ul]
    x.XSync.argtypes = [vp, ctypes.c_int]

    screen = x.XDefaultScreen(display)
    root = x.XRootWindow(display, screen)
    depth = x.XDefaultDepth(display, screen)
    if depth != 24:
        print(f"picture_window.py: needs a 24-bit screen, not {depth}", file=sys.stderr)
        return 1
    # B, G, R, X: a 32-bit little-endian TrueColor image's bytes.
    bgrx = bytearray(width * height * 4)
    bgrx[0::4] = rgb[2::3]
    bgrx[1::4] = rgb[1::3]
    bgrx[2::4] = rgb[0::3]
    pixels = ctypes.create_string_buffer(bytes(bgrx), len(bgrx))
    image = x.XCreateImage(display, x.XDefaultVisual(display, screen), depth, Z_PIXMAP, 0,
                           pixels, width, height, 32, width * 4)
    pixmap = x.XCreatePixmap(display, root, width, height, depth)
    x.XPutImage(display, pixmap, x.XDefaultGC(display, screen), image, 0, 0, 0, 0, width, height)
    # The pixmap as the window's background: the server repaints it whenever it is
    # uncovered, with no event loop of ours.
    attributes = XSetWindowAttributes()
    attributes.background_pixmap = pixmap
    attributes.override_redirect = 1
    window = x.XCreateWindow(display, root, 0, 0, width, height, 0, depth, 1, None,
                             CW_BACK_PIXMAP | CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
    x.XLowerWindow(display, window)
    x.XMapWindow(display, window)
    x.XLowerWindow(display, window)
    x.XSync(display, 0)
    print(f"shown {window:#x}", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
