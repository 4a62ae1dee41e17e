#!/usr/bin/env python3
"""Draws the 16 x 16 icons of the formula trees and the function picker, and writes them as .ico
files beside this script. Run it again after changing a drawing; the .ico files are its output.

    python3 draw_icons.py [preview.ppm]

With an argument it also writes the seven icons side by side, eight times enlarged, as a picture.
"""
import os
import struct
import sys

SIZE = 16

# Colours, as (red, green, blue).
INK = (40, 48, 64)
FOLDER = (238, 190, 70)
FOLDER_DARK = (176, 126, 30)
FOLDER_LIGHT = (252, 226, 140)
LEAF = (110, 182, 90)
LEAF_DARK = (50, 118, 48)
LEAF_LIGHT = (188, 228, 160)
PAGE = (255, 255, 255)
PAGE_EDGE = (96, 112, 140)
FOLD = (206, 214, 228)
SYSTEM_LINE = (36, 96, 208)
USER_LINE = (28, 150, 60)
LOCK = (226, 170, 30)
LOCK_DARK = (130, 90, 10)
SHIELD = (208, 40, 40)
SHIELD_DARK = (128, 16, 16)
WHITE = (255, 255, 255)


class Icon:
    def __init__(self):
        self.pixels = [[None] * SIZE for _ in range(SIZE)]  # None: transparent

    def put(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.put(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        for x in range(left, right + 1):
            self.put(x, top, colour)
            self.put(x, bottom, colour)
        for y in range(top, bottom + 1):
            self.put(left, y, colour)
            self.put(right, y, colour)

    def line(self, points, colour):
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            steps = max(abs(x1 - x0), abs(y1 - y0), 1)
            for i in range(steps + 1):
                self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), colour)

    def ico(self):
        """The bytes of a .ico file with one 32-bit image and its mask."""
        colour = bytearray()
        for row in reversed(self.pixels):  # bottom-up
            for pixel in row:
                if pixel is None:
                    colour += bytes((0, 0, 0, 0))
                else:
                    red, green, blue = pixel
                    colour += bytes((blue, green, red, 255))
        mask = bytearray()
        for row in reversed(self.pixels):
            bits = 0
            for x, pixel in enumerate(row):
                if pixel is None:
                    bits |= 0x8000 >> x
            mask += struct.pack('>H', bits) + b'\0\0'  # rows padded to 32 bits
        header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0,
                             len(colour) + len(mask), 0, 0, 0, 0)
        image = header + colour + mask
        directory = struct.pack('<HHH', 0, 1, 1)
        entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
        return directory + entry + image


def folder(body, dark, light):
    """A closed folder: the root of a formula type, or a category."""
    icon = Icon()
    icon.fill(1, 3, 6, 4, body)     # tab
    icon.frame(1, 3, 6, 4, dark)
    icon.fill(1, 5, 14, 13, body)
    icon.frame(1, 5, 14, 13, dark)
    icon.fill(2, 6, 13, 6, light)   # light edge of the front
    icon.put(6, 4, body)
    icon.put(6, 5, body)
    icon.put(7, 5, dark)
    return icon


def type_root():
    icon = folder(FOLDER, FOLDER_DARK, FOLDER_LIGHT)
    # Three index cards stand in the folder: a type holds categories.
    icon.fill(4, 8, 11, 8, FOLDER_DARK)
    icon.fill(4, 10, 11, 10, FOLDER_DARK)
    return icon


def category():
    icon = Icon()
    # An open folder, lighter and greener than a type's.
    icon.fill(1, 3, 5, 4, LEAF)
    icon.frame(1, 3, 5, 4, LEAF_DARK)
    icon.fill(1, 5, 12, 13, LEAF_DARK)
    icon.frame(1, 5, 12, 13, LEAF_DARK)
    icon.fill(3, 6, 11, 8, PAGE)    # a sheet inside
    for y, (left, right) in enumerate([(4, 14), (4, 14), (3, 13), (3, 13), (2, 12)], start=9):
        icon.fill(left, y, right, y, LEAF)
        icon.put(left, y, LEAF_DARK)
        icon.put(right, y, LEAF_DARK)
    icon.fill(2, 13, 12, 13, LEAF_DARK)
    icon.fill(4, 9, 14, 9, LEAF_LIGHT)
    return icon


