#!/usr/bin/env python3
"""Draws Tervane's icon and bitmaps and writes them as ICO and BMP files.

    draw-pictures.py OUTDIR [--preview DIR]

Every picture is a set of shapes given as signed distance functions in the
design pixels of its smallest size; each size is rendered from the same
shapes, anti-aliased, so the four sizes of a picture look alike.

Bitmaps are 32 bits per pixel: alpha is the coverage (not premultiplied),
and the colour channels hold the picture laid over the button-face grey, so
a plain or colour-keyed blit (key: a corner pixel) looks right on a button
face and an alpha blend looks right on any background but for a faint edge. --preview also writes each
picture as a PNG for people to look at. Standard library only.
"""
import math
import os
import struct
import sys
import zlib

# Palette.
BLUE = (37, 99, 235)
BLUE_DARK = (30, 58, 138)
BLUE_LIGHT = (219, 234, 254)
SLATE = (71, 85, 105)
SLATE_LIGHT = (148, 163, 184)
WHITE = (255, 255, 255)
AMBER = (251, 191, 36)
AMBER_DARK = (217, 119, 6)
BROWN = (124, 45, 18)
RED = (220, 38, 38)
FACE_GREY = (240, 240, 240)


# ---- signed distance functions (negative inside), design units ----

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return d


def segment(ax, ay, bx, by, width):
    """A stroke with round ends."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return d


def arc(cx, cy, r, start, end, width):
    """A stroke along a circle from angle start to end (degrees, counter-
    clockwise on screen, 0 = east), round ends."""
    a0, a1 = math.radians(start), math.radians(end)
    span = (a1 - a0) % (2 * math.pi) or 2 * math.pi
    ends = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in (a0, a1)]

    def d(x, y):
        angle = math.atan2(cy - y, x - cx)
        if (angle - a0) % (2 * math.pi) <= span:
            dist = abs(math.hypot(x - cx, y - cy) - r)
        else:
            dist = min(math.hypot(x - ex, y - ey) for ex, ey in ends)
        return dist - width / 2
    return d


def polygon(points):
    n = len(points)

    def d(x, y):
        best = float("inf")
        sign = 1.0
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            c1, c2, c3 = y >= ay, y < by, ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                sign = -sign
        return sign * best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def inset(shape, amount):
    return lambda x, y: shape(x, y) + amount


def rotated(shape, cx, cy, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda x, y: shape(cx + (x - cx) * c + (y - cy) * s, cy - (x - cx) * s + (y - cy) * c)


# ---- rendering ----

class Canvas:
    """Premultiplied RGBA floats; shapes are painted over one another."""

    def __init__(self, width, height, scale, offset=(0.0, 0.0)):
        self.width, self.height, self.scale = width, height, scale
        self.offset = offset
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def _coverage(self, shape):
        s, (ox, oy) = self.scale, self.offset
        for j in range(self.height):
            y = (j + 0.5 - oy) / s
            row = j * self.width
            for i in range(self.width):
                dist = shape((i + 0.5 - ox) / s, y) * s  # in pixels
                if dist < 0.5:
                    yield row + i, 1.0 if dist <= -0.5 else 0.5 - dist

    def fill(self, shape, color, opacity=1.0):
        r, g, b = (c / 255.0 for c in color)
        for k, cov in self._coverage(shape):
            a = cov * opacity
            p = self.px[k]
            keep = 1.0 - a
            p[0] = r * a + p[0] * keep
            p[1] = g * a + p[1] * keep
            p[2] = b * a + p[2] * keep
            p[3] = a + p[3] * keep

    def erase(self, shape):
        for k, cov in self._coverage(shape):
            p = self.px[k]
            for c in range(4):
                p[c] *= 1.0 - cov

    def rgba(self, backdrop=FACE_GREY):
        """Rows top to bottom of (r, g, b, a) bytes, alpha the coverage (not
        premultiplied). The colour channels hold the picture laid over
        `backdrop`, or with None its own colours (icons: the system blends)."""
        out = []
        for p in self.px:
            a = p[3]
            if backdrop is None:
                rgb = tuple(min(255, round(p[c] / a * 255)) if a > 0 else 0 for c in range(3))
            else:
                rgb = tuple(min(255, round((p[c] + backdrop[c] / 255.0 * (1.0 - a)) * 255)) for c in range(3))
            out.append(rgb + (round(a * 255),))
        return out


def bmp_bytes(width, height, pixels):
    """A 32-bpp bottom-up BMP file with its alpha in the fourth byte."""
    rows = []
    for j in range(height - 1, -1, -1):
        rows.append(b"".join(bytes((b, g, r, a)) for r, g, b, a in pixels[j * width:(j + 1) * width]))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(data), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + data


def icon_image_bytes(size, pixels):
    """One icon image: a BMP without file header, double height, AND mask."""
    xor = bmp_bytes(size, size, pixels)[14 + 40:]
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for j in range(size - 1, -1, -1):
        row = bytearray(mask_stride)
        for i in range(size):
            if pixels[j * size + i][3] == 0:
                row[i // 8] |= 0x80 >> (i % 8)
        mask += row
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + bytes(mask)


def png_bytes(width, height, pixels):
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in pixels[j * width:(j + 1) * width]) for j in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (size, pixels); 256 px goes in as PNG, the rest as BMP."""
    blobs = [png_bytes(s, s, p) if s >= 256 else icon_image_bytes(s, p) for s, p in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, _), blob in zip(images, blobs):
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


