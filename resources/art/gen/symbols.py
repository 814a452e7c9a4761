"""Element symbols (28 x 28, the 20 x 20 cell with a 4-pixel margin), polarity
arrows and slope marks, drawn at orientation 0 in cell coordinates: (0, 0) is
the cell's top-left corner, (20, 20) its bottom-right one, the track runs on
the centre lines x = 10 and y = 10 and leaves the cell at the side midpoints.
Rails are two pixels wide and always in index 0."""

import math

from .raster import (Canvas, BLACK, DGREEN, OLIVE, NAVY, PURPLE, SILVER, GREY,
                     RED, GREEN, YELLOW, BLUE, MAGENTA, WHITE, union, minus,
                     rect, disc, seg, polygon, turned, arrow, ellipse, rotate)

GROUND = MAGENTA      # transparent: every corner of every image holds it
SIZE = 28
MARGIN = 4
LAMP = {0: SILVER, 1: GREEN, 2: RED}


def canvas():
    return Canvas(SIZE, SIZE, GROUND, MARGIN, MARGIN)


# ---- track pieces ------------------------------------------------------------

def straight(x0=0.0, x1=20.0):
    """Left-right rail: rows 9 and 10 of the cell."""
    return lambda x, y: abs(y - 10) < 1 and x0 <= x <= x1


def diag(u0=0.0, u1=1.0):
    """The curve drawn as a 45-degree chord from the top midpoint (u = 0) to
    the right midpoint (u = 1), so that chains of curves form straight
    diagonals. Three pixels a row, as heavy as the straights, and the same
    two pixels as the straights where it meets the cell edges."""
    def f(x, y):
        d = x - y
        if not (8.5 < d < 11.5):
            return False
        if d > 10.5 and (y < 1 or x > 19):
            return False
        u = (x + y - 10) / 20
        return u0 <= u <= u1 and 0 <= x <= 20 and 0 <= y <= 20
    return f


def arc(u0=0.0, u1=1.0, r=10.0, w=2.0):
    """The round curve: a quarter circle about the top-right corner from the
    top midpoint (u = 0) to the right midpoint (u = 1)."""
    def f(x, y):
        d = math.hypot(x - 20, y)
        if abs(d - r) >= w / 2 or x > 20 or y < 0:
            return False
        u = (180 - math.degrees(math.atan2(y, x - 20))) / 90
        return u0 <= u <= u1
    return f


def diag_point(u, off=0.0):
    """A point on the chord at parameter u, moved off pixels to its lower
    left (positive) or upper right (negative) side."""
    x, y = 10 + 10 * u, 10 * u
    s = math.sqrt(0.5)
    return x - off * s, y + off * s


def arc_point(u, off=0.0):
    a = math.radians(180 - 90 * u)
    r = 10 + off
    return 20 + r * math.cos(a), r * math.sin(a)


DIAG_DIR = (math.sqrt(0.5), math.sqrt(0.5))        # from top toward right


def arc_dir(u):
    a = math.radians(180 - 90 * u)
    return (math.sin(a), -math.cos(a))


def across(cx, cy, dx, dy, half, w):
    """A bar of width w through (cx, cy), perpendicular to direction (dx, dy)."""
    n = math.hypot(dx, dy)
    px, py = -dy / n * half, dx / n * half
    return seg(cx - px, cy - py, cx + px, cy + py, w)


def along(cx, cy, dx, dy, half, w):
    n = math.hypot(dx, dy)
    px, py = dx / n * half, dy / n * half
    return seg(cx - px, cy - py, cx + px, cy + py, w)


# ---- plain track -------------------------------------------------------------

def sym_null(c):
    # a dotted outline on the grid lines around the cell: faint on the layout,
    # an empty square on the eraser button
    def dots(x, y):
        on_edge = (abs(x + 0.5) < 0.5 or abs(x - 19.5) < 0.5 or
                   abs(y + 0.5) < 0.5 or abs(y - 19.5) < 0.5)
        inside = -1 <= x <= 20 and -1 <= y <= 20
        return on_edge and inside and int(math.floor(x) + math.floor(y)) % 2 == 0
    c.paint(dots, SILVER)


