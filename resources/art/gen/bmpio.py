"""Writers for the picture formats the program loads: BMP (1, 4, 8, 24 bits,
uncompressed, rows bottom-up), monochrome CUR, ICO, and PNG for previews."""

import struct
import zlib

# The shared 16-colour table (red, green, blue), in the order the program's
# palette indices rely on.
BASE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
# The same table widened to 256 entries (entry i is colour i mod 16): the
# table of every 8-bit symbol, mark and sprite sheet.
SHARED256 = [BASE16[i % 16] for i in range(256)]


def stride(width, bpp):
    return ((width * bpp + 31) // 32) * 4


def _pack_row(row, bpp):
    if bpp == 8:
        return bytes(row)
    if bpp == 24:
        return b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
    out = bytearray()
    per = 8 // bpp
    for i in range(0, len(row), per):
        v = 0
        for k in range(per):
            v <<= bpp
            if i + k < len(row):
                v |= row[i + k] & ((1 << bpp) - 1)
        out.append(v)
    return bytes(out)


def dib_bytes(width, height, rows, bpp, palette=None):
    """Info header, colour table and pixels of a bottom-up DIB. rows are given
    top row first; each is a list of indices (or RGB tuples for 24 bits)."""
    assert len(rows) == height and all(len(r) == width for r in rows)
    st = stride(width, bpp)
    pixels = bytearray()
    for row in reversed(rows):
        data = _pack_row(row, bpp)
        pixels += data + bytes(st - len(data))
    ncol = 0 if bpp > 8 else (len(palette) if palette else 1 << bpp)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0,
                         len(pixels), 0, 0, ncol, 0)
    table = b""
    if bpp <= 8:
        pal = list(palette) + [(0, 0, 0)] * (ncol - len(palette))
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    return header + table + bytes(pixels)


def write_bmp(path, width, height, rows, bpp, palette=None):
    dib = dib_bytes(width, height, rows, bpp, palette)
    ncol = struct.unpack_from("<I", dib, 32)[0]
    offset = 14 + 40 + 4 * ncol
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib)


def write_rgb_bmp(path, width, height, rows, force24=False):
    """Writes an RGB picture at the smallest depth that holds its colours
    exactly: 4 or 8 bits with its own table, else 24 bits."""
    colours = sorted({c for row in rows for c in row})
    if force24 or len(colours) > 256:
        write_bmp(path, width, height, rows, 24)
        return
    bpp = 4 if len(colours) <= 16 else 8
    index = {c: i for i, c in enumerate(colours)}
    write_bmp(path, width, height, [[index[c] for c in row] for row in rows],
              bpp, colours)


def _icon_dir(kind, entries):
    """entries: list of (width, height, a, b, data) where a, b are the planes
    and bit count (icons) or the hot spot (cursors)."""
    out = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for (w, h, a, b, data, ncol) in entries:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, ncol, 0, a, b,
                           len(data), offset)
        offset += len(data)
        body += data
    return out + body


def _mask_bytes(width, height, mask_rows):
    st = stride(width, 1)
    out = bytearray()
    for row in reversed(mask_rows):
        data = _pack_row(row, 1)
        out += data + bytes(st - len(data))
    return bytes(out)


def _icon_image(width, height, rows, bpp, palette, mask_rows):
    """One icon or cursor image: a DIB of double height (XOR picture, then the
    AND mask), as the platform stores them."""
    dib = dib_bytes(width, height, rows, bpp, palette)
    header = bytearray(dib[:40])
    mask = _mask_bytes(width, height, mask_rows)
    struct.pack_into("<i", header, 8, height * 2)
    struct.pack_into("<I", header, 20, len(dib) - 40 - 4 * len(palette) + len(mask))
    return bytes(header) + dib[40:] + mask


def write_cur(path, width, height, hotspot, xor_rows, and_rows):
    img = _icon_image(width, height, xor_rows, 1, [(0, 0, 0), (255, 255, 255)],
                      and_rows)
    with open(path, "wb") as f:
        f.write(_icon_dir(2, [(width, height, hotspot[0], hotspot[1], img, 2)]))


def write_ico(path, images):
    """images: list of (width, height, bpp, palette, rows, and_rows)."""
    entries = []
    for (w, h, bpp, palette, rows, and_rows) in images:
        img = _icon_image(w, h, rows, bpp, palette, and_rows)
        entries.append((w, h, 1, bpp, img, len(palette) if bpp < 8 else 0))
    with open(path, "wb") as f:
        f.write(_icon_dir(1, entries))


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))
