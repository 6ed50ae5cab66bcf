#!/usr/bin/env python3
"""Draws the robot window's pictures into resources/Robot/: the rest, over and pressed pictures
(28 x 28) of its five top buttons, the top bar's stretched picture (Image21.bmp) and the view
menu's pictures (ImageList1.bmp, a strip of six 16 x 16 images), all 24-bit BMP files.

Run from the repository root: python3 tools/make_robot_pictures.py
"""
import os
import struct


class Picture:
    def __init__(self, width, height, background):
        self.w, self.h = width, height
        self.px = [[background for _ in range(width)] for _ in range(height)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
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

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def ring(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - 0.8 <= d <= r + 0.4:
                    self.set(x, y, c)

    def blit(self, other, dx, dy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(x + dx, y + dy, other.px[y][x])

    def save(self, path):
        row = self.w * 3
        pad = (4 - row % 4) % 4
        data = bytearray()
        for y in range(self.h - 1, -1, -1):  # bottom-up
            for x in range(self.w):
                r, g, b = self.px[y][x]
                data += bytes((b, g, r))
            data += bytes(pad)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835,
                           0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def mix(c, other, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c, other))


FACE = (199, 216, 237)  # the window's colour
INK = (40, 70, 120)
PANE = (250, 252, 255)
ORANGE = (255, 128, 0)
BLACK = (0, 0, 0)


def pane(p, x0, y0, x1, y1):
    p.box(x0, y0, x1, y1, PANE, INK)
    p.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 3, mix(INK, PANE, 0.5))


def draw_button(n, p):
    if n == 1:  # the views menu: a window with a drop mark
        pane(p, 5, 6, 21, 20)
        p.line(18, 23, 23, 23, INK)
        p.line(19, 24, 22, 24, INK)
        p.set(20, 25, INK)
        p.set(21, 25, INK)
    elif n == 2:  # the side panel: a column on the right
        pane(p, 4, 6, 24, 22)
        p.fill(17, 9, 23, 21, mix(INK, PANE, 0.3))
    elif n == 3:  # the top view: a disc seen from above
        pane(p, 5, 5, 23, 23)
        p.ring(14, 14, 5, ORANGE)
    elif n == 4:  # free and top views: two panes
        pane(p, 3, 8, 13, 20)
        pane(p, 15, 8, 25, 20)
    else:  # three views
        pane(p, 2, 8, 10, 20)
        pane(p, 10, 8, 18, 20)
        pane(p, 18, 8, 26, 20)


def button_states(n):
    size = 28
    rest = Picture(size, size, FACE)
    draw_button(n, rest)
    over = Picture(size, size, mix(FACE, (255, 255, 255), 0.35))
    draw_button(n, over)
    over.frame(0, 0, size, size, ORANGE)
    drawn = Picture(size, size, mix(FACE, BLACK, 0.12))
    draw_button(n, drawn)
    down = Picture(size, size, mix(FACE, BLACK, 0.12))
    down.blit(drawn, 1, 1)
    down.frame(0, 0, size, size, mix(FACE, BLACK, 0.5))
    return rest, over, down


def image21():
    # A vertical gradient from a pale top to the window's colour, stretched over the top bar.
    p = Picture(8, 32, FACE)
    top = (236, 242, 250)
    for y in range(32):
        p.fill(0, y, 8, y + 1, mix(top, FACE, y / 31))
    return p


def image_list():
    strip = Picture(16 * 6, 16, (255, 255, 255))
    for i in range(6):
        icon = Picture(16, 16, (255, 255, 255))
        pane(icon, 1, 2, 15, 14)
        if i == 0:  # target: a small cross in a ring
            icon.ring(8, 8, 3, ORANGE)
        elif i == 1:  # head: a gripper
            icon.line(6, 6, 6, 11, INK)
            icon.line(10, 6, 10, 11, INK)
            icon.line(6, 11, 10, 11, INK)
        elif i == 2:  # free: an orbit
            icon.ring(8, 8, 4, INK)
        elif i == 3:  # front: a box face on
            icon.frame(5, 6, 11, 12, INK)
        elif i == 4:  # left: a box from the side
            icon.frame(4, 6, 12, 12, INK)
            icon.line(4, 6, 6, 4, INK)
        else:  # top: a disc from above
            icon.ring(8, 8, 3, INK)
            icon.set(8, 8, INK)
        strip.blit(icon, 16 * i, 0)
    return strip


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Robot")
    os.makedirs(root, exist_ok=True)
    for n in range(1, 6):
        for kind, picture in zip(("Rest", "Over", "Down"), button_states(n)):
            picture.save(os.path.join(root, f"PicButton{n}{kind}.bmp"))
    image21().save(os.path.join(root, "Image21.bmp"))
    image_list().save(os.path.join(root, "ImageList1.bmp"))


if __name__ == "__main__":
    main()
