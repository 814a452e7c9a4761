"""Contact sheets: every image of the set on one picture, as the program will
show it (transparent ground left out, turned by the program's rules), and a
small layout composed from the symbols to check that they join."""

from .bmpio import SHARED256, write_png
from .raster import rotate
from . import symbols as S

BG = (255, 250, 232)          # the cream background
GRIDC = (192, 192, 192)


class RGB:
    def __init__(self, w, h, fill=(255, 255, 255)):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def rect(self, x0, y0, x1, y1, col):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = col

    def put(self, img, x0, y0, transparent="corner", palette=SHARED256, scale=1):
        key = img.px[img.h - 1][0] if transparent == "corner" else transparent
        for y in range(img.h):
            for x in range(img.w):
                v = img.px[y][x]
                if v == key:
                    continue
                col = palette[v] if isinstance(v, int) else v
                for dy in range(scale):
                    for dx in range(scale):
                        X, Y = x0 + x * scale + dx, y0 + y * scale + dy
                        if 0 <= X < self.w and 0 <= Y < self.h:
                            self.px[Y][X] = col

    def grid(self, x0, y0, cols, rows, cell=20):
        for k in range(cols):
            self.rect(x0 + k * cell + cell - 1, y0, x0 + k * cell + cell, y0 + rows * cell, GRIDC)
        for k in range(rows):
            self.rect(x0, y0 + k * cell + cell - 1, x0 + cols * cell, y0 + k * cell + cell, GRIDC)

    def save(self, path, scale=1):
        rows = self.px
        if scale > 1:
            rows = [[p for p in row for _ in range(scale)] for row in rows for _ in range(scale)]
        write_png(path, self.w * scale, self.h * scale, rows)


def oriented(images, name, rule, state, o, gr=None):
    """The bitmap the program shows for a type in one state and orientation."""
    img = images[name]
    if rule == "N":
        return img
    if rule == "S" or (rule == "SR" and state == 0):
        return img if o % 2 == 0 else rotate(img)
    if gr and state == 1 and o >= 2:
        img = images[gr]
        return img if o == 2 else rotate(img)
    for _ in range(o):
        img = rotate(img)
    return img


GR = {7: "MRKSWIGRBMP", 8: "MRKSWMGRBMP"}


def symbol_sheet(images):
    """Every element type in every state and orientation on a cell grid."""
    cat = S.catalogue()
    rows = len(cat)
    sheet = RGB(10 + 3 * (4 * 32 + 8), rows * 32 + 10, BG)
    y = 5
    for (t, names, rule) in cat:
        x = 5
        for state in range(3):
            for o in range(4):
                name = names[state]
                if name:
                    img = oriented(images, name, rule, state, o, GR.get(t))
                    sheet.put(img, x + 4 * 0, y - 0)
                x += 32
            x += 8
        y += 32
    return sheet


def layout_sheet(images, cells, trains, path, cols, rows, sprites=None):
    """cells: {(x, y): (type, orientation, state)}; drawn as the program
    draws them, 4 pixels up and left of each cell."""
    sheet = RGB(cols * 20, rows * 20, BG)
    sheet.grid(0, 0, cols, rows)
    cat = {t: (names, rule) for (t, names, rule) in S.catalogue()}
    for (x, y), (t, o, st) in sorted(cells.items()):
        names, rule = cat[t]
        name = names[st]
        if name:
            sheet.put(oriented(images, name, rule, st, o, GR.get(t)), x * 20 - 4, y * 20 - 4)
    for (img, px, py) in trains:
        sheet.put(img, px, py)
    sheet.save(path, 3)


def train_images(sheets):
    """(type, colour) -> the 32 images the program cuts from the sheets."""
    from . import sprites as SP
    out = {}
    for (name, t, _) in SP.SHEETS:
        for (col, var) in SP.SHEET_COLOURS[t]:
            frames = [SP.cut_frame(sheets[name], k, col, var) for k in range(5)]
            out[(t, col)] = SP.orientations(frames)
    return out


