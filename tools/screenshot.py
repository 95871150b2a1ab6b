#!/usr/bin/env python3
"""Saves a PNG of an X display (the build's Xvfb) or of one window on it.

Usage: screenshot.py DISPLAY OUT.png [X Y W H]
Reads the screen with xwd (x11-apps) and writes the PNG with the standard
library only, so no imaging package is needed.
"""
import struct
import subprocess
import sys
import zlib


def read_xwd(data):
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[0], header[1], header[2], header[3], header[4], header[5]
    bits_per_pixel, bytes_per_line = header[11], header[12]
    ncolors = header[19]
    byte_order = header[7]
    pixels = data[header_size + ncolors * 12:]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported xwd depth %d/%d" % (depth, bits_per_pixel))
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        # LSBFirst stores B G R (X); MSBFirst (X) R G B.
        first = 0 if byte_order == 0 else step - 3
        r, g, b = (first + 2, first + 1, first) if byte_order == 0 else (first, first + 1, first + 2)
        row[0::3] = line[r::step]
        row[1::3] = line[g::step]
        row[2::3] = line[b::step]
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    if len(sys.argv) not in (3, 7):
        raise SystemExit(__doc__)
    display, out = sys.argv[1], sys.argv[2]
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True,
                          stdout=subprocess.PIPE).stdout
    width, height, rows = read_xwd(data)
    if len(sys.argv) == 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        x, y = max(0, x), max(0, y)
        w, h = min(w, width - x), min(h, height - y)
        rows = [r[x * 3:(x + w) * 3] for r in rows[y:y + h]]
        width, height = w, h
    write_png(out, width, height, rows)


if __name__ == "__main__":
    main()
