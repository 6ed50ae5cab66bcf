#!/usr/bin/env python3
"""Draws the code window's picture-button pictures: for each of the 13 buttons a rest, an over
and a pressed picture of 32 x 32 pixels, written as 24-bit BMP files to resources/Buttons/.

Run from the repository root: python3 tools/make_button_pictures.py
The pictures are drawn here from simple shapes, so that they can be changed and made again.
"""
import os
import struct

SIZE = 32


class Picture:
    def __init__(self, background):
        self.px = [[background for _ in range(SIZE)] for _ in range(SIZE)]

    def set(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        """Fills the pixels x0..x1-1, y0..y1-1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.set(x, y0, c)
            self.set(x, y1 - 1, c)
        for y in range(y0, y1):
            self.set(x0, y, c)
            self.set(x1 - 1, y, c)

    def box(self, x0, y0, x1, y1, fill, outline):
        self.fill(x0, y0, x1, y1, fill)
        self.frame(x0, y0, x1, y1, outline)

    def line(self, x0, y0, x1, y1, c, width=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            for dx in range(width):
                for dy in range(width):
                    self.set(x + dx, y + dy, c)

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - 0.8 <= d <= r + 0.4:
                    self.set(x, y, c)

    def polygon(self, points, c):
        for y in range(SIZE):
            yc = y + 0.5
            xs = []
            for i, (ax, ay) in enumerate(points):
                bx, by = points[(i + 1) % len(points)]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1]))):
                    self.set(x, y, c)

    def shifted(self, dx, dy, background):
        out = Picture(background)
        for y in range(SIZE):
            for x in range(SIZE):
                out.set(x + dx, y + dy, self.px[y][x])
        return out

    def save(self, path):
        row = SIZE * 3
        pad = (4 - row % 4) % 4
        data = bytearray()
        for y in range(SIZE - 1, -1, -1):  # bottom-up
            for x in range(SIZE):
                r, g, b = self.px[y][x]
                data += bytes((b, g, r))
            data += bytes(pad)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def mix(c, other, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c, other))


WHITE, BLACK = (255, 255, 255), (0, 0, 0)
INK = (40, 48, 64)
PAGE = (252, 252, 255)
BLUE = (40, 90, 190)
YELLOW = (236, 190, 60)
GREEN = (40, 160, 70)
RED = (200, 50, 40)
GREY = (120, 124, 132)
BROWN = (150, 100, 50)


def page(p, x0, y0, x1, y1, fold=True):
    p.box(x0, y0, x1, y1, PAGE, INK)
    if fold:
        p.polygon([(x1 - 6, y0), (x1, y0 + 6), (x1 - 6, y0 + 6)], mix(PAGE, INK, 0.3))
        p.line(x1 - 6, y0, x1 - 6, y0 + 6, INK)
        p.line(x1 - 6, y0 + 6, x1 - 1, y0 + 6, INK)


def text_lines(p, x0, x1, ys, c=GREY):
    for y in ys:
        p.line(x0, y, x1, y, c)


def floppy(p, x0, y0, s, c):
    p.box(x0, y0, x0 + s, y0 + s, c, INK)
    p.fill(x0 + 3, y0 + 1, x0 + s - 3, y0 + s // 3 + 1, PAGE)
    p.fill(x0 + s - 7, y0 + 2, x0 + s - 5, y0 + s // 3, INK)
    p.fill(x0 + 3, y0 + s - s // 3, x0 + s - 3, y0 + s - 1, mix(c, BLACK, 0.4))


def draw_new(p):
    page(p, 8, 4, 24, 28)
    p.disc(23, 23, 4, YELLOW)
    p.line(20, 23, 26, 23, WHITE)
    p.line(23, 20, 23, 26, WHITE)


def draw_open(p):
    p.polygon([(4, 9), (12, 9), (14, 12), (27, 12), (27, 26), (4, 26)], mix(YELLOW, BLACK, 0.2))
    p.polygon([(7, 15), (30, 15), (26, 26), (4, 26)], YELLOW)
    p.line(4, 26, 26, 26, INK)


def draw_save_all(p):
    floppy(p, 10, 4, 17, mix(BLUE, WHITE, 0.3))
    floppy(p, 5, 11, 17, BLUE)


def draw_save(p):
    floppy(p, 6, 6, 21, BLUE)


def draw_print(p):
    page(p, 10, 3, 22, 14, fold=False)
    p.box(4, 13, 28, 24, mix(GREY, WHITE, 0.4), INK)
    p.fill(8, 21, 24, 28, PAGE)
    p.frame(8, 21, 24, 28, INK)
    p.disc(24, 16, 1, GREEN)


def draw_print_preview(p):
    page(p, 5, 3, 21, 27)
    text_lines(p, 8, 17, (10, 13, 16))
    p.ring(20, 18, 5, INK)
    p.disc(20, 18, 4, mix(BLUE, WHITE, 0.75))
    p.line(24, 22, 28, 27, INK, 2)


def draw_copy(p):
    page(p, 4, 3, 18, 21, fold=False)
    text_lines(p, 7, 15, (8, 11, 14))
    page(p, 13, 10, 28, 29, fold=False)
    text_lines(p, 16, 25, (15, 18, 21, 24))


def draw_cut(p):
    p.line(10, 4, 20, 20, GREY, 2)
    p.line(21, 4, 11, 20, GREY, 2)
    p.ring(9, 24, 4, RED)
    p.ring(22, 24, 4, RED)
    p.ring(9, 24, 3, RED)
    p.ring(22, 24, 3, RED)


def draw_paste(p):
    p.box(5, 6, 23, 28, BROWN, INK)
    p.box(10, 3, 18, 8, mix(GREY, WHITE, 0.5), INK)
    page(p, 13, 12, 28, 29, fold=False)
    text_lines(p, 16, 25, (17, 20, 23, 26))


def draw_indent(p, inward):
    text_lines(p, 4, 28, (5, 26), INK)
    text_lines(p, 14, 28, (12, 19), INK)
    if inward:
        p.polygon([(4, 11), (10, 15.5), (4, 20)], BLUE)
    else:
        p.polygon([(11, 11), (5, 15.5), (11, 20)], BLUE)


def draw_run(p):
    p.polygon([(9, 5), (26, 16), (9, 27)], GREEN)
    p.line(9, 5, 26, 16, mix(GREEN, BLACK, 0.4))
    p.line(26, 16, 9, 27, mix(GREEN, BLACK, 0.4))
    p.line(9, 5, 9, 27, mix(GREEN, BLACK, 0.4))


def draw_robot(p):
    p.fill(6, 25, 26, 29, GREY)  # base
    p.line(12, 24, 12, 15, mix(GREY, BLACK, 0.3), 3)  # lower arm
    p.line(13, 15, 22, 8, mix(GREY, BLACK, 0.3), 3)  # upper arm
    p.disc(13, 15, 3, YELLOW)  # elbow
    p.disc(13, 25, 3, YELLOW)  # shoulder
    p.line(23, 6, 27, 4, INK, 2)  # gripper
    p.line(23, 9, 27, 11, INK, 2)


BUTTONS = [
    ("New", draw_new),
    ("Open", draw_open),
    ("SaveAll", draw_save_all),
    ("Save", draw_save),
    ("Print", draw_print),
    ("PrintPreview", draw_print_preview),
    ("Copy", draw_copy),
    ("Cut", draw_cut),
    ("Paste", draw_paste),
    ("Indent", lambda p: draw_indent(p, True)),
    ("Unindent", lambda p: draw_indent(p, False)),
    ("Run", draw_run),
    ("Robot", draw_robot),
]

REST_BACK = (237, 242, 250)  # the pale strip colour of the code window
OVER_BACK = (255, 250, 240)
DOWN_BACK = (214, 200, 188)
OVER_RING = (255, 128, 0)  # the active tab's orange


def make(draw):
    rest = Picture(REST_BACK)
    draw(rest)
    # At rest the icon is muted towards the background.
    for y in range(SIZE):
        for x in range(SIZE):
            rest.px[y][x] = mix(rest.px[y][x], REST_BACK, 0.25)
    over = Picture(OVER_BACK)
    draw(over)
    over.frame(0, 0, SIZE, SIZE, OVER_RING)
    down = Picture(DOWN_BACK)
    draw(down)
    down = down.shifted(1, 1, DOWN_BACK)
    down.frame(0, 0, SIZE, SIZE, mix(DOWN_BACK, BLACK, 0.5))
    return rest, over, down


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Buttons")
    os.makedirs(root, exist_ok=True)
    for name, draw in BUTTONS:
        for kind, picture in zip(("Rest", "Over", "Down"), make(draw)):
            picture.save(os.path.join(root, f"{name}{kind}.bmp"))


if __name__ == "__main__":
    main()