def sym_straight(c):
    c.paint(straight(), BLACK)


def sym_curve(c):
    c.paint(diag(), BLACK)


def sym_round_curve(c):
    c.paint(arc(), BLACK)


def sym_double_curve(c):
    c.paint(union(diag(), turned(diag(), 2)), BLACK)


def buffer_bar(c, x):
    c.paint(rect(x - 1, 5, x + 1, 15), BLACK)
    c.paint(rect(x - 1, 7, x + 1, 13), RED)


def sym_end(c):
    # track from the left, buffer stop at the right side
    c.paint(straight(0, 15), BLACK)
    buffer_bar(c, 16)


def sym_curve_end(c, buffer_at_top):
    if buffer_at_top:
        c.paint(diag(0.42, 1.0), BLACK)
        px, py = diag_point(0.4)
    else:
        c.paint(diag(0.0, 0.58), BLACK)
        px, py = diag_point(0.6)
    c.paint(across(px, py, *DIAG_DIR, 4.4, 2.6), BLACK)
    c.paint(across(px, py, *DIAG_DIR, 2.6, 2.6), RED)


def crossing_cross(c):
    c.paint(union(straight(), turned(straight(), 1)), BLACK)


def sym_crossing(c):
    crossing_cross(c)


def sym_crossing_over(c):
    # the left-right track passes over the top-bottom one on a small bridge
    c.paint(union(turned(straight(0, 4.5), 1), turned(straight(15.5, 20), 1)),
            BLACK)
    c.paint(rect(4, 6, 16, 14), SILVER)
    for y0, d in ((5, -1), (14, 1)):
        c.paint(union(rect(5, y0, 15, y0 + 1), seg(5.5, y0 + 0.5, 3, y0 + 0.5 + 2.5 * d, 1.2),
                      seg(14.5, y0 + 0.5, 17, y0 + 0.5 + 2.5 * d, 1.2)), BLACK)
    c.paint(straight(), BLACK)


def sym_bridge(c):
    c.paint(rect(0, 6, 20, 14), SILVER)
    c.paint(union(rect(0, 4, 20, 6), rect(0, 14, 20, 16)), GREY)
    c.paint(straight(), BLACK)


def sym_bridge_curve(c):
    def band(lo, hi):
        return lambda x, y: (0 <= x <= 20 and 0 <= y <= 20 and
                             lo < (x - y - 9.5) * math.sqrt(0.5) * math.sqrt(2) <= hi)
    c.paint(band(-4, 4), SILVER)
    c.paint(union(band(4, 6), band(-6, -4)), GREY)
    c.paint(diag(), BLACK)


def sym_tunnel(c):
    # the mouth faces the bottom side; the tunnel runs on beyond the top side
    hill = union(rect(0, 0, 20, 7), ellipse(10, 7, 10, 3))
    c.paint(hill, OLIVE)
    c.paint(lambda x, y: hill(x, y) and (int(x) + int(y)) % 3 == 0, DGREEN)
    arch = union(rect(3, 5, 17, 13), disc(10, 6, 6.5))
    c.paint(lambda x, y: y >= 0 and arch(x, y), GREY)
    hole = union(rect(6, 6, 14, 13), disc(10, 6, 4))
    c.paint(hole, BLACK)
    c.paint(lambda x, y: 3 <= x <= 17 and 12 <= y <= 13, BLACK)
    c.paint(turned(straight(12.5, 20), 1), BLACK)
    for a in (180, 225, 270, 315, 360):
        r = math.radians(a)
        c.paint(seg(10 + 4.6 * math.cos(r), 6 + 4.6 * math.sin(r),
                    10 + 7.2 * math.cos(r), 6 + 7.2 * math.sin(r), 0.8), SILVER)


