"""The 32 x 32 monochrome cursors and the program icon. Cursor pictures are
pixel art: 'X' black, 'o' white, '.' transparent."""

import math

ARROW = """
X...........
XX..........
XoX.........
XooX........
XoooX.......
XooooX......
XoooooX.....
XooooooX....
XoooooooX...
XooooooooX..
XoooooooooX.
XooooooXXXXX
XoooXooX....
XooXXooX....
XoX..XooX...
XX...XooX...
X.....XooX..
......XooX..
.......XX...
"""

QUESTION = """
.######.
##....##
##....##
.....##.
....##..
...##...
...##...
........
...##...
...##...
"""

INFO = """
.##..
.##..
.....
###..
.##..
.##..
.##..
.##..
####.
"""

HAND = """
.........XX.XX.......
.......XXooXooXX.....
......XooXooXooXX....
......XooXooXooXoX...
......XooXooXooXooX..
......XooXooXooXooX..
..XX..XooXooXooXooX..
.XooX.XoooooooooooX..
.XoooXXoooooooooooX..
..XoooXoooooooooooX..
...XooooooooooooooX..
...XoooooooooooooX...
....XooooooooooooX...
....XoooooooooooX....
.....XooooooooooX....
......XooooooooX.....
......XooooooooX.....
......XXXXXXXXXX.....
"""

HOURGLASS = """
XXXXXXXXXXXXXXX
XoooooooooooooX
.XXXXXXXXXXXXX.
.XoooooooooooX.
.XoXXXXXXXXXoX.
..XoXXXXXXXoX..
...XoXXXXXoX...
....XoXXXoX....
.....XoXoX.....
......XoX......
.....XoooX.....
....XoooXoX....
...XooooooooX..
..XooooXooooX..
.XoooXXXXXoooX.
.XooXXXXXXXooX.
.XoXXXXXXXXXoX.
.XXXXXXXXXXXXX.
XoooooooooooooX
XXXXXXXXXXXXXXX
"""


def parse(art):
    lines = [l for l in art.strip("\n").split("\n")]
    return lines


