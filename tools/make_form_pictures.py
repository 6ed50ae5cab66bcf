#!/usr/bin/env python3
"""Draws the pictures of the splash and about windows (636 x 397, with alpha: the window's shape
and translucency come from it) and the program's two icons (48 x 48), written as PNG files to
resources/Forms/ and resources/Icons/.

Run from the repository root: python3 tools/make_form_pictures.py
The about picture carries the texts of the two links; their rectangles must stay those of the
labels lblWebsite and lblEmail in ide/AboutU.cpp, and the texts those of ide/AboutU.h.
"""
import math
import os
import struct
import zlib

WEBSITE_TEXT = "www.kinovar.example"
EMAIL_TEXT = "support@kinovar.example"
# (left, top, width, height) of the link labels in the about window.
WEBSITE_RECT = (64, 238, 420, 28)
EMAIL_RECT = (64, 276, 420, 28)

W, H = 636, 397

# A 5 x 7 font for the few characters the pictures use.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "0": ["01110", "10011", "10101", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    "@": ["01110", "10001", "10111", "10101", "10111", "10000", "01111"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "k": ["10000", "10000", "10010", "10100", "11000", "10100", "10010"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10101", "10101"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "p": ["00000", "00000", "11110", "10001", "11110", "10000", "10000"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "s": ["00000", "00000", "01111", "10000", "01110", "00001", "11110"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "u": ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    "v": ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
    "w": ["00000", "00000", "10001", "10001", "10101", "10101", "01010"],
    "x": ["00000", "00000", "10001", "01010", "00100", "01010", "10001"],
    " ": ["00000"] * 7,
}