def compose(images, sheets, cells, trains, cols, rows, grid=False):
    """The layout as the program shows it; None where nothing is drawn."""
    sheet = RGB(cols * 20, rows * 20, None)
    if grid:
        sheet.rect(0, 0, sheet.w, sheet.h, BG)
        sheet.grid(0, 0, cols, rows)
    cat = {t: (names, rule) for (t, names, rule) in S.catalogue()}
    for (x, y), (t, o, st) in sorted(cells.items()):
        names, rule = cat[t]
        if names[st]:
            sheet.put(oriented(images, names[st], rule, st, o, GR.get(t)), x * 20 - 4, y * 20 - 4)
    imgs = train_images(sheets)
    for (t, col, (cx, cy), o) in trains:
        im = imgs[(t, col)][o]
        sheet.put(im, cx * 20 + 10 - im.w // 2, cy * 20 + 10 - im.h // 2)
    return sheet


def sheets_of(images, sheets, cells, trains):
    """The contact sheets: symbols, a layout, sprites, marks and controls."""
    from . import sprites as SP, symbols as SY, ui, cursors as CU
    result = {"symbols": symbol_sheet(images)}
    result["layout"] = compose(images, sheets, cells, trains, 20, 13, grid=True)
    # every frame of every vehicle in two colours, 32 orientations
    imgs = train_images(sheets)
    out = RGB(110 + 32 * 20, 10 * 46 + 30, BG)
    y = 4
    for (name, t, _) in SP.SHEETS:
        out.put(sheets[name], 2, y, transparent=S.GROUND)
        for ci, (col, var) in enumerate(SP.SHEET_COLOURS[t][:2]):
            for o, im in enumerate(imgs[(t, col)]):
                out.put(im, 110 + o * 20 + (20 - im.w) // 2, y + ci * 22 + (20 - im.h) // 2)
        y += 46
    out.put(SP.halo(), 2, y)
    result["sprites"] = out
    # marks, controls, cursors, icon
    out = RGB(560, 260, (236, 236, 236))
    x = 4
    for name, im in sorted(list(SY.polarity_arrows().items()) + list(SY.slope_marks().items())):
        for o in range(4):
            c = im
            for _ in range(o):
                c = rotate(c)
            out.rect(x, 4 + o * 30, x + 28, 4 + o * 30 + 28, (255, 255, 255))
            out.put(images["MRKSTRBMP" if "STR" in name else ("MOKCRVBMP" if "CRV" in name and name.startswith("POL") else "MRKCRVBMP")] if o == 0 else c, x, 4 + o * 30)
            out.put(c, x, 4 + o * 30)
        x += 32
    faces = [ui.power_switch(True), ui.power_switch(False), ui.knob_face(False),
             ui.knob_face(True), ui.slider_face(), ui.control_panel()]
    x = 4
    for f in faces:
        out.put(f, x, 130, transparent=None, palette=None)
        x += f.w + 6
    out.put(ui.slider_button(), x, 130)
    x = 4
    for name, (cur, hot) in sorted(CU.cursors().items()):
        c = RGB(32, 32, (0, 128, 128))
        for yy in range(32):
            for xx in range(32):
                v = cur.px[yy][xx]
                if v is not None:
                    c.px[yy][xx] = (0, 0, 0) if v == 0 else (255, 255, 255)
        c.px[hot[1]][hot[0]] = (255, 0, 255)
        for yy in range(32):
            out.px[224 + yy][x:x + 32] = c.px[yy]
        x += 36
    for size in (32, 16):
        rows, mask = CU.train_icon(size)
        for yy in range(size):
            for xx in range(size):
                if not mask[yy][xx]:
                    from .bmpio import BASE16
                    out.px[224 + yy][x + xx] = BASE16[rows[yy][xx]]
        x += 36
    result["controls"] = out
    return result


def all_sheets(folder, images, sheets, cells, trains):
    import os
    for name, sheet in sheets_of(images, sheets, cells, trains).items():
        sheet.save(os.path.join(folder, name + ".png"), 3 if name == "layout" else 2)


def contact(path, images, sheets, cells, trains):
    """One picture of the whole set, at twice its size."""
    parts = sheets_of(images, sheets, cells, trains)
    sym, lay, spr, ctl = (parts[k] for k in ("symbols", "layout", "sprites", "controls"))
    w = sym.w + 8 + max(lay.w, spr.w, ctl.w)
    h = max(sym.h, lay.h + spr.h + ctl.h + 16)
    out = RGB(w, h, (236, 236, 236))
    out.put(sym, 0, 0, transparent=None, palette=None)
    x = sym.w + 8
    out.put(lay, x, 0, transparent=None, palette=None)
    out.put(spr, x, lay.h + 8, transparent=None, palette=None)
    out.put(ctl, x, lay.h + spr.h + 16, transparent=None, palette=None)
    out.save(path, 2)
