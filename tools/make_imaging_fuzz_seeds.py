#!/usr/bin/env python3
"""Writes the seeds of two image readers' fuzz targets, laid out as those targets take their
input (see the comment at the top of each target):

- fuzz/corpus/imaging_pcd_fuzz/rotation<N>.bin: a Photo-CD image pack's rotation byte (0 to 3)
  and one pair of rows of its 768 x 512 base picture: two luma rows of 768 bytes and their two
  half-width chroma rows of 384, a smooth Photo YCC picture (luma rising across the row, the
  chroma swinging around their neutral values). The target repeats the pair over the picture
  at the pack's base offset.
- fuzz/corpus/imaging_cut_fuzz/*.bin: the length of a Dr. Halo palette file (16 bits,
  little-endian), the palette file, then a CUT picture: none (the picture shows in greys), 16
  entries, and 256 entries, which run over four of the palette's 512-byte blocks.

Run from the repository root: python3 tools/make_imaging_fuzz_seeds.py
"""
import os
import struct

PCD_WIDTH = 768


def pcd_rows():
    luma = bytes(16 + x * 219 // (PCD_WIDTH - 1) for x in range(PCD_WIDTH))
    half = PCD_WIDTH // 2
    c1 = bytes(156 + (40 * x // half) - 20 for x in range(half))
    c2 = bytes(137 - (40 * x // half) + 20 for x in range(half))
    return luma + luma[::-1] + c1 + c2


def cut_palette(entries):
    """A palette file: a 40-byte header, then red, green, blue (16 bits each) per entry, an entry
    never straddling two 512-byte blocks."""
    most = 255
    header = bytearray(40)
    header[0:2] = b"AH"
    header[2:4] = struct.pack("<H", 3)  # version
    header[4:6] = struct.pack("<H", 512)  # block size
    header[12:20] = struct.pack("<HHHH", len(entries) - 1, most, most, most)
    out = bytearray(header)
    for r, g, b in entries:
        if 512 - len(out) % 512 < 6:
            out += bytes(512 - len(out) % 512)
        out += struct.pack("<HHH", r, g, b)
    return bytes(out)


def cut_picture(width, height):
    """A CUT picture: width, height, a reserved word, then each row as its byte count and
    packets (a run: 128 + count, the value; a copy: count, the bytes), closed by a zero."""
    out = bytearray(struct.pack("<HHH", width, height, 0))
    for y in range(height):
        half = width // 2
        row = bytes([128 + half, y % 16]) + bytes([width - half]) + bytes(
            (x * 3 + y) % 256 for x in range(width - half)) + b"\0"
        out += struct.pack("<H", len(row)) + row
    return bytes(out)


def with_palette(palette, picture):
    return struct.pack("<H", len(palette)) + palette + picture


def main():
    pcd = os.path.join("fuzz", "corpus", "imaging_pcd_fuzz")
    os.makedirs(pcd, exist_ok=True)
    for rotation in range(4):
        with open(os.path.join(pcd, "rotation%d.bin" % rotation), "wb") as f:
            f.write(bytes([rotation]) + pcd_rows())
    cut = os.path.join("fuzz", "corpus", "imaging_cut_fuzz")
    os.makedirs(cut, exist_ok=True)
    picture = cut_picture(12, 4)
    grey = [(i * 17, i * 17, i * 17) for i in range(16)]
    warm = [(255 - i // 2, i, i // 3) for i in range(256)]
    seeds = {
        "no_palette.bin": with_palette(b"", picture),
        "palette16.bin": with_palette(cut_palette(grey), picture),
        "palette256.bin": with_palette(cut_palette(warm), picture),
    }
    for name, data in seeds.items():
        with open(os.path.join(cut, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