class Picture:
    """RGBA pixels, straight (not premultiplied) alpha."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def blend(self, x, y, rgb, a):
        """Paints colour rgb with coverage a (0..1) over the pixel."""
        if not (0 <= x < self.w and 0 <= y < self.h) or a <= 0:
            return
        r0, g0, b0, a0 = self.px[y][x]
        a0 /= 255.0
        out = a + a0 * (1 - a)
        if out <= 0:
            return
        c = [(rgb[i] * a + (r0, g0, b0)[i] * a0 * (1 - a)) / out for i in range(3)]
        self.px[y][x] = (round(c[0]), round(c[1]), round(c[2]), round(out * 255))

    def rounded_rect(self, x0, y0, x1, y1, radius, colour_at, alpha=1.0):
        for y in range(max(0, int(y0) - 1), min(self.h, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(x1) + 2)):
                cx = min(max(x + 0.5, x0 + radius), x1 - radius)
                cy = min(max(y + 0.5, y0 + radius), y1 - radius)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
                cover = min(1.0, max(0.0, 0.5 - d))
                if cover > 0:
                    self.blend(x, y, colour_at(x, y), cover * alpha)

    def shadow(self, x0, y0, x1, y1, radius, spread, strength):
        for y in range(self.h):
            for x in range(self.w):
                cx = min(max(x + 0.5, x0 + radius), x1 - radius)
                cy = min(max(y + 0.5, y0 + radius), y1 - radius)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - radius
                if 0 < d < spread:
                    self.blend(x, y, (0, 0, 0), strength * (1 - d / spread) ** 2)

    def disc(self, cx, cy, r, rgb, alpha=1.0):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r
                self.blend(x, y, rgb, min(1.0, max(0.0, 0.5 - d)) * alpha)

    def thick_line(self, x0, y0, x1, y1, width, rgb):
        length = math.hypot(x1 - x0, y1 - y0)
        for y in range(int(min(y0, y1) - width), int(max(y0, y1) + width) + 1):
            for x in range(int(min(x0, x1) - width), int(max(x0, x1) + width) + 1):
                px, py = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / length ** 2))
                d = math.hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0))) - width / 2
                self.blend(x, y, rgb, min(1.0, max(0.0, 0.5 - d)))

    def text(self, x, y, s, scale, rgb):
        for ch in s:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                self.blend(x + gx * scale + dx, y + gy * scale + dy, rgb, 1.0)
            x += 6 * scale

    def write_png(self, path):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def gradient(top, bottom, y0, y1):
    def colour_at(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
    return colour_at


def arm(p, base_x, base_y, scale):
    """A robot arm in a few strokes: base, two links, a gripper."""
    steel, joint = (200, 214, 232), (255, 170, 60)
    p.rounded_rect(base_x - 34 * scale, base_y, base_x + 34 * scale, base_y + 16 * scale, 6 * scale,
                   lambda x, y: (90, 110, 140))
    elbow = (base_x + 40 * scale, base_y - 80 * scale)
    wrist = (base_x + 110 * scale, base_y - 60 * scale)
    p.thick_line(base_x, base_y, *elbow, 16 * scale, steel)
    p.thick_line(*elbow, *wrist, 12 * scale, steel)
    p.thick_line(wrist[0], wrist[1], wrist[0] + 24 * scale, wrist[1] + 10 * scale, 6 * scale, steel)
    p.thick_line(wrist[0], wrist[1], wrist[0] + 18 * scale, wrist[1] + 24 * scale, 6 * scale, steel)
    for (jx, jy), r in (((base_x, base_y), 12), (elbow, 10), (wrist, 8)):
        p.disc(jx, jy, r * scale, joint)


def panel(p, bottom=372):
    p.shadow(18, 14, 618, bottom, 28, 14, 0.45)
    p.rounded_rect(18, 14, 618, bottom, 28, gradient((28, 52, 96), (10, 20, 44), 14, bottom))
    p.rounded_rect(18, 14, 618, 120, 28, lambda x, y: (255, 255, 255), 0.06)


def splash():
    p = Picture(W, H)
    panel(p)
    arm(p, 400, 300, 1.3)
    p.text(60, 90, "KINOVAR", 9, (255, 255, 255))
    p.text(64, 170, "3D", 5, (255, 170, 60))
    p.text(64, 330, "v1.0", 3, (170, 190, 220))
    return p


def about():
    p = Picture(W, H)
    panel(p, bottom=350)  # the close label sits below the panel, where the picture is clear
    arm(p, 470, 250, 0.95)
    p.text(60, 60, "KINOVAR", 7, (255, 255, 255))
    p.text(64, 130, "3D v1.0", 4, (255, 170, 60))
    for text, (x, y, w, h) in ((WEBSITE_TEXT, WEBSITE_RECT), (EMAIL_TEXT, EMAIL_RECT)):
        p.text(x, y + (h - 21) // 2, text, 3, (140, 200, 255))
        p.thick_line(x, y + h - 2, x + text_width(text, 3), y + h - 2, 1.5, (140, 200, 255))
    return p


def app_icon():
    p = Picture(48, 48)
    p.rounded_rect(2, 2, 46, 46, 9, gradient((40, 70, 120), (12, 24, 50), 2, 46))
    arm(p, 16, 36, 0.2)
    p.text(27, 6, "K", 3, (255, 255, 255))
    return p


def file_icon():
    p = Picture(48, 48)
    p.rounded_rect(8, 2, 40, 46, 3, lambda x, y: (245, 247, 250))
    p.rounded_rect(8, 2, 40, 46, 3, lambda x, y: (150, 160, 175), 0.0)
    for i in range(4):
        p.thick_line(13, 12 + i * 6, 35 - (i % 2) * 8, 12 + i * 6, 2, (120, 140, 170))
    p.rounded_rect(18, 32, 40, 46, 3, lambda x, y: (28, 52, 96))
    p.text(24, 35, "K", 1, (255, 255, 255))
    return p


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    splash().write_png(os.path.join(root, "Forms", "splash.png"))
    about().write_png(os.path.join(root, "Forms", "about.png"))
    app_icon().write_png(os.path.join(root, "Icons", "kinovar.png"))
    file_icon().write_png(os.path.join(root, "Icons", "kinovar-file.png"))


if __name__ == "__main__":
    main()
