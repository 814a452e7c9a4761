"""Train sprite sheets: 100 x 20, five frames of one vehicle seen from above,
its front at the left, turned on by 11.25 degrees a frame toward up-left.
Index 2 is the main colour and index 250 the highlight; the program
recolours both per colour code. The ground (magenta) fills every frame's
corners and the sheet's bottom-left pixel."""

import math

from .raster import (Canvas, BLACK, DGREEN, GREY, GREEN, MAGENTA, union, minus,
                     rect, disc, seg, polygon, rotated)

GROUND = MAGENTA
MAIN = DGREEN      # ink 2
HIGH = GREEN       # ink 250

SHEET_W, SHEET_H = 100, 20
# (left, top, right, bottom) with top and bottom counted from the bottom row,
# right and bottom exclusive
FRAMES = [(0, 5, 18, 15), (20, 4, 37, 16), (41, 3, 58, 17),
          (62, 2, 79, 17), (82, 2, 98, 18)]

HALF_L, HALF_W = 8.0, 3.5


def frame_box(k):
    """The frame as (x0, y0, x1, y1) in screen rows (top row 0), exclusive."""
    left, top, right, bottom = FRAMES[k]
    return left, SHEET_H - bottom, right, SHEET_H - top


def rounded(x0, y0, x1, y1, r):
    core = union(rect(x0 + r, y0, x1 - r, y1), rect(x0, y0 + r, x1, y1 - r))
    return union(core, disc(x0 + r, y0 + r, r), disc(x1 - r, y0 + r, r),
                 disc(x0 + r, y1 - r, r), disc(x1 - r, y1 - r, r))


def body(r=1.5):
    return rounded(-HALF_L, -HALF_W, HALF_L, HALF_W, r)


def inner(r=1.0, inset=1.0):
    return rounded(-HALF_L + inset, -HALF_W + inset, HALF_L - inset,
                   HALF_W - inset, r)


def hflip(shape):
    return lambda x, y: shape(-x, y)


def steam():
    boiler = rect(-7.0, -2.3, 2.0, 2.3)
    return [
        (body(), BLACK),
        (rect(-7.0, -2.6, 2.0, 2.6), GREY),
        (boiler, MAIN),
        (rect(-6.0, -0.8, 1.5, 0.8), HIGH),
        (union(rect(-3.8, -2.3, -2.9, 2.3), rect(-0.1, -2.3, 0.8, 2.3)), HIGH),
        (rounded(2.0, -2.6, 7.0, 2.6, 0.8), MAIN),
        (rect(3.0, -1.6, 6.2, 1.6), HIGH),
        (rect(-8.0, -2.4, -6.6, 2.4), BLACK),
        (disc(-5.0, 0.0, 1.35), BLACK),
        (disc(-5.0, 0.0, 0.6), GREY),
        (disc(-1.4, 0.0, 1.2), BLACK),
        (disc(-1.4, 0.0, 0.6), HIGH),
        (rect(6.4, -2.6, 7.2, 2.6), BLACK),
        (rect(3.6, -0.7, 5.8, 0.7), GREY),
    ]


def diesel():
    return [
        (body(), BLACK),
        (inner(), MAIN),
        (union(rect(-5.0, -2.6, 7.0, -1.7), rect(-5.0, 1.7, 7.0, 2.6)), HIGH),
        (rect(-6.4, -2.0, -5.4, 2.0), BLACK),
        (disc(0.5, 0.0, 1.3), GREY),
        (disc(4.2, 0.0, 1.3), GREY),
    ]


def electric():
    def panto(x):
        return union(seg(x - 1.8, 0, x, -1.8, 0.9), seg(x, -1.8, x + 1.8, 0, 0.9),
                     seg(x + 1.8, 0, x, 1.8, 0.9), seg(x, 1.8, x - 1.8, 0, 0.9))
    return [
        (body(), BLACK),
        (inner(), MAIN),
        (rect(-4.8, -1.3, 4.8, 1.3), HIGH),
        (rect(-6.6, -2.0, -5.6, 2.0), BLACK),
        (rect(5.6, -2.0, 6.6, 2.0), BLACK),
        (panto(-2.6), BLACK),
        (panto(2.6), BLACK),
    ]