# ---- the pictures (design units = pixels of the smallest size) ----

def draw_emblem(c, detail=True):
    """A sheet of paper with a clock: the program's mark, 48 x 48."""
    sheet = polygon([(8, 4), (26, 4), (35, 13), (35, 44), (8, 44)])
    c.fill(inset(sheet, -0.3), SLATE)
    c.fill(inset(sheet, 1.4), WHITE)
    fold = polygon([(26, 4), (26, 13), (35, 13)])
    c.fill(inset(fold, -0.3), SLATE)
    c.fill(inset(fold, 1.2), BLUE_LIGHT)
    if detail:
        for y, x1 in ((15, 22), (20, 28), (25, 24)):
            c.fill(segment(13, y, x1, y, 2.2), SLATE_LIGHT)
    # Clock badge with a white halo that parts it from the sheet.
    cx, cy = 32.5, 33.5
    c.fill(circle(cx, cy, 13.5), WHITE)
    c.fill(circle(cx, cy, 12), BLUE)
    c.fill(circle(cx, cy, 9.2), WHITE)
    if detail:
        for k in range(4):
            a = math.radians(90 * k)
            c.fill(circle(cx + 7.2 * math.cos(a), cy + 7.2 * math.sin(a), 0.9), SLATE_LIGHT)
    c.fill(segment(cx, cy, cx, cy - 6.3, 2.2), BLUE_DARK)
    c.fill(segment(cx, cy, cx + 4.4, cy + 2.6, 2.2), BLUE_DARK)
    c.fill(circle(cx, cy, 1.7), AMBER_DARK)


def draw_heart(c, cx, cy, size, color):
    r = size * 0.27
    lobes = union(circle(cx - r * 0.95, cy - r * 0.35, r), circle(cx + r * 0.95, cy - r * 0.35, r))
    point = polygon([(cx - r * 1.85, cy - r * 0.05), (cx + r * 1.85, cy - r * 0.05), (cx, cy + r * 2.0)])
    c.fill(union(lobes, point), color)


# A small geometric stroke font: each letter is a list of strokes in units of
# the x-height (baseline at y = 1, x-height top at y = 0, cap top at -0.45).
def letter_strokes(ch):
    r = 0.5
    if ch == "D":
        return 0.95, [("seg", 0.05, -0.45, 0.05, 1.0), ("seg", 0.05, -0.45, 0.25, -0.45),
                      ("seg", 0.05, 1.0, 0.25, 1.0), ("arc", 0.25, 0.275, 0.725, -90, 90)]
    if ch == "o":
        return 1.0, [("arc", r, r, r, 0, 360)]
    if ch == "n":
        return 0.9, [("seg", 0.05, 0.0, 0.05, 1.0), ("arc", 0.45, 0.4, 0.4, 0, 180),
                     ("seg", 0.85, 0.4, 0.85, 1.0)]
    if ch == "a":
        return 1.05, [("arc", r, r, r, 0, 360), ("seg", 1.0, 0.0, 1.0, 1.0)]
    if ch == "t":
        return 0.55, [("seg", 0.25, -0.35, 0.25, 1.0), ("seg", 0.0, 0.0, 0.55, 0.0)]
    if ch == "e":
        return 1.0, [("arc", r, r, r, 0, 320), ("seg", 0.0, r, 1.0, r)]
    raise ValueError(ch)


