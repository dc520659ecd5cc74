#!/usr/bin/env python3
"""Writes the two 24 x 24, 256-colour palette bitmaps of the package into
resources/ (TKESTRELTABLE.bmp, TKESTRELQUERY.bmp) from the pixel maps below.
Run from anywhere: tools/palette-bitmaps.py"""

import os
import struct

# One letter per pixel; '.' is the button face the palette shows around it.
COLOURS = {
    '.': (192, 192, 192),  # button face
    'k': (0, 0, 0),        # outline
    'g': (128, 128, 128),  # grid lines
    'w': (255, 255, 255),  # cells and paper
    'n': (0, 0, 128),      # header row
    'm': (128, 0, 0),      # bars
    'r': (255, 0, 0),      # bar tops
    'b': (0, 0, 255),      # query text
    'y': (255, 255, 0),    # lens glint
    't': (0, 128, 128),    # lens rim
}

TABLE = """
........................
.kkkkkkkkkkkkkkkkkkkk...
.knnnnnnknnnnnnknnnnk...
.knnnnnnknnnnnnknnnnk...
.kggggggggggggggggggk...
.kwwwwwwgwwwwwwgwwwwk...
.kwwwwwwgwwwwwwgwwwwk...
.kggggggggggggggggggk...
.kwwwwwwgwwwwwwgwwwwk...
.kwwwwwwgwwwwwwgwwwwk...
.kggggggggggggggggggk...
.kwwwwwwgwwwwwwgkkkkkkkk
.kwwwwwwgwwwwwwgk.....rk
.kggggggggggggggk.....mk
.kwwwwwwgwwwwwwgk...r.mk
.kwwwwwwgwwwwwwgk...m.mk
.kggggggggggggggk.r.m.mk
.kwwwwwwgwwwwwwgk.m.m.mk
.kwwwwwwgwwwwwwgkrm.m.mk
.kkkkkkkkkkkkkkkkmm.m.mk
................kmm.m.mk
................kmm.m.mk
................kkkkkkkk
........................
"""

QUERY = """
........................
.kkkkkkkkkkkkkkk........
.kwwwwwwwwwwwwwkk.......
.kwbbbbbbwbbbwwkwk......
.kwwwwwwwwwwwwwkkkk.....
.kwbbbwbbbbbbbwwwwk.....
.kwwwwwwwwwwwwwwwwk.....
.kwbbbbwbbbbbwwwwwk.....
.kwwwwttttwwwwwwwwk.....
.kwwwtwwwwtwwwwwwwk.....
.kwwtwyywwwtwwwwwwk.....
.kwwtwywwwwtwwwwkkkkkkkk
.kwwtwwwwwwtwwwwk.....rk
.kwwtwwwwwwtwwwwk.....mk
.kwwwtwwwwtkwwwwk...r.mk
.kwwwwttttkkkwwwk...m.mk
.kwwwwwwwwwkkkwwk.r.m.mk
.kwwwwwwwwwwkkkwk.m.m.mk
.kwwwwwwwwwwwkkwkrm.m.mk
.kkkkkkkkkkkkkkkkmm.m.mk
................kmm.m.mk
................kmm.m.mk
................kkkkkkkk
........................
"""


def rows(picture):
    lines = [line for line in picture.strip('\n').split('\n')]
    assert len(lines) == 24 and all(len(line) == 24 for line in lines), picture
    return lines


def write_bmp(path, picture):
    letters = list(COLOURS)
    palette = [COLOURS[c] for c in letters] + [(0, 0, 0)] * (256 - len(letters))
    width = height = 24
    stride = (width + 3) & ~3
    pixels = bytearray()
    for line in reversed(rows(picture)):  # bottom-up
        pixels += bytes(letters.index(c) for c in line) + b'\0' * (stride - width)
    colour_table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colour_table)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, 'wb') as f:
        f.write(header + info + colour_table + pixels)


def main():
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources')
    write_bmp(os.path.join(resources, 'TKESTRELTABLE.bmp'), TABLE)
    write_bmp(os.path.join(resources, 'TKESTRELQUERY.bmp'), QUERY)


if __name__ == '__main__':
    main()
