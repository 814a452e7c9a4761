#!/usr/bin/env python3
"""Draws every bitmap, cursor and icon of the program and writes them under
resources/art/ together with the resource-script fragment art.rc.

    python3 resources/art/generate.py            # regenerate the set
    python3 resources/art/generate.py --preview DIR   # also contact sheets

The output is deterministic: running it twice gives the same bytes."""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from gen import bmpio, cursors, sprites, symbols, ui  # noqa: E402
from gen.bmpio import SHARED256  # noqa: E402


class Writer:
    def __init__(self, root):
        self.root = root
        self.entries = []          # (section, name, kind, relative path)

    def path(self, sub, fname):
        d = os.path.join(self.root, sub)
        os.makedirs(d, exist_ok=True)
        return os.path.join(d, fname), "art/%s/%s" % (sub, fname)

    def shared(self, section, name, canvas):
        """An 8-bit image with the shared table widened to 256 entries."""
        full, rel = self.path("bmp", name.lower() + ".bmp")
        bmpio.write_bmp(full, canvas.w, canvas.h, canvas.px, 8, SHARED256)
        self.entries.append((section, name, "BITMAP", rel))

    def mono(self, section, name, rows):
        full, rel = self.path("bmp", name.lower() + ".bmp")
        bmpio.write_bmp(full, len(rows[0]), len(rows), rows, 1,
                        [(0, 0, 0), (255, 255, 255)])
        self.entries.append((section, name, "BITMAP", rel))

    def rgb(self, section, name, pic, force24=False, fname=None):
        full, rel = self.path("bmp", (fname or name.lower()) + ".bmp")
        bmpio.write_rgb_bmp(full, pic.w, pic.h, pic.px, force24)
        self.entries.append((section, name, "BITMAP", rel))

    def file(self, section, name, fname, pic, force24=False):
        """A picture the program also reads as a file from its own folder;
        the resource of that name is the same file."""
        full, rel = self.path("files", fname)
        bmpio.write_rgb_bmp(full, pic.w, pic.h, pic.px, force24)
        self.entries.append((section, name, "BITMAP", rel))

    def cursor(self, name, cur, hotspot):
        full, rel = self.path("cur", name.lower() + ".cur")
        xor, and_ = cur.masks()
        bmpio.write_cur(full, 32, 32, hotspot, xor, and_)
        self.entries.append(("Cursors", name, "CURSOR", rel))

    def icon(self, name, images):
        full, rel = self.path("ico", name.lower() + ".ico")
        bmpio.write_ico(full, images)
        self.entries.append(("Icons", name, "ICON", rel))

    def script(self):
        lines = ["// Bitmaps, cursors and icons of the program, written by",
                 "// resources/art/generate.py: edit the generator, not this file.",
                 "// Paths are relative to resources/."]
        section = None
        for (sec, name, kind, rel) in self.entries:
            if sec != section:
                lines += ["", "// " + sec]
                section = sec
            lines.append('%-15s %-6s "%s"' % (name, kind, rel))
        with open(os.path.join(self.root, "art.rc"), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def fuzz_masks():
    """The tunnel shading masks: 0 black (darkens), 1 white (keeps)."""
    rules = {
        "FUZZSTR0BMP": lambda x, y: (x + y) % 2 == 0,
        "FUZZCRV0BMP": lambda x, y: x >= y and (x + y) % 2 == 0,
        "FUZZCRV1BMP": lambda x, y: x + y >= 19 and (x + y) % 2 == 1,
        "FUZZCRV2BMP": lambda x, y: x <= y and (x + y) % 2 == 0,
        "FUZZCRV3BMP": lambda x, y: x + y <= 19 and (x + y) % 2 == 1,
        "FUZZBRI0BMP": lambda x, y: (y <= 3 or y >= 16) and (x + y) % 2 == 0,
        "FUZZBRI1BMP": lambda x, y: (x <= 3 or x >= 16) and (x + y) % 2 == 0,
    }
    return {name: [[0 if f(x, y) else 1 for x in range(20)] for y in range(20)]
            for name, f in rules.items()}


def start_layout():
    """A small layout drawn with the element symbols, for the start picture
    and the previews: an oval with a siding, a tunnel, a bridge, crossings
    and a few devices. Returns the cells and the trains on them."""
    cells = {}

    def put(x, y, t, o=0, s=0):
        cells[(x, y)] = (t, o, s)
    for x in range(2, 16):
        put(x, 1, 2)
        put(x, 8, 2)
    put(1, 1, 6, 1)
    put(16, 1, 6, 2)
    put(1, 8, 6, 0)
    put(16, 8, 6, 3)
    for y in range(2, 8):
        put(1, y, 2, 1)
        put(16, y, 2, 1)
    # a branch inside the oval, ending at a buffer stop
    put(4, 1, 7, 2, 1)
    for y in (2, 3, 4):
        put(4, y, 2, 1)
    put(4, 5, 6, 0)
    for x in range(5, 13):
        put(x, 5, 2)
    put(6, 5, 10)
    put(11, 5, 27)
    put(13, 5, 1)
    # a line across everything
    put(9, 0, 1, 3)
    put(9, 1, 4)
    for y in (2, 3, 4, 6, 7, 9, 11):
        put(9, y, 2, 1)
    put(9, 5, 4)
    put(9, 8, 5)
    put(9, 10, 11, 1, 2)
    put(9, 12, 1, 1)
    # a siding off the bottom straight
    put(5, 8, 8, 0, 2)
    put(5, 9, 2, 1)
    put(5, 10, 29, 0)
    put(6, 10, 2)
    put(7, 10, 1)
    # devices on the oval
    put(11, 1, 3, 0, 1)
    put(12, 1, 27)
    put(13, 1, 25)
    put(14, 1, 25)
    put(7, 1, 46)
    put(13, 8, 18, 2, 2)
    put(11, 8, 10)
    put(16, 3, 28, 2)
    put(16, 6, 28, 0)
    put(18, 4, 17, 0, 2)
    put(18, 6, 48)
    # trains: (type, colour, cell, orientation index)
    trains = [(2, 7, (6, 1), 0), (5, 1, (5, 1), 0), (5, 1, (3, 1), 0),
              (1, 3, (1, 4), 24), (6, 5, (1, 3), 24), (7, 8, (1, 2), 24),
              (8, 2, (12, 8), 16), (9, 2, (11, 8), 16), (10, 2, (10, 8), 16)]
    return cells, trains


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=HERE, help="output folder (default: beside this script)")
    ap.add_argument("--preview", help="folder for contact sheets (PNG)")
    args = ap.parse_args()
    w = Writer(args.out)

    # the palette carrier and the element symbols
    w.shared("Palette", "MRKBANGBMP", symbols.palette_bitmap())
    images = {}
    for name in sorted(symbols.SYMBOLS):
        images[name] = symbols.draw_symbol(name)
    for (t, names, rule) in symbols.catalogue():
        for name in dict.fromkeys(n for n in names if n):
            if not any(e[1] == name for e in w.entries):
                w.shared("Element symbols", name, images[name])
    for name in ("MRKSWIGRBMP", "MRKSWMGRBMP"):
        w.shared("Element symbols", name, images[name])

    # marks drawn over the symbols
    for name, img in sorted(symbols.polarity_arrows().items()):
        w.shared("Polarity arrows", name, img)
    for name, img in sorted(symbols.slope_marks().items()):
        w.shared("Slope marks", name, img)
    for name, rows in fuzz_masks().items():
        w.mono("Tunnel shading masks", name, rows)

    # train sprites
    sheets = sprites.sheets()
    for (name, _, _) in sprites.SHEETS:
        w.shared("Train sprite sheets", name, sheets[name])
    w.shared("Train sprite sheets", "HALO_BMP", sprites.halo())

    # controls
    w.rgb("Controls", "ON_OFF_ON", ui.power_switch(True))
    w.rgb("Controls", "ON_OFF_OFF", ui.power_switch(False))
    w.rgb("Controls", "MRKBUTBMP", ui.knob_face(False))
    w.rgb("Controls", "MRKBUTPBMP", ui.knob_face(True))
    w.rgb("Controls", "SLIDETRAF", ui.slider_face())
    w.shared("Controls", "SLIDE_BUT", ui.slider_button())
    w.rgb("Controls", "MRKCTRLBMP", ui.control_panel())
    w.rgb("Controls", "SPEFBUT", ui.pattern((255, 255, 0), (160, 140, 0), "stripes"))
    w.rgb("Controls", "DRKREDB", ui.pattern((112, 0, 0), (72, 0, 0), "checker"))
    w.rgb("Controls", "DRKGREENB", ui.pattern((0, 104, 0), (0, 64, 0), "checker"))

    # backgrounds and the start picture
    w.rgb("Backgrounds", "TABRBMPGA", ui.grass())
    w.rgb("Backgrounds", "TABRBMPGD", ui.dark_green())
    w.rgb("Backgrounds", "TABRBMPPS", ui.soft_pattern())
    w.rgb("Backgrounds", "TABRBMPW", ui.flat((255, 255, 255)))
    w.rgb("Backgrounds", "TABRBMPGR", ui.flat((224, 224, 224)))
    w.rgb("Backgrounds", "TABRBMPBL", ui.flat((0, 0, 0)))
    w.rgb("Backgrounds", "TABRBMPCR", ui.flat((255, 250, 232)))
    pattern = ui.bitmap_pattern()
    w.file("Backgrounds", "BPATTERN", "bpattern.bmp", pattern, force24=True)
    from gen import preview
    cells, trains = start_layout()
    lay = preview.compose(images, sheets, cells, trains, 20, 13)
    start = ui.start_picture((lay.w, lay.h, lay.px, 40, 110))
    w.file("Start picture", "STARTPICT", "kolvstart.bmp", start)

    # cursors and the icon
    for name, (cur, hot) in sorted(cursors.cursors().items()):
        w.cursor(name, cur, hot)
    icons = []
    for size in (32, 16):
        rows, mask = cursors.train_icon(size)
        icons.append((size, size, 4, bmpio.BASE16, rows, mask))
    w.icon("TrainIcon", icons)

    w.script()
    from gen import preview as pv
    pv.contact(os.path.join(args.out, "contact.png"), images, sheets, cells, trains)

    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        preview.all_sheets(args.preview, images, sheets, cells, trains)


if __name__ == "__main__":
    main()