def railcar():
    shape = union(rounded(-HALF_L, -HALF_W, HALF_L, HALF_W, 1.5),
                  disc(-HALF_L + 3.5, 0, 3.5))
    return [
        (minus(shape, rect(-9, -5, -HALF_L + 3.5, 5)), BLACK),
        (rounded(-HALF_L, -HALF_W, HALF_L, HALF_W, 3.4), BLACK),
        (rounded(-HALF_L + 1, -HALF_W + 1, HALF_L - 1, HALF_W - 1, 2.4), MAIN),
        (rect(-4.5, -0.9, 6.6, 0.9), HIGH),
        (rect(-6.0, -1.8, -5.0, 1.8), BLACK),
        (union(disc(-2.0, 0, 0.6), disc(1.5, 0, 0.6), disc(5.0, 0, 0.6)), GREY),
    ]


def coach():
    return [
        (body(), BLACK),
        (inner(), MAIN),
        (rect(-6.5, -1.0, 6.5, 1.0), HIGH),
        (union(*[disc(x, 0, 0.55) for x in (-4.5, -1.5, 1.5, 4.5)]), GREY),
        (union(rect(-8.0, -1.5, -7.0, 1.5), rect(7.0, -1.5, 8.0, 1.5)), GREY),
    ]


def truck():
    return [
        (body(1.0), BLACK),
        (rounded(-7.0, -2.5, 7.0, 2.5, 0.5), MAIN),
        (rect(-6.0, -1.5, 6.0, 1.5), HIGH),
        (lambda x, y: rect(-6.0, -1.5, 6.0, 1.5)(x, y) and
         (math.floor(x) + math.floor(y)) % 3 == 0, BLACK),
        (rect(-0.5, -2.5, 0.5, 2.5), MAIN),
    ]


def tank():
    barrel = rounded(-6.8, -3.1, 6.8, 3.1, 2.4)
    return [
        (union(rect(-HALF_L, -2.4, HALF_L, 2.4)), GREY),
        (union(rect(-HALF_L, -2.4, -7.2, 2.4), rect(7.2, -2.4, HALF_L, 2.4)), BLACK),
        (barrel, BLACK),
        (rounded(-5.9, -2.3, 5.9, 2.3, 1.8), MAIN),
        (rect(-5.0, -0.9, 5.0, 0.9), HIGH),
        (disc(0.0, 0.0, 1.6), BLACK),
        (disc(0.0, 0.0, 0.8), HIGH),
    ]


def power_car(nose_right=False):
    nose = polygon([(-HALF_L, -0.9), (-3.5, -HALF_W), (HALF_L, -HALF_W),
                    (HALF_L, HALF_W), (-3.5, HALF_W), (-HALF_L, 0.9)])
    nose_in = polygon([(-HALF_L + 1.3, -0.4), (-3.8, -HALF_W + 1), (HALF_L - 1, -HALF_W + 1),
                       (HALF_L - 1, HALF_W - 1), (-3.8, HALF_W - 1), (-HALF_L + 1.3, 0.4)])
    parts = [
        (nose, BLACK),
        (nose_in, MAIN),
        (rect(-3.5, -0.8, 6.8, 0.8), HIGH),
        (polygon([(-5.8, -1.4), (-4.6, -2.3), (-4.6, 2.3), (-5.8, 1.4)]), BLACK),
        (union(seg(3.0, -1.6, 5.0, 0, 0.9), seg(5.0, 0, 3.0, 1.6, 0.9)), BLACK),
    ]
    if nose_right:
        parts = [(hflip(s), col) for (s, col) in parts]
    return parts


def trailer():
    return [
        (body(1.0), BLACK),
        (inner(0.6), MAIN),
        (rect(-7.0, -0.8, 7.0, 0.8), HIGH),
        (union(rect(-8.0, -1.3, -7.0, 1.3), rect(7.0, -1.3, 8.0, 1.3)), GREY),
    ]