def sym_separator(c):
    c.paint(straight(), BLACK)
    c.paint(rect(8, 8, 12, 12), GROUND)
    c.paint(union(rect(7, 5, 8, 15), rect(12, 5, 13, 15)), BLACK)


def sym_separator_curve(c, round_):
    if round_:
        c.paint(union(arc(0, 0.4), arc(0.6, 1)), BLACK)
        p, d = arc_point(0.5), arc_dir(0.5)
    else:
        c.paint(union(diag(0, 0.42), diag(0.58, 1)), BLACK)
        p, d = diag_point(0.5), DIAG_DIR
    for s in (-2.6, 2.6):
        c.paint(across(p[0] + d[0] * s, p[1] + d[1] * s, *d, 3.8, 1.4), BLACK)


def detector_mark(c, cx, cy):
    c.paint(lambda x, y: abs(x - cx) + abs(y - cy) <= 5.0, PURPLE)
    c.paint(lambda x, y: abs(x - cx) + abs(y - cy) <= 2.0, WHITE)


def sym_detector(c):
    c.paint(straight(), BLACK)
    detector_mark(c, 10, 10)


def sym_detector_curve(c, round_):
    if round_:
        c.paint(arc(), BLACK)
        detector_mark(c, *arc_point(0.5))
    else:
        c.paint(diag(), BLACK)
        detector_mark(c, *diag_point(0.5))


# ---- turnouts ----------------------------------------------------------------

def sym_turnout(c, state, mirrored=False):
    """Points at the right side, straight heel at the left, branch heel at the
    top (type 7) or the bottom (mirrored, type 8)."""
    def flipv(shape):
        return (lambda x, y: shape(x, 20 - y)) if mirrored else shape
    branch_full = flipv(diag())
    branch_cut = flipv(diag(0.0, 0.62))
    main_full = straight()
    main_cut = minus(straight(), rect(11, 0, 17, 20))
    lamp_y = 5.0 if mirrored else 15.0
    if state == 0:
        c.paint(union(main_full, branch_full), BLACK)
        return
    if state == 1:
        c.paint(union(main_full, branch_cut), BLACK)
    else:
        c.paint(union(main_cut, branch_full), BLACK)
    c.paint(rect(12.5, lamp_y - 2.5, 17.5, lamp_y + 2.5), BLACK)
    c.paint(rect(13.5, lamp_y - 1.5, 16.5, lamp_y + 1.5), LAMP[state])


def sym_double_slip(c, state):
    cross = union(straight(), turned(straight(), 1))
    slips = union(diag(), turned(diag(), 2))
    if state == 0:
        c.paint(union(cross, slips), BLACK)
        return
    if state == 1:
        c.paint(cross, BLACK)
        c.paint(union(diag(0.3, 0.7), turned(diag(0.3, 0.7), 2)), BLACK)
    else:
        c.paint(slips, BLACK)
        cut = union(rect(-1, -1, 21, 5), rect(-1, 15, 21, 21),
                    rect(-1, -1, 5, 21), rect(15, -1, 21, 21))
        c.paint(minus(cross, cut), BLACK)
    c.paint(rect(13.5, 13.5, 18.5, 18.5), BLACK)
    c.paint(rect(14.5, 14.5, 17.5, 17.5), LAMP[state])


# ---- level crossings -----------------------------------------------------------

def road(c):
    c.paint(rect(4, 0, 16, 20), SILVER)
    c.paint(union(rect(4, 0, 5, 20), rect(15, 0, 16, 20)), GREY)


def barrier_h(c, x0, x1, y, pivot):
    """A lowered barrier arm, striped from its pivot outward."""
    c.paint(rect(x0, y - 1, x1, y + 1), BLACK)
    c.paint(lambda x, y2: x0 + 0.5 < x < x1 - 0.5 and abs(y2 - y) < 0.5,
            lambda x, y2: RED if int(abs(x - pivot)) % 4 < 2 else WHITE)


