#!/usr/bin/env python3
"""Draws drosmel's icons and the logo bitmap and writes them as .ico and .bmp.

Usage: make_images.py OUTPUT_DIR

Run by the build (res/CMakeLists.txt) into the build tree, so the pictures
live here as code and no binary image is kept in the repository. Standard
library only.

Every picture uses the 16-colour VGA palette at 4 bits per pixel: the image
list of the job list and the button drawing work with any depth, and the
logo has to be a 16-colour bitmap anyway. A picture is a list of shapes in
pixel coordinates, painted back to front; each pixel takes the colour that
covers most of its 4 x 4 sub-samples, so the same drawing works at every
size from 13 to 60 pixels. Uncovered pixels are transparent (icon mask
set).
"""
import math
import os
import struct
import sys

# The VGA palette, index -> (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_RED, DARK_GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)

SUB = 4  # sub-samples per pixel and axis


# --- shapes: each is (contains(x, y) -> bool, colour) -----------------------

def rect(x0, y0, x1, y1, colour):
    return (lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)


def disc(cx, cy, r, colour):
    return (lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def stroke(points, width, colour):
    """A polyline of the given width with round joints."""
    half = width / 2.0
    segs = list(zip(points, points[1:]))

    def contains(x, y):
        return any(_segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in segs)
    return (contains, colour)


def polygon(points, colour):
    def contains(x, y):
        inside = False
        n = len(points)
        for i in range(n):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                inside = not inside
        return inside
    return (contains, colour)


def gear(cx, cy, r_outer, r_inner, teeth, colour):
    """A gear wheel: a disc of r_inner with `teeth` square teeth out to r_outer."""
    def contains(x, y):
        r = math.hypot(x - cx, y - cy)
        if r <= r_inner:
            return True
        if r > r_outer:
            return False
        angle = math.atan2(y - cy, x - cx) * teeth / (2 * math.pi)
        return (angle - math.floor(angle)) < 0.5
    return (contains, colour)


def render(width, height, shapes):
    """Rows top to bottom of palette indices, None where nothing covers."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            votes = {}
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    colour = None
                    for contains, c in reversed(shapes):
                        if contains(x, y):
                            colour = c
                            break
                    votes[colour] = votes.get(colour, 0) + 1
            row.append(max(votes, key=lambda c: (votes[c], c is not None)))
        rows.append(row)
    return rows


# --- the pictures, each a function of its size s ----------------------------

def outlined_rect(x0, y0, x1, y1, edge, fill, line=1.0):
    return [rect(x0, y0, x1, y1, edge), rect(x0 + line, y0 + line, x1 - line, y1 - line, fill)]


def app_icon(s):
    """The application: a yellow folder that an alarm (red disc, white '!') watches."""
    u = s / 32.0
    shapes = []
    shapes += outlined_rect(2 * u, 6 * u, 14 * u, 11 * u, OLIVE, YELLOW, max(1, u))   # folder tab
    shapes += outlined_rect(2 * u, 9 * u, 28 * u, 26 * u, OLIVE, YELLOW, max(1, u))   # folder body
    shapes.append(disc(23 * u, 23 * u, 8 * u, DARK_RED))
    shapes.append(disc(23 * u, 23 * u, 7 * u, RED))
    shapes.append(stroke([(23 * u, 18.5 * u), (23 * u, 23.5 * u)], 2.4 * u, WHITE))
    shapes.append(disc(23 * u, 27 * u, 1.3 * u, WHITE))
    return shapes


def status_error(s):
    """A white cross on a red disc."""
    c = s / 2.0
    r = s / 2.0 - 0.2
    a = s * 0.29
    w = max(1.6, s * 0.14)
    return [
        disc(c, c, r, DARK_RED),
        disc(c, c, r - max(1.0, s / 16.0), RED),
        stroke([(c - a, c - a), (c + a, c + a)], w, WHITE),
        stroke([(c - a, c + a), (c + a, c - a)], w, WHITE),
    ]


def status_done(s):
    """A green tick."""
    pts = [(s * 0.12, s * 0.52), (s * 0.40, s * 0.80), (s * 0.90, s * 0.18)]
    shapes = [stroke(pts, max(2.2, s * 0.20), DARK_GREEN)]
    if s >= 20:
        shapes.append(stroke(pts, s * 0.09, GREEN))
    return shapes


def monitor(s):
    """A monitor on its stand."""
    u = s / 32.0
    line = max(1.0, u)
    shapes = []
    shapes += outlined_rect(2 * u, 3 * u, 30 * u, 23 * u, BLACK, SILVER, line)       # case
    shapes += outlined_rect(5 * u, 6 * u, 27 * u, 20 * u, GREY, TEAL, line)          # screen
    shapes.append(rect(13 * u, 23 * u, 19 * u, 26 * u, GREY))                        # neck
    shapes += outlined_rect(7 * u, 26 * u, 25 * u, 30 * u, BLACK, SILVER, line)      # foot
    return shapes


def paper_pen(s):
    """A sheet of paper with a folded corner, lines of text and a pen."""
    u = s / 32.0
    line = max(1.0, u)
    fold = 7 * u
    x0, y0, x1, y1 = 5 * u, 2 * u, 24 * u, 30 * u
    shapes = [
        polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], BLACK),
        polygon([(x0 + line, y0 + line), (x1 - fold, y0 + line), (x1 - line, y0 + fold),
                 (x1 - line, y1 - line), (x0 + line, y1 - line)], WHITE),
        polygon([(x1 - fold, y0), (x1, y0 + fold), (x1 - fold, y0 + fold)], GREY),
    ]
    for i in range(4):
        y = (12 + 4 * i) * u
        shapes.append(rect(x0 + 3 * u, y, x1 - 4 * u - (4 * u if i == 3 else 0), y + line, NAVY))
    # The pen, from upper right down to its tip at the lower left.
    tip, end = (13 * u, 27 * u), (29 * u, 9 * u)
    shapes.append(stroke([tip, end], max(3.0, 5 * u), BLACK))
    shapes.append(stroke([(tip[0] + 2.5 * u, tip[1] - 2.8 * u), (end[0] - u, end[1] + u)],
                         max(1.0, 2.6 * u), YELLOW))
    shapes.append(disc(tip[0], tip[1], max(0.8, 1.4 * u), BLACK))
    return shapes


def window_gear(s):
    """A window with a blue title bar and a gear wheel in front of it."""
    u = s / 32.0
    line = max(1.0, u)
    shapes = []
    shapes += outlined_rect(1 * u, 2 * u, 27 * u, 24 * u, BLACK, WHITE, line)
    shapes.append(rect(1 * u + line, 2 * u + line, 27 * u - line, 8 * u, NAVY))
    gx, gy = 21 * u, 21 * u
    shapes.append(gear(gx, gy, 10 * u, 7.5 * u, 8, BLACK))
    shapes.append(gear(gx, gy, 10 * u - line, 7.5 * u - line, 8, GREY))
    shapes.append(disc(gx, gy, 3.5 * u, BLACK))
    shapes.append(disc(gx, gy, 3.5 * u - line, WHITE))
    return shapes


# The window asks for its images at their 96 DPI size (status 13, Exit 20,
# Settings and Show Logfile 18) scaled by the dialog font's height, 13
# pixels at 96 DPI: each is drawn at every size the window can ask for up
# to three times that (288 DPI), so that none is ever stretched from
# another size into jagged steps.
FONT_HEIGHTS = range(13, 40)


def window_sizes(size96):
    """The sizes of an image of `size96` pixels at 96 DPI, rounded as MulDiv rounds."""
    return sorted({(size96 * h * 2 + 13) // 26 for h in FONT_HEIGHTS})


# The program's icons: resource name -> (picture, sizes): those the window
# loads, and the usual 16 and 32 (the window's own icon 16 and 32, 48 for
# the shell).
ICONS = {
    "app.ico": (app_icon, [16, 32, 48]),
    "status_error.ico": (status_error, sorted(set(window_sizes(13)) | {32})),
    "status_done.ico": (status_done, sorted(set(window_sizes(13)) | {32})),
    "monitor.ico": (monitor, sorted(set(window_sizes(20)) | {16, 32})),
    "paper_pen.ico": (paper_pen, sorted(set(window_sizes(18)) | {16, 32})),
    "window_gear.ico": (window_gear, sorted(set(window_sizes(18)) | {16, 32})),
}


# --- the logo ---------------------------------------------------------------

FONT = {
    "K": ["1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"],
    "E": ["11111", "1....", "1....", "1111.", "1....", "1....", "11111"],
    "L": ["1....", "1....", "1....", "1....", "1....", "1....", "11111"],
    "B": ["1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."],
    "R": ["1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"],
    "I": [".111.", "..1..", "..1..", "..1..", "..1..", "..1..", ".111."],
    "N": ["1...1", "1...1", "11..1", "1.1.1", "1..11", "1...1", "1...1"],
    "W": ["1...1", "1...1", "1...1", "1.1.1", "1.1.1", "1.1.1", ".1.1."],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "T": ["11111", "..1..", "..1..", "..1..", "..1..", "..1..", "..1.."],
    "C": [".111.", "1...1", "1....", "1....", "1....", "1...1", ".111."],
    "H": ["1...1", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "D": ["1111.", "1...1", "1...1", "1...1", "1...1", "1...1", "1111."],
}


def draw_text(pixels, text, x, y, scale, gap, colour):
    for ch in text:
        for gy, bits in enumerate(FONT[ch]):
            for gx, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[y + gy * scale + dy][x + gx * scale + dx] = colour
        x += 5 * scale + gap


def text_width(text, scale, gap):
    return len(text) * 5 * scale + (len(text) - 1) * gap


LOGO_W, LOGO_H = 85, 41


def logo():
    """ "KELBRIN" in large navy letters, a red bar, "WATCHDIR" small in teal;
    white all around, which the button maps to its face colour."""
    pixels = [[WHITE] * LOGO_W for _ in range(LOGO_H)]
    big_w = text_width("KELBRIN", 2, 2)
    small_w = text_width("WATCHDIR", 1, 1)
    top = (LOGO_H - (14 + 3 + 3 + 3 + 7)) // 2
    draw_text(pixels, "KELBRIN", (LOGO_W - big_w) // 2, top, 2, 2, NAVY)
    for y in range(top + 17, top + 20):
        for x in range((LOGO_W - big_w) // 2, (LOGO_W + big_w) // 2):
            pixels[y][x] = RED
    draw_text(pixels, "WATCHDIR", (LOGO_W - small_w) // 2, top + 23, 1, 1, TEAL)
    return pixels


# --- file formats -----------------------------------------------------------

def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def pack_4bpp(rows):
    """Bottom-up rows of 4-bit indices, each padded to a multiple of 4 bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for i in range(0, len(row), 2):
            hi = row[i]
            lo = row[i + 1] if i + 1 < len(row) else 0
            line.append((hi << 4) | lo)
        line.extend(b"\0" * (-len(line) % 4))
        out += line
    return bytes(out)


def pack_1bpp(rows):
    out = bytearray()
    for row in reversed(rows):
        line = bytearray((len(row) + 7) // 8)
        for i, bit in enumerate(row):
            if bit:
                line[i // 8] |= 0x80 >> (i % 8)
        line.extend(b"\0" * (-len(line) % 4))
        out += line
    return bytes(out)


def info_header(width, height, bits, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 0, 0, 16, 0)


def icon_image(size, shapes):
    rows = render(size, size, shapes)
    colour = pack_4bpp([[0 if c is None else c for c in row] for row in rows])
    mask = pack_1bpp([[c is None for c in row] for row in rows])
    # An icon's header counts colour and mask together: twice the height.
    return info_header(size, 2 * size, 4, len(colour) + len(mask)) + palette_bytes() + colour + mask


def write_ico(path, picture, sizes):
    images = [icon_image(s, picture(s)) for s in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for s, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(header + entries + b"".join(images))


def write_bmp(path, rows):
    pixels = pack_4bpp(rows)
    info = info_header(len(rows[0]), len(rows), 4, len(pixels)) + palette_bytes()
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(file_header + info + pixels)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_images.py OUTPUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (picture, sizes) in ICONS.items():
        write_ico(os.path.join(out, name), picture, sizes)
    write_bmp(os.path.join(out, "logo.bmp"), logo())


if __name__ == "__main__":
    main()
