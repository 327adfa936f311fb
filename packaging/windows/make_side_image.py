#!/usr/bin/env python3
"""The picture at the side of the setup's first and last pages (164 by 314 pixels, as
NSIS's Modern UI wants it): the program's icon on the product's blue, written as the
24-bit BMP that NSIS takes. Python's standard library only, so the build needs nothing
more than it has.

Usage: make_side_image.py ICON_PNG OUTPUT_BMP
"""

import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
BLUE = (0x0B, 0x1F, 0x4D)   # the opening screen's --azul


def read_png_rgba(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        sys.exit(f"{path}: only 8-bit RGBA, not interlaced, is read here")
    raw, stride = zlib.decompress(idat), width * 4
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    icon_width, icon_height, icon = read_png_rgba(sys.argv[1])
    canvas = [[BLUE] * WIDTH for _ in range(HEIGHT)]
    left, top = (WIDTH - icon_width) // 2, 48
    for y in range(icon_height):
        for x in range(icon_width):
            r, g, b, a = icon[y][x * 4:x * 4 + 4]
            base = canvas[top + y][left + x]
            canvas[top + y][left + x] = tuple((c * a + k * (255 - a)) // 255 for c, k in zip((r, g, b), base))
    row_size = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(canvas):  # BMP rows run bottom up, as BGR
        line = b"".join(bytes((b, g, r)) for r, g, b in row)
        pixels += line + b"\0" * (row_size - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(sys.argv[2], "wb") as out:
        out.write(header + info + pixels)


if __name__ == "__main__":
    main()