def post(c, x, y):
    c.paint(rect(x - 1, y - 1, x + 1, y + 1), BLACK)


def raised(c, x, y, up):
    # a barrier standing up beside the road: only its foot and a grey arm
    c.paint(rect(x - 1, min(y, y + (-4 if up else 4)), x + 1,
                 max(y, y + (-4 if up else 4))), GREY)
    post(c, x, y)


def sym_level_crossing(c, closed, double=False):
    road(c)
    c.paint(straight(), BLACK)
    if double:
        arms = [(2.5, 17.5, 4.5, 2.5, 4.5), (2.5, 17.5, 15.5, 17.5, 15.5)]
        if closed:
            for (x0, x1, y, px, py) in arms:
                barrier_h(c, x0, x1, y, px)
                post(c, px, py)
                post(c, x1, y)
        else:
            for (px, py, up) in ((2.5, 4.5, True), (17.5, 4.5, True),
                                 (2.5, 15.5, False), (17.5, 15.5, False)):
                raised(c, px, py, up)
        return
    # half barriers, one each side, each on the right of the road's traffic
    if closed:
        barrier_h(c, 2.5, 10.5, 4.5, 2.5)
        post(c, 2.5, 4.5)
        barrier_h(c, 9.5, 17.5, 15.5, 17.5)
        post(c, 17.5, 15.5)
    else:
        raised(c, 2.5, 4.5, True)
        raised(c, 17.5, 15.5, False)


def sym_level_crossing_plain(c):
    road(c)
    c.paint(straight(), BLACK)
    # St Andrew's crosses at two corners
    for (cx, cy) in ((2.0, 3.0), (18.0, 17.0)):
        c.paint(union(seg(cx - 2, cy - 2, cx + 2, cy + 2, 1.3),
                      seg(cx - 2, cy + 2, cx + 2, cy - 2, 1.3)), RED)


# ---- signals -------------------------------------------------------------------
# A signal at orientation 0 governs trains that enter by the right side and
# run to the left: its head faces right, toward them.

def head(c, kind, cx, cy, state):
    """Signal heads, by family; the lamp shows the state."""
    lamp = LAMP[state]
    if kind == "round":
        c.paint(disc(cx, cy, 3.6), BLACK)
        c.paint(disc(cx, cy, 2.4), lamp)
    elif kind == "dwarf":
        c.paint(polygon([(cx - 3, cy - 3), (cx + 2, cy - 3), (cx + 4, cy),
                         (cx + 2, cy + 3), (cx - 3, cy + 3)]), BLACK)
        c.paint(disc(cx + 0.2, cy, 1.6), lamp)
    elif kind == "square":
        c.paint(rect(cx - 3.5, cy - 3.5, cx + 3.5, cy + 3.5), BLACK)
        if state == 2:
            c.paint(lambda x, y: abs(x - cx) < 2.6 and abs(y - cy) < 2.6 and
                    (int(x - cx + 10) + int(y - cy + 10)) % 2 == 0, RED)
            c.paint(lambda x, y: abs(x - cx) < 2.6 and abs(y - cy) < 2.6 and
                    (int(x - cx + 10) + int(y - cy + 10)) % 2 == 1, WHITE)
        else:
            c.paint(rect(cx - 2.5, cy - 2.5, cx + 2.5, cy + 2.5), lamp)
    elif kind == "diamond":
        c.paint(lambda x, y: abs(x - cx) + abs(y - cy) <= 4.4, BLACK)
        c.paint(lambda x, y: abs(x - cx) + abs(y - cy) <= 2.6,
                YELLOW if state == 2 else lamp)
    elif kind == "disc":
        c.paint(disc(cx, cy, 4.0), BLACK)
        c.paint(disc(cx, cy, 3.0), WHITE if state != 2 else RED)
        c.paint(disc(cx, cy, 1.4), BLACK if state != 2 else WHITE)
        if state == 1:
            c.paint(disc(cx, cy, 1.4), GREEN)
    elif kind == "violet":
        c.paint(rect(cx - 3, cy - 3, cx + 3, cy + 3), BLACK)
        c.paint(rect(cx - 2, cy - 2, cx + 2, cy + 2),
                PURPLE if state == 2 else (WHITE if state == 1 else SILVER))
    elif kind == "triangle":
        c.paint(polygon([(cx - 4, cy + 3.2), (cx + 4, cy + 3.2),
                         (cx, cy - 4)]), BLACK)
        c.paint(polygon([(cx - 2.2, cy + 2.0), (cx + 2.2, cy + 2.0),
                         (cx, cy - 1.8)]), lamp)
    elif kind == "twin":
        c.paint(rect(cx - 3, cy - 5.5, cx + 3, cy + 5.5), BLACK)
        c.paint(disc(cx, cy - 2.6, 1.7), RED if state == 2 else SILVER)
        c.paint(disc(cx, cy + 2.6, 1.7), GREEN if state == 1 else SILVER)


