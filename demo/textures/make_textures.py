#!/usr/bin/env python3
"""Draws the demo's textures and writes them as BMP files beside this script.

Run once by hand when a texture changes (python3 demo/textures/make_textures.py); the files are
committed. Colours are 5-bit levels (0..31) per channel, written as 8-bit components that the
device's raster conversion turns back into the same 16-bit texels. Opaque textures are 8-bit
palettized BMPs; textures with clear texels are 32-bit BMPs whose alpha byte is 0 where the texel is
clear and 255 elsewhere.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR = None


def level8(level, green=False):
    # Green keeps its lowest bit clear at 6 bits, so the texel's bit 5 stays 0.
    return (level << 3) | (level >> 3) if green else (level << 3) | (level >> 2)


def brick(u, v):
    row, y = v // 16, v % 16
    x = (u + (row & 1) * 16) % 32
    if x < 2 or y < 2:
        return (18, 18, 17)
    shade = ((u // 32 + row * 3) % 4) * 2
    return (22 + shade, 9 + shade // 2, 6)


def tile(u, v):
    if u % 16 == 0 or v % 16 == 0:
        return (8, 8, 9)
    return (14, 15, 17) if ((u // 16) + (v // 16)) & 1 else (24, 24, 22)


def face(u, v):
    dx, dy = 2 * u - 15, 2 * v - 15
    if dx * dx + dy * dy > 15 * 15:
        return CLEAR
    if v in (5, 6) and u in (5, 10):
        return (2, 2, 4)
    if v == 11 and 5 <= u <= 10:
        return (20, 2, 2)
    return (31, 28, 4)


def checker(u, v):
    return (4, 12, 28) if ((u // 4 + v // 4) & 1) else (20, 26, 31)


def stripe(u, v):
    return (30, 12, 2) if ((u + v) // 3) & 1 else (30, 26, 18)


def glass(u, v):
    x, y = u % 64, v % 64
    if x < 6 or y < 6:
        return (10, 6, 2)
    if 24 < x < 44 and 24 < y < 44:
        return CLEAR
    return (6, 22, 26)


def rgb8(level):
    r, g, b = level
    return (level8(r), level8(g, True), level8(b))


def write_palettized(path, size, texel):
    colours, index, rows = [], {}, []
    for v in range(size):
        row = bytearray()
        for u in range(size):
            c = rgb8(texel(u, v))
            if c not in index:
                index[c] = len(colours)
                colours.append(c)
            row.append(index[c])
        rows.append(bytes(row) + b"\0" * (-size % 4))
    assert len(colours) <= 256
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    header = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, 0, 2835, 2835, len(colours), 0)
    write(path, header, table, b"".join(reversed(rows)))


def write_with_alpha(path, size, texel):
    rows = []
    for v in range(size):
        row = bytearray()
        for u in range(size):
            level = texel(u, v)
            if level is CLEAR:
                row += b"\0\0\0\0"
            else:
                r, g, b = rgb8(level)
                row += bytes((b, g, r, 255))
        rows.append(bytes(row))
    # A version 4 header: 32-bit pixels with red, green, blue and alpha masks.
    header = struct.pack("<IiiHHIIiiII", 108, size, size, 1, 32, 3, 0, 2835, 2835, 0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += struct.pack("<I", 0x73524742)  # sRGB
    header += b"\0" * (108 - len(header))
    write(path, header, b"", b"".join(reversed(rows)))


def write(path, header, table, pixels):
    offset = 14 + len(header) + len(table)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(header + table + pixels)


if __name__ == "__main__":
    for name, size, texel in [("brick", 128, brick), ("tile", 128, tile), ("checker", 16, checker),
                              ("stripe", 16, stripe)]:
        write_palettized(os.path.join(HERE, name + ".bmp"), size, texel)
    for name, size, texel in [("face", 16, face), ("glass", 128, glass)]:
        write_with_alpha(os.path.join(HERE, name + ".bmp"), size, texel)