def page(line_colour):
    """A sheet with a turned corner and a drawn line: a formula."""
    icon = Icon()
    icon.fill(3, 1, 12, 14, PAGE)
    for y in range(1, 4):  # the corner beyond the fold
        for x in range(10, 13):
            if x - y > 8:
                icon.put(x, y, None)
    icon.line([(3, 1), (9, 1)], PAGE_EDGE)
    icon.line([(3, 1), (3, 14)], PAGE_EDGE)
    icon.line([(3, 14), (12, 14)], PAGE_EDGE)
    icon.line([(12, 4), (12, 14)], PAGE_EDGE)
    icon.line([(9, 1), (12, 4)], PAGE_EDGE)
    icon.fill(9, 2, 9, 4, PAGE_EDGE)
    icon.fill(10, 4, 11, 4, PAGE_EDGE)
    icon.put(10, 3, FOLD)
    icon.line([(5, 11), (7, 8), (9, 10), (11, 6)], line_colour)
    icon.line([(5, 12), (7, 9), (9, 11), (11, 7)], line_colour)
    return icon


def padlock(icon):
    """Locks the sheet: the formula has a password."""
    icon.fill(9, 12, 15, 15, LOCK)
    icon.frame(9, 12, 15, 15, LOCK_DARK)
    icon.frame(10, 9, 14, 12, LOCK_DARK)
    icon.put(12, 13, LOCK_DARK)
    icon.put(12, 14, LOCK_DARK)
    return icon


def protected():
    """A system sheet behind a red shield: it cannot be changed."""
    icon = page(SYSTEM_LINE)
    rows = [(8, 15), (8, 15), (8, 15), (8, 15), (9, 14), (10, 13), (11, 12)]
    for y, (left, right) in enumerate(rows, start=8):
        icon.fill(left, y, right, y, SHIELD)
        icon.put(left, y, SHIELD_DARK)
        icon.put(right, y, SHIELD_DARK)
    icon.fill(8, 8, 15, 8, SHIELD_DARK)
    icon.fill(11, 9, 12, 12, WHITE)  # an upright bar, as on a sign
    icon.fill(10, 10, 13, 10, WHITE)
    return icon


ICONS = [
    (5003, 'type.ico', type_root),
    (5002, 'category.ico', category),
    (5001, 'system.ico', lambda: page(SYSTEM_LINE)),
    (5025, 'system_password.ico', lambda: padlock(page(SYSTEM_LINE))),
    (5026, 'protected.ico', protected),
    (5028, 'user.ico', lambda: page(USER_LINE)),
    (5027, 'user_password.ico', lambda: padlock(page(USER_LINE))),
]


def main():
    folder_path = os.path.dirname(os.path.abspath(__file__))
    icons = []
    for _, name, draw in ICONS:
        icon = draw()
        icons.append(icon)
        with open(os.path.join(folder_path, name), 'wb') as out:
            out.write(icon.ico())
    if len(sys.argv) > 1:
        scale, gap = 8, 4
        width = len(icons) * (SIZE * scale + gap)
        height = SIZE * scale
        rows = []
        for y in range(height):
            row = bytearray()
            for icon in icons:
                for x in range(SIZE * scale):
                    pixel = icon.pixels[y // scale][x // scale]
                    row += bytes(pixel if pixel else (200, 200, 200))
                row += bytes((255, 255, 255)) * gap
            rows.append(bytes(row))
        with open(sys.argv[1], 'wb') as out:
            out.write(b'P6\n%d %d\n255\n' % (width, height) + b''.join(rows))


if __name__ == '__main__':
    main()