def signal_straight(c, kind, state, below):
    c.paint(straight(), BLACK)
    s = 1 if below else -1

    def f(shape):
        return (lambda x, y: shape(x, 20 - y)) if below else shape
    # base across the mast foot, then the arm toward the approach side
    c.paint(f(rect(4.5, 3.5, 6.5, 8.0)), BLACK)
    c.paint(f(rect(4.5, 3.5, 10.0, 5.0)), BLACK)
    hy = 10 + s * 5.8 if kind != "twin" else 10 + s * 5.3
    head(c, kind, 13.8, hy if kind != "twin" else (10 + s * 4.3), state)


def signal_curve(c, kind, state, bottom_left, outer=False):
    """Signal beside the chord of a curve, its head toward the end by which
    the trains it governs come in: the right end of a top-right chord, the
    bottom end of a bottom-left one (drawn as a top-right chord turned half
    round, so there its head goes toward the top end)."""
    c.paint(diag(), BLACK)
    foot, tip = (0.72, 0.34) if bottom_left else (0.28, 0.66)
    off = -5.5 if outer else 5.5
    bx, by = diag_point(foot, off * 0.45)
    ax, ay = diag_point(foot, off)
    hx, hy = diag_point(tip, off)
    c.paint(across(bx, by, *DIAG_DIR, 1.8, 2.0), BLACK)
    c.paint(seg(bx, by, ax, ay, 1.8), BLACK)
    c.paint(seg(ax, ay, hx, hy, 1.8), BLACK)
    head(c, kind, hx, hy, state)
    if bottom_left:
        c.px = rotate(rotate(c)).px


SIGNAL_FAMILIES = {
    # type: (name stem, head, where)
    3: ("MN0SIG", "round", "above"),
    18: ("ML0SIG", "round", "below"),
    19: ("MN1SIG", "dwarf", "above"),
    20: ("ML1SIG", "dwarf", "below"),
    21: ("MN2SIG", "round", "curve_bl"),
    22: ("ML2SIG", "round", "curve_tr"),
    23: ("MN3SIG", "dwarf", "curve_bl"),
    24: ("ML3SIG", "dwarf", "curve_tr"),
}
FRENCH_HEADS = ["square", "round", "diamond", "disc", "violet", "twin"]
for _k, _h in enumerate(FRENCH_HEADS):
    SIGNAL_FAMILIES[30 + _k] = ("MF%dSIG" % _k, _h, "above")
    SIGNAL_FAMILIES[36 + _k] = ("MF%dCSIG" % _k, _h, "curve_tr")


