#!/usr/bin/env python3
"""Converts an X window dump (XWD, as written by xwd or Xvfb -fbdir) to PNG.

    xwd-to-png.py IN.xwd OUT.png [LEFT TOP RIGHT BOTTOM [MARGIN]]

With a rectangle, only that part of the screen (grown by MARGIN pixels on
each side, default 12, kept inside the screen) is written. Handles the
24- and 32-bit TrueColor ZPixmap dumps X servers write; standard library only.
"""
import struct
import sys
import zlib


def read_xwd(data, rect=None):
    """(width, height, rgb rows) of the dump, or of its part inside rect
    (left, top, right, bottom; clamped to the screen by the caller)."""
    header_size, version = struct.unpack(">II", data[:8])
    if version != 7:
        raise ValueError("not an XWD version 7 file")
    fields = struct.unpack(">25I", data[:100])
    (_, _, pixmap_format, depth, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, _, red_mask, green_mask, blue_mask, _, _, ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("unsupported dump: format %d, %d bits per pixel" % (pixmap_format, bits_per_pixel))
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s
    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]
    left, top, right, bottom = rect or (0, 0, width, height)
    count = right - left
    rows = []
    for y in range(top, bottom):
        at = start + y * bytes_per_line + left * step
        line = data[at:at + count * step]
        if step == 4:
            values = struct.unpack(order + "%dI" % count, line)
        else:
            values = [int.from_bytes(line[i:i + 3], "little" if order == "<" else "big")
                      for i in range(0, len(line), 3)]
        row = bytearray()
        for v in values:
            for mask, s in shifts:
                row.append((v & mask) >> s)
        rows.append(bytes(row))
    return count, bottom - top, rows


def screen_size(data):
    return struct.unpack(">I", data[16:20])[0], struct.unpack(">I", data[20:24])[0]


def write_png(path, width, rows):
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main(argv):
    if len(argv) not in (3, 7, 8):
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    width, height = screen_size(data)
    left, top, right, bottom = 0, 0, width, height
    if len(argv) >= 7:
        margin = int(argv[7]) if len(argv) == 8 else 12
        l, t, r, b = (int(v) for v in argv[3:7])
        left, top = max(0, l - margin), max(0, t - margin)
        right, bottom = min(width, r + margin), min(height, b + margin)
        if right <= left or bottom <= top:
            left, top, right, bottom = 0, 0, width, height
    count, _, rows = read_xwd(data, (left, top, right, bottom))
    write_png(argv[2], count, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