# (sheet resource, type, drawing)
SHEETS = [
    ("LSTEAMBMP", 1, steam), ("LDIESBMP", 2, diesel), ("LELECTBMP", 3, electric),
    ("LRCARBMP", 4, railcar), ("WCARBMP", 5, coach), ("WTRUCKBMP", 6, truck),
    ("WTANKBMP", 7, tank), ("LTGVBMP", 8, power_car), ("WTGVBMP", 9, trailer),
    ("WLTGVBMP", 10, lambda: power_car(True)),
]


def draw_sheet(parts):
    c = Canvas(SHEET_W, SHEET_H, GROUND)
    for k in range(5):
        x0, y0, x1, y1 = frame_box(k)
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        for (shape, col) in parts:
            moved_shape = rotated(lambda x, y, s=shape: s(x - cx, y - cy), 11.25 * k, cx, cy)

            def inside(x, y, f=moved_shape):
                return x0 <= x - 0.5 < x1 and y0 <= y - 0.5 < y1 and f(x, y)
            c.paint(inside, col)
    return c


def sheets():
    return {name: draw_sheet(fn()) for (name, _, fn) in SHEETS}


def halo():
    """HALO_BMP: a ring in index 250 around the selected train's locomotive."""
    from .raster import ring
    c = Canvas(16, 16, GROUND)
    c.paint(ring(8, 8, 5.6, 7.6), HIGH)
    return c


# ---- the program's cutting of a sheet, for previews and checks -------------

RECOLOUR_MAIN = [0, 4, 1, 2, 6, 1, 3, 252, 248]
RECOLOUR_HIGH = [0, 252, 1, 6, 5, 3, 251, 254, 255]
RECOLOUR_HIGH_VARIANT = [0, 252, 249, 250, 5, 3, 251, 254, 255]
# type: [(colour code, highlight variant)]
SHEET_COLOURS = {
    1: [(0, 0), (1, 0), (2, 0), (3, 0)],
    2: [(4, 0), (7, 0), (6, 0), (3, 0)],
    3: [(6, 0), (1, 0), (2, 0), (3, 0)],
    4: [(4, 0), (1, 0), (2, 1), (3, 0)],
    5: [(8, 0), (1, 0), (2, 1), (3, 0)],
    6: [(5, 0), (3, 1), (8, 0), (6, 0)],
    7: [(6, 0), (3, 1), (2, 1), (8, 0)],
    8: [(1, 0), (2, 1), (6, 1), (8, 0)],
    9: [(1, 0), (2, 1), (6, 1), (8, 0)],
    10: [(1, 0), (2, 1), (6, 1), (8, 0)],
}


def cut_frame(sheet, k, colour=None, variant=0):
    x0, y0, x1, y1 = frame_box(k)
    f = Canvas(x1 - x0, y1 - y0)
    for y in range(y0, y1):
        for x in range(x0, x1):
            v = sheet.px[y][x]
            if colour is not None:
                if v == MAIN:
                    v = RECOLOUR_MAIN[colour]
                elif v == HIGH:
                    v = (RECOLOUR_HIGH_VARIANT if variant else RECOLOUR_HIGH)[colour]
            f.px[y - y0][x - x0] = v
    return f


def orientations(frames):
    """The 32 images the program builds from frames F0..F4."""
    from .raster import rotate as T, mirror as M, flip as V
    F = frames
    out = [None] * 32
    for k in range(5):
        out[k] = F[k]
        out[8 + k] = T(F[k])
    for k in (1, 2, 3):
        out[8 - k] = M(T(F[k]))
        out[16 - k] = M(F[k])
        out[16 + k] = V(M(F[k]))
        out[24 + k] = V(M(T(F[k])))
        out[24 - k] = V(T(F[k]))
        out[32 - k] = V(F[k])
    out[16] = M(F[0])
    out[20] = V(T(F[4]))
    out[24] = V(T(F[0]))
    out[28] = V(F[4])
    return out