def draw_signal(c, t, state):
    _, kind, where = SIGNAL_FAMILIES[t]
    if where == "above":
        signal_straight(c, kind, state, False)
    elif where == "below":
        signal_straight(c, kind, state, True)
    elif where == "curve_tr":
        signal_curve(c, kind, state, False)
    else:
        signal_curve(c, kind, state, True)


# ---- devices without track, sound generators -------------------------------------

def sym_indep(c, state):
    c.paint(rect(3.5, 3.5, 16.5, 16.5), NAVY)
    c.paint(rect(5, 5, 15, 15), WHITE)
    c.paint(disc(10, 10, 4.2), BLACK)
    c.paint(disc(10, 10, 3.0), LAMP[state])
    c.paint(union(rect(9.5, 0.5, 10.5, 3.5), rect(9.5, 16.5, 10.5, 19.5)), NAVY)


def horn(c, cx, cy, waves=True):
    c.paint(rect(cx - 4, cy - 1.6, cx - 1.5, cy + 1.6), BLUE)
    c.paint(polygon([(cx - 1.5, cy - 1.6), (cx + 2.5, cy - 4.2),
                     (cx + 2.5, cy + 4.2), (cx - 1.5, cy + 1.6)]), BLUE)
    if waves:
        for r in (4.6, 6.6):
            c.paint(lambda x, y, r=r: abs(math.hypot(x - cx + 0.5, y - cy) - r) < 0.5
                    and x > cx + 3 and abs(y - cy) < r * 0.75 and 0 <= y <= 20, BLUE)


def sym_horn(c):
    c.paint(straight(), BLACK)
    c.paint(rect(5.5, 6, 6.5, 8), NAVY)
    horn(c, 9, 4.5)


def sym_horn_curve(c):
    # bottom-left chord, horn toward the cell's centre
    c.paint(turned(diag(), 2), BLACK)
    horn(c, 10, 8)


def sym_horn_ext(c):
    horn(c, 8, 11)
    c.paint(polygon([(6, 1), (11, 1), (9, 4), (12, 4), (6, 9.5), (8, 5.5),
                     (5, 5.5)]), YELLOW)
    c.paint(lambda x, y: polygon([(6, 1), (11, 1), (9, 4), (12, 4), (6, 9.5),
                                  (8, 5.5), (5, 5.5)])(x, y) and not
            polygon([(6.8, 1.8), (9.8, 1.8), (8, 4.6), (10.2, 4.6), (7.5, 7.5),
                     (8.6, 4.9), (6.2, 4.9)])(x, y), BLACK)


# ---- the catalogue ---------------------------------------------------------------

def _build():
    s = {}
    s["MRKNULLBMP"] = sym_null
    s["MRKENDBMP"] = sym_end
    s["MRKSTRBMP"] = sym_straight
    s["MRKCROSBMP"] = sym_crossing
    s["MRKCROSPBMP"] = sym_crossing_over
    s["MRKCRVBMP"] = sym_curve
    for st, suffix in ((0, ""), (1, "G"), (2, "R")):
        s["MRKSWI%sBMP" % suffix] = lambda c, st=st: sym_turnout(c, st)
        s["MRKSWM%sBMP" % suffix] = lambda c, st=st: sym_turnout(c, st, True)
        s["MRKDSWI%sBMP" % suffix] = lambda c, st=st: sym_double_slip(c, st)
        s["MRKINDEV%sBMP" % suffix] = lambda c, st=st: sym_indep(c, st)
    s["MRKSWIGRBMP"] = "turnout_gr"
    s["MRKSWMGRBMP"] = "turnout_mgr"
    s["MRKDETBMP"] = sym_detector
    s["MRKLCOPBMP"] = lambda c: sym_level_crossing(c, False)
    s["MRKLCCLBMP"] = lambda c: sym_level_crossing(c, True)
    s["MRKLCDOPBMP"] = lambda c: sym_level_crossing(c, False, True)
    s["MRKLCDCLBMP"] = lambda c: sym_level_crossing(c, True, True)
    s["MRKLCCBMP"] = sym_level_crossing_plain
    s["MRKDCRVBMP"] = sym_double_curve
    s["MRKCEND1BMP"] = lambda c: sym_curve_end(c, True)
    s["MRKCEND2BMP"] = lambda c: sym_curve_end(c, False)
    for t, (stem, _, _) in sorted(SIGNAL_FAMILIES.items()):
        for st, suffix in ((0, ""), (1, "G"), (2, "R")):
            s["%s%sBMP" % (stem, suffix)] = lambda c, t=t, st=st: draw_signal(c, t, st)
    s["MRBRISTRBMP"] = sym_bridge
    s["MRBRICRVBMP"] = sym_bridge_curve
    s["MRSEPARBMP"] = sym_separator
    s["MRTUNNELBMP"] = sym_tunnel
    s["MOKCRVBMP"] = sym_round_curve
    s["MRSEPARDBMP"] = lambda c: sym_separator_curve(c, False)
    s["MRSEPARCBMP"] = lambda c: sym_separator_curve(c, True)
    s["MRKDETDBMP"] = lambda c: sym_detector_curve(c, False)
    s["MRKDETCBMP"] = lambda c: sym_detector_curve(c, True)
    s["MRKHORNBMP"] = sym_horn
    s["MRKHORNDBMP"] = sym_horn_curve
    s["MRKHORNEXTBMP"] = sym_horn_ext
    return s


