#!/usr/bin/env python3
"""Draws the code window's image lists into resources/Code/ as 32-bit BMP strips of 16 x 16
images with alpha:

- MenuImages.bmp: the pictures of the menu items and tool-bar buttons. Images 0-12 are the 13
  picture buttons' pictures in button order (drawn as tools/make_button_pictures.py draws them);
  the ones after them belong to menu items alone (see MENU_ONLY below for their order, which
  ide/MainImages.cpp follows).
- TreeImages.bmp: the variables and procedures tree: 0 the procedures-and-functions root,
  1 the variables root, 2 a name under either.

Every picture is drawn at 32 x 32 and reduced to 16 x 16; a reduced pixel takes the mean colour
of the drawn pixels under it and their share as its alpha.

Run from the repository root: python3 tools/make_code_window_pictures.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_button_pictures as b  # noqa: E402

SIZE = b.SIZE
SMALL = 16


def draw_undo(p, redo=False):
    # A curved arrow: the upper half of a ring and a head at its end.
    cx, cy, r = 16, 18, 9
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if r - 2 <= d <= r + 1 and y <= cy:
                p.set(x, y, b.BLUE)
    if redo:
        p.polygon([(cx + r + 5, cy - 1), (cx + r - 6, cy - 1), (cx + r - 0.5, cy + 7)], b.BLUE)
    else:
        p.polygon([(cx - r - 5, cy - 1), (cx - r + 6, cy - 1), (cx - r + 0.5, cy + 7)], b.BLUE)


def draw_delete(p):
    p.line(7, 7, 24, 24, b.RED, 3)
    p.line(24, 7, 7, 24, b.RED, 3)


def draw_select_all(p):
    b.page(p, 7, 3, 25, 29, fold=False)
    b.text_lines(p, 10, 22, (9, 13, 17, 21), b.BLUE)
    for x in range(4, 29, 3):
        p.set(x, 1, b.INK)
        p.set(x, 30, b.INK)
    for y in range(1, 31, 3):
        p.set(4, y, b.INK)
        p.set(28, y, b.INK)


def magnifier(p, cx, cy):
    p.disc(cx, cy, 7, b.mix(b.BLUE, b.WHITE, 0.75))
    p.ring(cx, cy, 7, b.INK)
    p.ring(cx, cy, 6, b.INK)
    p.line(cx + 5, cy + 5, cx + 11, cy + 11, b.BROWN, 3)


def draw_find(p):
    magnifier(p, 12, 12)


def draw_replace(p):
    magnifier(p, 11, 11)
    p.polygon([(17, 27), (29, 27), (23, 20)], b.GREEN)
    p.fill(21, 27, 26, 31, b.GREEN)


def draw_find_again(p):
    magnifier(p, 11, 11)
    p.polygon([(20, 20), (30, 25), (20, 30)], b.GREEN)


def draw_close(p):
    b.page(p, 5, 3, 21, 27)
    b.text_lines(p, 8, 17, (10, 13, 16))
    p.disc(22, 22, 7, b.RED)
    p.line(19, 19, 25, 25, b.WHITE, 2)
    p.line(25, 19, 19, 25, b.WHITE, 2)


def draw_close_all(p):
    b.page(p, 10, 2, 25, 22, fold=False)
    b.page(p, 5, 6, 20, 27)
    p.disc(22, 22, 7, b.RED)
    p.line(19, 19, 25, 25, b.WHITE, 2)
    p.line(25, 19, 19, 25, b.WHITE, 2)


def draw_exit(p):
    p.box(5, 3, 19, 29, b.BROWN, b.INK)  # the door
    p.disc(16, 17, 1, b.YELLOW)
    p.polygon([(18, 12), (25, 12), (25, 8), (31, 16), (25, 24), (25, 20), (18, 20)], b.GREEN)


def round_sign(p, colour):
    p.disc(16, 16, 13, colour)
    p.ring(16, 16, 13, b.mix(colour, b.BLACK, 0.4))


def draw_help(p):
    round_sign(p, b.BLUE)
    # A question mark: an open ring above, a stem and a dot.
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - 16) ** 2 + (y - 12) ** 2) ** 0.5
            if 3.5 <= d <= 6 and not (x < 16 and y > 12):
                p.set(x, y, b.WHITE)
    p.fill(15, 16, 18, 21, b.WHITE)
    p.fill(15, 23, 18, 26, b.WHITE)


def draw_about(p):
    round_sign(p, b.BLUE)
    p.fill(14, 7, 18, 11, b.WHITE)
    p.fill(14, 13, 18, 25, b.WHITE)
    p.fill(12, 23, 20, 25, b.WHITE)


# The menu items' own pictures, in their order after the 13 button pictures.
MENU_ONLY = [
    ("Undo", draw_undo),
    ("Redo", lambda p: draw_undo(p, redo=True)),
    ("Delete", draw_delete),
    ("SelectAll", draw_select_all),
    ("Find", draw_find),
    ("Replace", draw_replace),
    ("FindAgain", draw_find_again),
    ("Close", draw_close),
    ("CloseAll", draw_close_all),
    ("Exit", draw_exit),
    ("Help", draw_help),
    ("About", draw_about),
]


def draw_procedures(p):
    p.box(4, 6, 28, 26, b.mix(b.BLUE, b.WHITE, 0.85), b.BLUE)
    b.text_lines(p, 13, 25, (11, 16, 21), b.BLUE)
    p.polygon([(5, 16), (10, 11), (15, 16), (10, 21)], b.mix(b.YELLOW, b.BROWN, 0.3))


def draw_variables(p):
    p.box(5, 5, 27, 27, b.mix(b.GREEN, b.WHITE, 0.8), b.GREEN)
    p.line(10, 10, 21, 21, b.mix(b.GREEN, b.BLACK, 0.4), 3)
    p.line(21, 10, 10, 21, b.mix(b.GREEN, b.BLACK, 0.4), 3)


def draw_name(p):
    p.polygon([(16, 8), (24, 16), (16, 24), (8, 16)], b.mix(b.YELLOW, b.BROWN, 0.2))
    p.polygon([(16, 11), (21, 16), (16, 21), (11, 16)], b.YELLOW)


TREE = [("Procedures", draw_procedures), ("Variables", draw_variables), ("Name", draw_name)]


def reduce(picture):
    """The 32 x 32 drawing (None where nothing was drawn) as 16 x 16 RGBA pixels."""
    out = []
    for y in range(SMALL):
        row = []
        for x in range(SMALL):
            drawn = [picture.px[2 * y + dy][2 * x + dx] for dy in (0, 1) for dx in (0, 1)]
            drawn = [c for c in drawn if c is not None]
            if not drawn:
                row.append((0, 0, 0, 0))
                continue
            mean = tuple(round(sum(c[k] for c in drawn) / len(drawn)) for k in range(3))
            row.append(mean + (round(255 * len(drawn) / 4),))
        out.append(row)
    return out


def strip(drawings):
    pictures = []
    for _, draw in drawings:
        p = b.Picture(None)
        draw(p)
        pictures.append(reduce(p))
    return pictures


def save_strip(pictures, path):
    """A 32-bit BMP (B, G, R, A; straight alpha), the pictures side by side, bottom-up rows."""
    width, height = SMALL * len(pictures), SMALL
    data = bytearray()
    for y in range(height - 1, -1, -1):
        for picture in pictures:
            for r, g, bl, a in picture[y]:
                data += bytes((bl, g, r, a))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Code")
    os.makedirs(root, exist_ok=True)
    save_strip(strip(b.BUTTONS + MENU_ONLY), os.path.join(root, "MenuImages.bmp"))
    save_strip(strip(TREE), os.path.join(root, "TreeImages.bmp"))


if __name__ == "__main__":
    main()