class Cursor:
    def __init__(self):
        # None transparent, 0 black, 1 white
        self.px = [[None] * 32 for _ in range(32)]

    def art(self, art, x0, y0):
        for y, line in enumerate(parse(art)):
            for x, ch in enumerate(line):
                if ch in "Xo#" and 0 <= x0 + x < 32 and 0 <= y0 + y < 32:
                    self.px[y0 + y][x0 + x] = 1 if ch == "o" else 0
        return self

    def outlined(self, art, x0, y0):
        """Black pixel art ('#') with a white outline around it."""
        cells = set()
        for y, line in enumerate(parse(art)):
            for x, ch in enumerate(line):
                if ch == "#":
                    cells.add((x0 + x, y0 + y))
        for (x, y) in cells:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    X, Y = x + dx, y + dy
                    if (X, Y) not in cells and 0 <= X < 32 and 0 <= Y < 32:
                        self.px[Y][X] = 1
        for (x, y) in cells:
            self.px[y][x] = 0
        return self

    def shape(self, inside, edge_black=True, fill=1):
        """A filled shape: its boundary black, its inside white."""
        pts = {(x, y) for y in range(32) for x in range(32) if inside(x + 0.5, y + 0.5)}
        for (x, y) in pts:
            edge = any((x + dx, y + dy) not in pts
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            self.px[y][x] = 0 if (edge and edge_black) else fill
        return self

    def masks(self):
        xor = [[1 if v == 1 else 0 for v in row] for row in self.px]
        and_ = [[1 if v is None else 0 for v in row] for row in self.px]
        return xor, and_


def pencil(c):
    # tip at the bottom-left (1, 30), body toward the upper right
    tx, ty = 1.0, 31.0
    ux, uy = math.sqrt(0.5), -math.sqrt(0.5)

    def local(x, y):
        dx, dy = x - tx, y - ty
        return dx * ux + dy * uy, -dx * uy + dy * ux

    def inside(x, y):
        t, s = local(x, y)
        if t < 0 or t > 24:
            return False
        half = 3.2 if t > 7 else 3.2 * t / 7
        return abs(s) <= half + 0.35
    c.shape(inside)

    def lead(x, y):
        t, s = local(x, y)
        return 0 <= t <= 2.6 and abs(s) <= 1.4
    def band(x, y):
        t, s = local(x, y)
        return (19.0 <= t <= 20.2) and abs(s) <= 3.2
    for y in range(32):
        for x in range(32):
            if lead(x + 0.5, y + 0.5) or band(x + 0.5, y + 0.5):
                c.px[y][x] = 0


def cursors():
    """name: (Cursor, hot spot)."""
    out = {}
    c = Cursor().art(ARROW, 0, 0).outlined(QUESTION, 14, 6)
    out["HELPCUR"] = (c, (0, 0))
    c = Cursor().art(ARROW, 0, 0).outlined(INFO, 15, 6)
    out["INFOCUR"] = (c, (0, 0))
    c = Cursor().art(HAND, 5, 6)
    out["HANDCUR"] = (c, (15, 14))
    c = Cursor().art(HOURGLASS, 8, 6)
    out["WORKCUR"] = (c, (15, 15))
    c = Cursor()
    pencil(c)
    # a small flag: the itinerary being recorded
    c.outlined("""
#....
####.
#####
####.
#....
#....
#....
""", 22, 22)
    out["ITINCUR"] = (c, (1, 30))
    c = Cursor()
    cross = ""
    for y in range(15):
        row = ""
        for x in range(15):
            on = (x == 7 and y != 7 and abs(y - 7) > 1) or (y == 7 and x != 7 and abs(x - 7) > 1)
            row += "#" if on else "."
        cross += row + "\n"
    c.outlined(cross, 8, 8)
    c.shape(lambda x, y: 19 <= x <= 30 and 24 <= y <= 30 and (y - 24) >= (30 - x) * 6 / 11 - 0.01)
    out["SLOPECUR"] = (c, (15, 15))
    return out


# ---- the program icon ------------------------------------------------------------

def train_icon(size):
    """A locomotive on its rails, in the shared 16 colours; returns the
    rows of palette indices and the AND mask."""
    from .raster import Canvas, rect, disc
    s = size / 32.0
    k = Canvas(size, size, -1)

    def R(x0, y0, x1, y1):
        return rect(x0 * s, y0 * s, x1 * s, y1 * s)

    def D(cx, cy, r):
        return disc(cx * s, cy * s, r * s)
    # sky disc
    k.paint(D(16, 15, 14.5), 15)
    k.paint(lambda x, y: D(16, 15, 14.5)(x, y) and not D(16, 15, 13.3)(x, y), 8)
    # rail
    k.paint(R(1, 26, 31, 28), 0)
    # body
    k.paint(R(4, 12, 25, 23), 0)
    k.paint(R(5, 13, 24, 22), 2)
    k.paint(R(5, 15, 24, 16.4), 10)
    # cab with window, roof
    k.paint(R(17, 6, 27, 23), 0)
    k.paint(R(18, 7, 26, 22), 2)
    k.paint(R(19.5, 9, 24.5, 13), 14)
    k.paint(R(16, 5, 28, 7), 0)
    # chimney and dome
    k.paint(R(7, 6, 11, 12), 0)
    k.paint(R(8, 7, 10, 12), 8)
    k.paint(D(14, 12, 2.2), 0)
    # lamp and buffer
    k.paint(D(3.5, 17.5, 1.8), 11)
    k.paint(R(1.5, 21, 4, 23), 9)
    # wheels
    for cx in (9, 15, 22):
        k.paint(D(cx, 24.5, 3.3), 0)
        k.paint(D(cx, 24.5, 1.6), 9)
    rows = [[max(v, 0) for v in row] for row in k.px]
    mask = [[1 if v < 0 else 0 for v in row] for row in k.px]
    return rows, mask