SYMBOLS = _build()


def draw_symbol(name):
    c = canvas()
    f = SYMBOLS[name]
    if f in ("turnout_gr", "turnout_mgr"):
        # state 1 at orientation 2: the turnout turned half round, its lamp
        # kept upright
        base = canvas()
        sym_turnout(base, 1, f == "turnout_mgr")
        return rotate(rotate(base))
    f(c)
    return c


# ---- catalogue of types: bitmaps per state, rule for orientations ---------------
# (type, [names for state 0, 1, 2], rule); rule "R" turned, "S" symmetric,
# "N" the same bitmap for all four, "SR" S in state 0 and R in the others.

def catalogue():
    cat = [
        (0, ["MRKNULLBMP", None, None], "N"),
        (1, ["MRKENDBMP"] * 3, "R"),
        (2, ["MRKSTRBMP"] * 3, "S"),
        (4, ["MRKCROSBMP", None, None], "S"),
        (5, ["MRKCROSPBMP"] * 3, "S"),
        (6, ["MRKCRVBMP"] * 3, "R"),
        (7, ["MRKSWIBMP", "MRKSWIGBMP", "MRKSWIRBMP"], "R"),
        (8, ["MRKSWMBMP", "MRKSWMGBMP", "MRKSWMRBMP"], "R"),
        (9, ["MRKDSWIBMP", "MRKDSWIGBMP", "MRKDSWIRBMP"], "SR"),
        (10, ["MRKDETBMP"] * 3, "R"),
        (11, ["MRKLCOPBMP", "MRKLCOPBMP", "MRKLCCLBMP"], "S"),
        (12, ["MRKLCDOPBMP", "MRKLCDOPBMP", "MRKLCDCLBMP"], "R"),
        (13, ["MRKLCCBMP"] * 3, "S"),
        (14, ["MRKDCRVBMP"] * 3, "R"),
        (15, ["MRKCEND1BMP"] * 3, "R"),
        (16, ["MRKCEND2BMP"] * 3, "R"),
        (17, ["MRKINDEVBMP", "MRKINDEVGBMP", "MRKINDEVRBMP"], "R"),
        (25, ["MRBRISTRBMP"] * 3, "S"),
        (26, ["MRBRICRVBMP"] * 3, "R"),
        (27, ["MRSEPARBMP"] * 3, "R"),
        (28, ["MRTUNNELBMP"] * 3, "R"),
        (29, ["MOKCRVBMP"] * 3, "R"),
        (42, ["MRSEPARDBMP"] * 3, "R"),
        (43, ["MRSEPARCBMP"] * 3, "R"),
        (44, ["MRKDETDBMP"] * 3, "R"),
        (45, ["MRKDETCBMP"] * 3, "R"),
        (46, ["MRKHORNBMP"] * 3, "R"),
        (47, ["MRKHORNDBMP"] * 3, "R"),
        (48, ["MRKHORNEXTBMP"] * 3, "R"),
    ]
    for t, (stem, _, _) in SIGNAL_FAMILIES.items():
        cat.append((t, [stem + "BMP", stem + "GBMP", stem + "RBMP"], "R"))
    return sorted(cat)