def draw_text(c, text, x, baseline, xheight, width, color, gap=0.32):
    for ch in text:
        advance, strokes = letter_strokes(ch)
        for kind, *a in strokes:
            if kind == "seg":
                ax, ay, bx, by = a
                c.fill(segment(x + ax * xheight, baseline + (ay - 1) * xheight,
                               x + bx * xheight, baseline + (by - 1) * xheight, width), color)
            else:
                cx, cy, rr, start, end = a
                c.fill(arc(x + cx * xheight, baseline + (cy - 1) * xheight, rr * xheight, start, end, width), color)
        x += (advance + gap) * xheight


def text_width(text, xheight, gap=0.32):
    return sum(letter_strokes(ch)[0] for ch in text) * xheight + gap * xheight * (len(text) - 1)


def draw_donate(c):
    """A pill-shaped button with a heart and "Donate", 140 x 22."""
    pill = box(0.5, 0.5, 139.5, 21.5, 10.5)
    c.fill(pill, AMBER_DARK)
    c.fill(inset(pill, 1.1), AMBER)
    xh, stroke = 7.2, 1.7
    label = text_width("Donate", xh)
    heart, space = 11.0, 7.0
    x = (140 - (heart + space + label)) / 2
    draw_heart(c, x + heart / 2, 11.0, heart, RED)
    draw_text(c, "Donate", x + heart + space, 15.2, xh, stroke, BROWN)


def gear(cx, cy, body, tooth, teeth=8):
    shapes = [circle(cx, cy, body)]
    for k in range(teeth):
        shapes.append(rotated(box(cx - tooth[0] / 2, cy - tooth[1], cx + tooth[0] / 2, cy, 0.6),
                              cx, cy, k * 360 / teeth))
    return union(*shapes)


def draw_advanced(c):
    """Two 16 x 16 glyphs side by side: the button up (a grey gear) and down
    (a blue gear)."""
    for left, color in ((0, SLATE), (16, BLUE)):
        cx, cy = left + 8, 8
        c.fill(subtract(gear(cx, cy, 5.0, (3.0, 7.2)), circle(cx, cy, 2.1)), color)


def draw_filter(c):
    """A funnel, 16 x 16: a filter is active."""
    funnel = polygon([(1.5, 2.0), (14.5, 2.0), (9.6, 8.2), (9.6, 13.2), (6.4, 14.8), (6.4, 8.2)])
    c.fill(inset(funnel, -0.5), BLUE_DARK)
    c.fill(inset(funnel, 0.6), BLUE)


# Sizes per DPI class 1..4: (width, height) in pixels.
PICTURES = [
    # name, base id, design size, sizes, painter
    ("about", 500, (48, 48), [(48, 48), (72, 72), (96, 96), (128, 128)], lambda c: draw_emblem(c)),
    ("donate", 100, (140, 22), [(140, 22), (175, 28), (210, 33), (245, 38)], draw_donate),
    ("advanced", 300, (32, 16), [(32, 16), (48, 24), (64, 32), (96, 48)], draw_advanced),
    ("filter", 400, (16, 16), [(16, 16), (24, 24), (32, 32), (48, 48)], draw_filter),
]
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]


def render(design, size, painter, backdrop=FACE_GREY):
    scale = min(size[0] / design[0], size[1] / design[1])
    offset = ((size[0] - design[0] * scale) / 2, (size[1] - design[1] * scale) / 2)
    c = Canvas(size[0], size[1], scale, offset)
    painter(c)
    return c.rgba(backdrop)


def write(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    preview = argv[argv.index("--preview") + 1] if "--preview" in argv else None
    os.makedirs(out, exist_ok=True)
    if preview:
        os.makedirs(preview, exist_ok=True)
    for name, base, design, sizes, painter in PICTURES:
        for dpi_class, size in enumerate(sizes, start=1):
            pixels = render(design, size, painter)
            write(os.path.join(out, "%s-%d.bmp" % (name, dpi_class)), bmp_bytes(size[0], size[1], pixels))
            if preview:
                write(os.path.join(preview, "%d-%s-%d.png" % (base + dpi_class, name, dpi_class)),
                      png_bytes(size[0], size[1], pixels))
    icons = [(s, render((48, 48), (s, s), lambda c, s=s: draw_emblem(c, detail=s >= 32), None))
             for s in ICON_SIZES]
    write(os.path.join(out, "tervane.ico"), ico_bytes(icons))
    if preview:
        for s, pixels in icons:
            write(os.path.join(preview, "icon-%d.png" % s), png_bytes(s, s, pixels))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
