"""Faces of the floating controls (power switch, throttles, accessory
panels), the pattern brushes, the background textures and the start
picture, drawn in true colour."""

import math
import random

from .raster import Canvas, disc, ring, rect, union, polygon, seg

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
PANEL = (212, 208, 200)
LIGHT = (244, 242, 236)
SHADOW = (128, 128, 128)
DARK = (64, 64, 64)
BAND = (52, 72, 108)
BAND_LINE = (86, 108, 148)


class Picture(Canvas):
    """An RGB canvas; shapes are evaluated at pixel centres (x + 0.5)."""

    def __init__(self, w, h, fill=PANEL):
        super().__init__(w, h, fill)

    def fill(self, shape, col):
        self.paint(shape, col)

    def box(self, x0, y0, x1, y1, col):
        """Fills pixels x0..x1-1, y0..y1-1."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = col

    def bevel(self, x0, y0, x1, y1, depth=1, raised=True):
        hi, lo = (WHITE, SHADOW) if raised else (SHADOW, WHITE)
        for k in range(depth):
            self.box(x0 + k, y0 + k, x1 - k, y0 + k + 1, hi)
            self.box(x0 + k, y0 + k, x0 + k + 1, y1 - k, hi)
            self.box(x0 + k, y1 - k - 1, x1 - k, y1 - k, lo)
            self.box(x1 - k - 1, y0 + k, x1 - k, y1 - k, lo)

    def rows(self):
        return self.px


# ---- a small 5 x 7 font for the few words on the faces and the start picture --

FONT = {
    "A": ".###.#...##...#######...##...##...#",
    "B": "####.#...#####.#...##...##...#####.",
    "C": ".#####....#....#....#....#.....####",
    "D": "####.#...##...##...##...##...#####.",
    "E": "######....####.#....#....#....#####",
    "F": "######....####.#....#....#....#....",
    "I": ".###...#....#....#....#....#...###.",
    "K": "#...##..#.#.#..##...#.#..#..#.#...#",
    "L": "#....#....#....#....#....#....#####",
    "M": "#...###.###.#.##...##...##...##...#",
    "N": "#...###..##.#.##..###...##...##...#",
    "O": ".###.#...##...##...##...##...#.###.",
    "R": "####.#...##...#####.#.#..#..#.#...#",
    "T": "#####..#....#....#....#....#....#..",
    "V": "#...##...##...##...##...#.#.#...#..",
    "W": "#...##...##...##.#.##.#.###.###...#",
    "Y": "#...##...#.#.#...#....#....#....#..",
    "0": ".###.#...##..###.#.###..##...#.###.",
    "2": ".###.#...#....#...#...#...#....#####",
    "5": "######....####.....#....#....#####.",
    ".": "...............................##..",
    " ": "." * 35,
}


def text(pic, s, x, y, col, scale=1, spacing=1):
    for ch in s:
        g = FONT[ch][:35]
        for k, bit in enumerate(g):
            if bit == "#":
                gx, gy = k % 5, k // 5
                pic.box(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                        y + (gy + 1) * scale, col)
        x += (5 + spacing) * scale
    return x


def text_width(s, scale=1, spacing=1):
    return len(s) * (5 + spacing) * scale - spacing * scale


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def title_band(pic, h=20, light=True):
    """The drag band along the top of a floating control."""
    if light:
        pic.box(0, 0, pic.w, h, LIGHT)
        pic.box(0, h - 1, pic.w, h, SHADOW)
        pic.box(0, 0, pic.w, 1, WHITE)
    else:
        pic.box(0, 0, pic.w, h, BAND)
        for y in range(4, h - 3, 3):
            pic.box(3, y, pic.w - 3, y + 1, BAND_LINE)
        pic.box(0, h - 1, pic.w, h, DARK)


def shaded_disc(pic, cx, cy, r, base, light_dir=(-0.6, -0.8), raised=True):
    """A disc lit from the upper left (or sunk, lit from the lower right)."""
    lx, ly = light_dir if raised else (-light_dir[0], -light_dir[1])

    def col(x, y):
        dx, dy = (x - cx) / r, (y - cy) / r
        t = max(-1.0, min(1.0, dx * lx + dy * ly))
        k = 0.5 + 0.35 * t
        # quantise to a few shades: crisp, and few colours
        k = round(k * 12) / 12
        return mix(BLACK, mix(base, WHITE, 0.35), k * 1.2 if k < 0.84 else 1.0)
    pic.paint(disc(cx, cy, r), col)


def sunk(pic, x0, y0, x1, y1, col):
    """A recessed well: filled, with its bevel lit from the lower right."""
    pic.box(x0, y0, x1, y1, col)
    pic.bevel(x0, y0, x1, y1, 1, raised=False)


def lamps_and_speed(pic, lamps, window):
    """The two lamp bezels and the white speed window of a throttle."""
    for (cx, cy) in lamps:
        lamp_bezel(pic, cx, cy, 4.2)
    sunk(pic, *window, WHITE)


def lamp_bezel(pic, cx, cy, r):
    pic.paint(ring(cx, cy, r, r + 1.3), SHADOW)
    pic.paint(ring(cx, cy, r + 1.3, r + 2.0), WHITE)
    pic.paint(disc(cx, cy, r), DARK)


# ---- track power switch (40 x 70) -----------------------------------------------

def power_switch(on):
    p = Picture(40, 70)
    title_band(p, 20, light=False)
    p.bevel(0, 20, 40, 70)
    # the power symbols: I at the top, O at the bottom
    p.box(4, 25, 6, 34, BLACK)
    p.paint(ring(5.0, 49.5, 2.2, 3.4), BLACK)
    # slot
    sunk(p, 15, 24, 25, 60, DARK)
    p.box(18, 27, 22, 57, BLACK)
    # lever
    y0 = 24 if on else 44
    knob = (40, 176, 64) if on else (208, 40, 40)
    p.box(11, y0 + 2, 29, y0 + 14, knob)
    p.bevel(11, y0 + 2, 29, y0 + 14, 2, raised=True)
    for yy in range(y0 + 5, y0 + 12, 3):
        p.box(14, yy, 26, yy + 1, mix(knob, BLACK, 0.35))
    # lamp beside the slot
    lamp_bezel(p, 33.5, 29.5 if on else 49.5, 2.5)
    p.paint(disc(33.5, 29.5 if on else 49.5, 2.0), (0, 255, 0) if on else (255, 0, 0))
    # cold-start spot, drawn over by the program when in use
    sunk(p, 9, 61, 31, 69, PANEL)
    return p


# ---- knob throttle (79 x 89) -------------------------------------------------------

KNOB_C = (39.5, 53.0)
SCALE_FROM, SCALE_SWEEP = 144.0, 252.0


def scale_colour(t):
    if t < 0.5:
        return mix((0, 160, 0), (230, 200, 0), t * 2)
    return mix((230, 200, 0), (210, 0, 0), (t - 0.5) * 2)


def throttle_frame(p):
    title_band(p, 20, light=True)
    p.bevel(0, 0, p.w, p.h, 1)
    p.box(1, 19, p.w - 1, 20, SHADOW)


def knob_face(pressed):
    p = Picture(79, 89)
    throttle_frame(p)
    cx, cy = KNOB_C
    # scale: a coloured arc with ticks outside the knob
    for k in range(0, 253):
        a = math.radians(SCALE_FROM + k)
        t = k / 252
        for r in (31.0, 31.8, 32.6):
            x, y = cx + r * math.cos(a), cy + r * math.sin(a)
            p.set(int(x), int(y), scale_colour(t))
    for k in range(15):
        a = math.radians(SCALE_FROM + SCALE_SWEEP * k / 14)
        r0, r1 = (29.5, 35.0) if k % 7 == 0 else (29.5, 33.6)
        p.paint(seg(cx + r0 * math.cos(a), cy + r0 * math.sin(a),
                    cx + r1 * math.cos(a), cy + r1 * math.sin(a), 1.2), DARK)
    # knob
    p.paint(disc(cx + 0.6, cy + 0.8, 28.6), SHADOW)
    shaded_disc(p, cx, cy, 28.0, (96, 100, 110))
    p.paint(ring(cx, cy, 26.5, 28.0), (72, 74, 80))
    # centre button
    bx, by = (cx - 1, cy - 1) if pressed else (cx, cy)
    p.paint(disc(bx, by, 13.0), BLACK)
    shaded_disc(p, bx, by, 12.0, (200, 40, 40) if not pressed else (150, 24, 24),
                raised=not pressed)
    lamps_and_speed(p, ((13.0, 30.0), (66.0, 30.0)), (24, 73, 56, 89))
    return p


# ---- slider throttle (79 x 89) --------------------------------------------------------

def slider_face():
    p = Picture(79, 89)
    throttle_frame(p)
    # the slider's groove and scale (the button runs from y 20 to 88)
    sunk(p, 18, 24, 24, 87, DARK)
    for k in range(12):
        y = 26 + round(k * 55 / 11)
        t = 1 - k / 11
        p.box(31, y, 36 if k % 5 == 0 else 34, y + 1, DARK)
        p.box(6, y, 9, y + 1, scale_colour(t))
    # the direction lever's slot with its forward and reverse marks
    sunk(p, 55, 22, 63, 50, DARK)
    p.paint(polygon([(70.5, 22.5), (74.5, 28.5), (66.5, 28.5)]), (0, 128, 0))
    p.paint(polygon([(70.5, 49.5), (74.5, 43.5), (66.5, 43.5)]), (160, 0, 0))
    lamps_and_speed(p, ((48.0, 61.0), (70.0, 61.0)), (42, 74, 74, 89))
    return p


def slider_button():
    """SLIDE_BUT (16 x 13), drawn with its corners transparent."""
    from .raster import BLACK as K, SILVER, WHITE as W, GREY, MAGENTA
    c = Canvas(16, 13, MAGENTA)

    def rounded(x0, y0, x1, y1, r):
        return union(rect(x0 + r, y0, x1 - r, y1), rect(x0, y0 + r, x1, y1 - r),
                     disc(x0 + r, y0 + r, r), disc(x1 - r, y0 + r, r),
                     disc(x0 + r, y1 - r, r), disc(x1 - r, y1 - r, r))
    c.paint(rounded(0.5, 0.5, 15.5, 12.5, 2.5), K)
    c.paint(rounded(1.5, 1.5, 14.5, 11.5, 1.5), SILVER)
    c.paint(rect(2, 1.5, 14, 2.5), W)
    c.paint(rect(2, 10.5, 14, 11.5), GREY)
    c.paint(rect(2, 5.8, 14, 7.2), K)
    return c


# ---- accessory control panel (106 x 57) ------------------------------------------------

def control_panel():
    p = Picture(106, 57)
    p.bevel(0, 0, 106, 57, 2)
    # the drag band between the two rows of buttons
    p.box(2, 19, 104, 38, (190, 186, 178))
    for y in range(21, 37, 3):
        p.box(3, y, 9, y + 1, SHADOW)
        p.box(97, y, 103, y + 1, SHADOW)
    sunk(p, 10, 23, 96, 35, WHITE)
    for i in range(4):
        x = 18 + 23 * i
        for y, rim in ((11, (150, 60, 60)), (45, (60, 130, 60))):
            p.paint(disc(x + 0.5, y + 0.5, 8.2), rim)
            p.paint(ring(x + 0.5, y + 0.5, 7.0, 8.2), SHADOW)
            p.paint(disc(x + 0.5, y + 0.5, 6.2), DARK)
        if i:
            p.box(x - 12, 3, x - 11, 18, SHADOW)
            p.box(x - 11, 3, x - 10, 18, WHITE)
            p.box(x - 12, 39, x - 11, 54, SHADOW)
            p.box(x - 11, 39, x - 10, 54, WHITE)
    return p


# ---- 8 x 8 pattern brushes ---------------------------------------------------------------

def pattern(c0, c1, kind):
    p = Picture(8, 8, c0)
    for y in range(8):
        for x in range(8):
            on = ((x + y) % 4 < 2) if kind == "stripes" else ((x + y) % 2 == 0)
            if on:
                p.px[y][x] = c1
    return p


# ---- background textures ---------------------------------------------------------------

def noise_tile(w, h, colours, seed, weights=None):
    rnd = random.Random(seed)
    p = Picture(w, h, colours[0])
    for y in range(h):
        for x in range(w):
            p.px[y][x] = rnd.choices(colours, weights)[0]
    return p


def grass():
    cols = [(150, 196, 120), (140, 188, 110), (160, 204, 128), (130, 180, 104),
            (170, 210, 140)]
    p = noise_tile(64, 64, cols, 843, [5, 4, 4, 2, 1])
    rnd = random.Random(1843)
    for _ in range(60):
        x, y = rnd.randrange(64), rnd.randrange(64)
        p.px[y][x] = (118, 168, 92)
        p.px[(y + 1) % 64][x] = (118, 168, 92)
    return p


def dark_green():
    return noise_tile(16, 16, [(40, 92, 48), (44, 98, 52), (36, 86, 44)], 844,
                      [6, 2, 2])


def soft_pattern():
    """TABRBMPPS: a light woven pattern."""
    p = Picture(40, 40, (236, 232, 220))
    for y in range(40):
        for x in range(40):
            if (x % 20 < 10) == (y % 20 < 10):
                if (x + y) % 4 == 0:
                    p.px[y][x] = (222, 216, 200)
            else:
                if (x - y) % 4 == 0:
                    p.px[y][x] = (222, 216, 200)
    return p


def flat(col, size=16):
    return Picture(size, size, col)


def bitmap_pattern():
    """BPATTERN (126 x 126): pale paving stones."""
    p = Picture(126, 126, (232, 230, 224))
    rnd = random.Random(848)
    for y in range(126):
        for x in range(126):
            v = rnd.randrange(5)
            p.px[y][x] = (230 + v, 228 + v, 221 + v)
    for row in range(6):
        y0 = row * 21
        off = 0 if row % 2 == 0 else 21
        p.box(0, y0, 126, y0 + 1, (206, 202, 192))
        for k in range(-1, 4):
            x0 = (off + k * 42) % 126
            p.box(x0, y0, x0 + 1, y0 + 21, (206, 202, 192))
    return p


# ---- start picture --------------------------------------------------------------------

def start_picture(layout_png_pixels=None):
    """STARTPICT / kolvstart.bmp (480 x 400): title over a small layout."""
    w, h = 480, 400
    p = Picture(w, h, (32, 64, 128))
    p.box(8, 8, w - 8, h - 8, (255, 250, 232))
    p.box(8, 8, w - 8, 10, (200, 190, 160))
    p.box(8, h - 10, w - 8, h - 8, (200, 190, 160))
    for x in range(8 + 19, w - 8, 20):
        p.box(x, 10, x + 1, h - 10, (232, 228, 214))
    for y in range(10 + 19, h - 10, 20):
        p.box(8, y, w - 8, y + 1, (232, 228, 214))
    title = "KOLVANE"
    tw = text_width(title, 6)
    text(p, title, (w - tw) // 2 + 3, 27, (170, 170, 190), 6)
    text(p, title, (w - tw) // 2, 24, (32, 64, 128), 6)
    sub = "MODEL RAILWAY CONTROL"
    text(p, sub, (w - text_width(sub, 2)) // 2, 76, (96, 96, 96), 2)
    ver = "2.5.0"
    text(p, ver, w - 8 - 10 - text_width(ver, 2), h - 10 - 24, (96, 96, 96), 2)
    if layout_png_pixels:
        lw, lh, rows, x0, y0 = layout_png_pixels
        for y in range(lh):
            for x in range(lw):
                c = rows[y][x]
                if c is not None:
                    p.set(x0 + x, y0 + y, c)
    return p