# ---- polarity arrows and slope marks -----------------------------------------------

POL_COLOUR = RED
SLOPE_COLOUR = BLUE


def pol_arrow(c, tip, d, length=5.5, half=3.2):
    c.paint(arrow(tip[0], tip[1], d[0], d[1], length + 1.2, half + 1.1), WHITE)
    c.paint(arrow(tip[0] - d[0] * 0.6, tip[1] - d[1] * 0.6, d[0], d[1],
                  length, half), POL_COLOUR)


def polarity_arrows():
    """Orientation 0 of each arrow: STR points left on the left half of the
    straight; DIAG1 / DIAG2 run up-left / down-right on the chord; CRV1 /
    CRV2 run right-to-top / top-to-right on the round curve."""
    out = {}
    c = canvas()
    pol_arrow(c, (2.5, 10), (-1, 0))
    out["POLSTRBMP"] = c
    s = math.sqrt(0.5)
    c = canvas()
    pol_arrow(c, diag_point(0.22), (-s, -s))
    out["POLDIAG1BMP"] = c
    c = canvas()
    pol_arrow(c, diag_point(0.78), (s, s))
    out["POLDIAG2BMP"] = c
    c = canvas()
    d = arc_dir(0.28)
    pol_arrow(c, arc_point(0.28), (-d[0], -d[1]))
    out["POLCRV1BMP"] = c
    c = canvas()
    pol_arrow(c, arc_point(0.72), arc_dir(0.72))
    out["POLCRV2BMP"] = c
    return out


def slope_head(c, cx, cy, d):
    """One blue arrow head of a grade mark, centred at (cx, cy)."""
    n = math.hypot(*d)
    ux, uy = d[0] / n, d[1] / n
    tip = (cx + ux * 2.4, cy + uy * 2.4)
    c.paint(arrow(tip[0] + ux * 0.9, tip[1] + uy * 0.9, ux, uy, 6.4, 4.0), WHITE)
    c.paint(arrow(tip[0], tip[1], ux, uy, 4.8, 2.9), SLOPE_COLOUR)


def slope_marks():
    """Two arrow heads along the track toward the climb. Orientation 0: the
    straight climbs to the right; CRV1 runs over the top-right curve from
    the top to the right, CRV2 from the right to the top."""
    out = {}
    c = canvas()
    for x in (6.0, 13.5):
        slope_head(c, x, 10, (1, 0))
    out["SLOPSTRBMP"] = c
    s = math.sqrt(0.5)
    c = canvas()
    for u in (0.3, 0.72):
        slope_head(c, *diag_point(u, 0.7), (s, s))
    out["SLOPCRV1BMP"] = c
    c = canvas()
    for u in (0.28, 0.7):
        slope_head(c, *diag_point(u, 0.7), (-s, -s))
    out["SLOPCRV2BMP"] = c
    return out


def palette_bitmap():
    """MRKBANGBMP: carries the program palette; shows its 16 colours."""
    from .raster import INDICES
    c = Canvas(32, 32, GROUND)
    for k, v in enumerate(INDICES):
        x0, y0 = (k % 4) * 8, (k // 4) * 8
        c.paint(rect(x0 + 1, y0 + 1, x0 + 7, y0 + 7), v)
    return c
