#!/usr/bin/env python3
"""Writes arlan.ico: one 16 x 16 image, 16 colours, 4 bits per pixel.

The picture is a radio mast with two pairs of waves on a transparent
ground. The image is 296 bytes: a 40-byte bitmap header (height doubled for
the colour and mask planes), a 64-byte palette, 128 bytes of pixels (rows
bottom-up, 8 bytes each) and a 64-byte mask (1 = transparent, rows of 2
bytes padded to 4).

Usage: make_icon.py [output path]   (default: arlan.ico beside this script)
"""
import os
import struct
import sys

# The 16 standard colours, as (blue, green, red, 0) in the palette.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Top row first. '.' transparent; otherwise a palette index in hex.
# 8 grey mast, C blue waves, 9 red lamp, 0 black base.
PICTURE = [
    "................",
    ".......99.......",
    "..C....99....C..",
    ".C..C..88..C..C.",
    "C..C...88...C..C",
    "C..C...88...C..C",
    "C..C...88...C..C",
    ".C..C..88..C..C.",
    "..C....88....C..",
    ".......88.......",
    "......8888......",
    "......8..8......",
    ".....88..88.....",
    ".....8....8.....",
    "....00000000....",
    "....00000000....",
]

SIZE = 16


def image_bytes():
    assert len(PICTURE) == SIZE and all(len(row) == SIZE for row in PICTURE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0, 0, 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(PICTURE):  # bitmaps store the bottom row first
        indexes = [0 if c == "." else int(c, 16) for c in row]
        for x in range(0, SIZE, 2):
            pixels.append((indexes[x] << 4) | indexes[x + 1])
        bits = 0
        for x, c in enumerate(row):
            if c == ".":
                bits |= 1 << (15 - x)
        mask += struct.pack(">H", bits) + b"\0\0"
    data = header + palette + bytes(pixels) + bytes(mask)
    assert len(data) == 296, len(data)
    return data


def icon_file():
    image = image_bytes()
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "arlan.ico")
    with open(path, "wb") as f:
        f.write(icon_file())


if __name__ == "__main__":
    main()
