#!/usr/bin/env python3
"""Writes the demo's picture files into the folder given: logo.png, a wide
shop sign in shades of grey for the header logo, and picture.png, a small
emblem for a printed picture. Plain PNG written with zlib, no image library."""
import math
import struct
import sys
import zlib


def write_png(path, width, height, grey):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(grey[y * width:(y + 1) * width]) for y in range(height))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        out.write(chunk(b"IEND", b""))


def logo(width=480, height=120):
    """A sun over waves, shaded left to right: dithering shows the shades."""
    grey = []
    for y in range(height):
        for x in range(width):
            shade = 80 + 150 * x // width
            sun = math.hypot(x - 90, y - 55) < 40
            wave = y > 85 + 8 * math.sin(x / 18.0)
            frame = x < 4 or y < 4 or x >= width - 4 or y >= height - 4
            grey.append(0 if frame else shade if (sun or wave) else 255)
    return width, height, grey


def emblem(size=160):
    """Rings and a cross: sharp edges, for the threshold of printed pictures."""
    grey = []
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - size / 2, y - size / 2)
            ring = int(r) // 12 % 2 == 0 and r < size / 2 - 2
            cross = abs(x - size // 2) < 6 or abs(y - size // 2) < 6
            grey.append(0 if ring != cross else 255)
    return size, size, grey


if __name__ == "__main__":
    folder = sys.argv[1]
    write_png(folder + "/logo.png", *logo())
    write_png(folder + "/picture.png", *emblem())
