"""A small indexed canvas with shape tests evaluated at pixel centres, and the
quarter turn, mirror and flip the program applies to its images."""

import math

# Palette indices of the widened shared table (8-bit values).
BLACK, DRED, DGREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(248, 256)
INDICES = list(range(8)) + list(range(248, 256))


class Canvas:
    def __init__(self, width, height, fill=0, ox=0.0, oy=0.0):
        self.w, self.h = width, height
        self.px = [[fill] * width for _ in range(height)]
        # Origin of the shape coordinates: pixel (x, y) has its centre at
        # (x - ox + 0.5, y - oy + 0.5).
        self.ox, self.oy = ox, oy

    def copy(self):
        c = Canvas(self.w, self.h, 0, self.ox, self.oy)
        c.px = [row[:] for row in self.px]
        return c

    def set(self, x, y, v):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def get(self, x, y):
        return self.px[y][x]

    def paint(self, shape, v):
        for y in range(self.h):
            cy = y - self.oy + 0.5
            row = self.px[y]
            for x in range(self.w):
                if shape(x - self.ox + 0.5, cy):
                    row[x] = v if not callable(v) else v(x - self.ox + 0.5, cy)
        return self

    def replace(self, old, new):
        for row in self.px:
            for i, v in enumerate(row):
                if v == old:
                    row[i] = new

    def blit(self, src, x0, y0, transparent=None):
        for y in range(src.h):
            for x in range(src.w):
                v = src.px[y][x]
                if v != transparent:
                    self.set(x0 + x, y0 + y, v)


def rotate(c):
    """A quarter turn clockwise: new (x, y) is old (y, old height - 1 - x)."""
    out = Canvas(c.h, c.w)
    for y in range(out.h):
        for x in range(out.w):
            out.px[y][x] = c.px[c.h - 1 - x][y]
    return out


def mirror(c):
    out = c.copy()
    out.px = [row[::-1] for row in c.px]
    return out


def flip(c):
    out = c.copy()
    out.px = [row[:] for row in reversed(c.px)]
    return out


# ---- shapes: predicates over continuous coordinates ------------------------

def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def seg(x0, y0, x1, y1, w):
    """A stroke of width w along a segment (flat ends)."""
    dx, dy = x1 - x0, y1 - y0
    n2 = dx * dx + dy * dy

    def f(x, y):
        t = ((x - x0) * dx + (y - y0) * dy) / n2
        if t < 0 or t > 1:
            return False
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return f


def polygon(points):
    pts = list(points)

    def f(x, y):
        inside = False
        n = len(pts)
        for i in range(n):
            x0, y0 = pts[i]
            x1, y1 = pts[(i + 1) % n]
            if (y0 > y) != (y1 > y):
                xi = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if x < xi:
                    inside = not inside
        return inside
    return f


def turned(shape, k, cx=10.0, cy=10.0):
    """The shape turned k quarter turns clockwise about (cx, cy)."""
    k %= 4

    def f(x, y):
        for _ in range(k):
            # inverse of a clockwise quarter turn
            x, y = cx + (y - cy), cy - (x - cx)
        return shape(x, y)
    return f


def moved(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def rotated(shape, deg, cx, cy):
    """The shape turned by deg degrees clockwise on screen about (cx, cy)."""
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)

    def f(x, y):
        dx, dy = x - cx, y - cy
        return shape(cx + dx * ca + dy * sa, cy - dx * sa + dy * ca)
    return f


def arrow(tipx, tipy, dirx, diry, length, half):
    """A filled arrow head with its tip at (tipx, tipy) pointing along dir."""
    n = math.hypot(dirx, diry)
    ux, uy = dirx / n, diry / n
    bx, by = tipx - ux * length, tipy - uy * length
    return polygon([(tipx, tipy), (bx - uy * half, by + ux * half),
                    (bx + uy * half, by - ux * half)])
