#!/usr/bin/env python3
"""Writes the seeds of the image readers' fuzz targets that are made rather than taken from real
files, laid out as those targets take their input (see the comment at the top of each target):

- fuzz/corpus/imaging_png_fuzz/: files past each limit and piece size of the PNG image: one IDAT
  chunk over the 64 KiB pieces its data is read again in, image data cut into 7-byte chunks,
  4,100 chunks (the list holds 4,096), a text inflating past 1 MiB, texts past 4 MiB together,
  sides and pixel counts past the caps, palettes too long, data too short for one inflating
  call, and chunk lengths past the file and past 2^31 - 1.
- the other image readers (Autodesk, CUT, TIFF, EPS, PCX, portable maps, PSD, the layered paint
  format, RLA, SGI, Targa, icons, JPEG, and BMP for the four targets that read it): a header one
  row past the fuzzing build's pixel cap (2^20; 2^26 for JPEG), and each reader's own limits
  (palette lengths, colour values, line padding, header length, sample range, channel counts
  and depths, run-length data too short for the picture, a TIFF directory chain that loops, a
  directory longer than the file).
- fuzz/corpus/imaging_bitmapdata_fuzz/: a pixel map's data one row past the 65,536 pixels it is
  written in at a time.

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
import zlib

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


def png_chunk(kind, data=b""):
    """A PNG chunk: length, type, data, and the CRC of the type and data."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, depth, colour, chunks, data, interlace=0, idat_piece=None):
    """A PNG file: the header, the chunks given (type, data), then the image data, in one IDAT
    chunk or in chunks of idat_piece bytes, and the end."""
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(
        b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    for kind, body in chunks:
        out += png_chunk(kind, body)
    piece = idat_piece or max(len(data), 1)
    for at in range(0, max(len(data), 1), piece):
        out += png_chunk(b"IDAT", data[at:at + piece])
    return out + png_chunk(b"IEND")


def png_grey_rows(width, height):
    """Filtered rows of an 8-bit grey picture: a diagonal ramp, every row with filter 0."""
    return b"".join(b"\0" + bytes((x + y) % 256 for x in range(width)) for y in range(height))


def png_seeds():
    """Seeds past each limit and piece size of the PNG image (imaging/png), each kept as small as
    the format allows."""
    small = zlib.compress(png_grey_rows(4, 4), 9)
    megabyte = 1 << 20
    zeros = zlib.compress(bytes(megabyte + 1), 9)  # a megabyte and one byte of text in ~1 KiB
    return {
        # Image data read again from the stream in 64 KiB pieces: one IDAT chunk just over a
        # piece, the rows of a 256 x 256 grey picture stored without compression.
        "idat_over_64k.png": png_file(256, 256, 8, 0, [],
                                      zlib.compress(png_grey_rows(256, 256), 0)),
        # Image data cut into chunks of 7 bytes: a piece ends inside every row and every zlib
        # field.
        "idat_pieces_of_7.png": png_file(16, 8, 8, 0, [], zlib.compress(png_grey_rows(16, 8), 9),
                                         idat_piece=7),
        # More chunks than the list holds (4,096): a text and a transparency chunk, 4,100 empty
        # ancillary chunks, then a second text and transparency chunk past the count (dropped,
        # as the first of a type is not), then the image data.
        "chunks_4100.png": png_file(
            4, 4, 8, 0, [(b"tEXt", b"Title\0arm"), (b"tRNS", b"\0\x03")] +
            [(b"kvPd", b"")] * 4100 + [(b"tEXt", b"Author\0me"), (b"tRNS", b"\0\x20")], small),
        # One inflated text past its cap (1 MiB): the rest is not inflated.
        "ztxt_over_1mib.png": png_file(4, 4, 8, 0, [(b"zTXt", b"Comment\0\0" + zeros)], small),
        # The text of all chunks together past its cap (4 MiB): the fourth megabyte-text and
        # every text chunk after it are dropped.
        "text_total_over_4mib.png": png_file(
            4, 4, 8, 0, [(b"zTXt", b"Comment\0\0" + zeros)] * 5 + [(b"tEXt", b"Title\0arm")],
            small),
        # A side of 65,536 pixels, one past the largest the header allows.
        "width_65536.png": png_file(65536, 1, 8, 0, [], small),
        # 8,193 x 8,192 pixels, one row past the picture's pixel cap (2^26).
        "pixels_over_cap.png": png_file(8193, 8192, 8, 0, [], small),
        # A palette of 257 entries, and one of 5 entries for a 2-bit picture.
        "palette_257.png": png_file(4, 4, 8, 3, [(b"PLTE", bytes(range(256)) * 3 + b"abc")],
                                    small),
        "palette_5_for_2_bits.png": png_file(4, 4, 2, 3, [(b"PLTE", bytes(15))],
                                             zlib.compress(b"\0\x1b" * 4, 9)),
        # Image data of a 512 x 256 picture cut after 100 bytes: too little for the rows to come
        # from one inflating call (1,032 bytes at most for each byte), so the rows are inflated
        # one at a time until the data runs out.
        "data_cut_short.png": png_file(512, 256, 8, 0, [],
                                       zlib.compress(png_grey_rows(512, 256), 9)[:100]),
        # A chunk claiming more than the file holds, and one past the largest length (2^31 - 1).
        "chunk_past_end.png": png_file(4, 4, 8, 0, [], small)[:-12] + struct.pack(">I", 1000) +
        b"IEND",
        "length_over_2_31.png": png_file(4, 4, 8, 0, [], small)[:-12] +
        struct.pack(">I", 0x80000000) + b"IEND" + bytes(4),
    }


# The readers of the fuzzing build refuse pictures of more than 2^20 pixels (ImageReader.h): one
# row more than 1,024 x 1,024 passes that cap. Only the header is needed: the size is checked
# before the pixels are read.
OVER_W, OVER_H = 1024, 1025


def tiff_file(width, height, strip=b"", next_directory=0, big_endian=False):
    """A TIFF file of 8-bit grey rows in one uncompressed strip: the header, the directory (its
    next-directory offset given), then the strip."""
    o = ">" if big_endian else "<"
    tags = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
            (273, 4, 0), (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    directory_at = 8
    strip_at = directory_at + 2 + 12 * len(tags) + 4
    out = (b"MM" if big_endian else b"II") + struct.pack(o + "HI", 42, directory_at)
    out += struct.pack(o + "H", len(tags))
    for tag, kind, value in tags:
        if tag == 273:
            value = strip_at
        if kind == 3:
            out += struct.pack(o + "HHIHH", tag, kind, 1, value, 0)
        else:
            out += struct.pack(o + "HHII", tag, kind, 1, value)
    out += struct.pack(o + "I", next_directory if next_directory != "self" else directory_at)
    return out + strip


def eps_file(preview):
    """An EPS file whose header points at a TIFF preview right after it."""
    return struct.pack("<IIIIIIIH", 0xC6D3D0C5, 0, 0, 0, 0, 30, len(preview), 0xFFFF) + preview


def pcx_file(width, height, bytes_per_line=None, data=b"", tail=b""):
    """A PCX file of 8-bit indexes, run-length packed: the 128-byte header, the data, a tail."""
    h = bytearray(128)
    h[0:4] = bytes([10, 5, 1, 8])
    h[4:12] = struct.pack("<HHHH", 0, 0, width - 1, height - 1)
    h[12:16] = struct.pack("<HH", 72, 72)
    h[65] = 1
    h[66:68] = struct.pack("<H", bytes_per_line if bytes_per_line is not None else width)
    return bytes(h) + data + tail


def psd_file(width, height, compression, data=b""):
    """A grey PSD file: the header, three empty sections, the compression and the data."""
    return (b"8BPS" + struct.pack(">H6xHIIHH", 1, 1, height, width, 8, 1) +
            struct.pack(">III", 0, 0, 0) + struct.pack(">H", compression) + data)


def psp_block(kind, body):
    return b"~BK\0" + struct.pack("<HI", kind, len(body)) + body


def psp_file(width, height, blocks=b""):
    """A paint program's layered file of major version 5: the header, the image block (its
    attributes: size, 72 dots an inch, no compression, 8 bits), then further blocks."""
    header = b"Paint Shop Pro Image File\n\x1a".ljust(32, b"\0") + struct.pack("<HH", 5, 0)
    fields = struct.pack("<iidBHH6xB", width, height, 72.0, 1, 0, 8, 0)
    fields = fields.ljust(38, b"\0")
    return header + psp_block(0, struct.pack("<I", 4 + len(fields)) + fields) + blocks


def rla_file(width, height, channel_bits=8):
    """An RLA header of 740 bytes (rgb, three channels, no matte) and one row's table entry."""
    h = bytearray(740)
    h[8:16] = struct.pack(">hhhh", 0, width - 1, 0, height - 1)
    h[20:24] = struct.pack(">HH", 3, 0)
    h[580:583] = b"rgb"
    h[658:660] = struct.pack(">H", channel_bits)
    return bytes(h) + bytes(8)


def sgi_file(width, height, channels):
    """An SGI header of 512 bytes, uncompressed bytes, and one row of each channel."""
    h = bytearray(512)
    h[0:12] = struct.pack(">HBBHHHH", 474, 0, 1, 3, width, height, channels)
    return bytes(h) + bytes(width * channels)


def targa_file(width, height, kind, size, data=b""):
    """A Targa header (no id, no colour map) and the data."""
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, size, 0x20) + data


def autodesk_file(width, height, palette, rows=b""):
    """An Autodesk cel: the 32-byte header, the 256 entries of 6-bit colours, the rows."""
    h = bytearray(32)
    h[0:6] = struct.pack("<HHH", 0x9119, width, height)
    h[10:12] = bytes([8, 0])
    return bytes(h) + palette + rows


def bmp_file(width, height, bits, colours_used=0, table=b"", pixels=b""):
    """A BMP file with a 40-byte header, uncompressed."""
    off = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835,
                       colours_used, 0)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + table + pixels


def icon_file(entry):
    """An icon file of one entry."""
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(entry),
                                                      22) + entry


def jpeg_header(width, height):
    """A baseline JPEG stream of one grey component up to its scan: every table has one code,
    and the scan is a run of zero bits (each 8 x 8 block a zero difference and its end)."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    out = b"\xff\xd8"
    out += segment(0xDB, b"\0" + bytes([1] * 64))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")  # DC: 0 -> code 0
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")  # AC: end of block -> 0
    out += segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return out


def jpeg_file(width, height):
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    return jpeg_header(width, height) + bytes((2 * blocks + 7) // 8) + b"\xff\xd9"


def reader_seeds():
    """Seeds past the limits of the other image readers, by target folder."""
    grey = bytes(range(64))
    return {
        "imaging_autodesk_fuzz": {
            "over_pixel_cap.cel": autodesk_file(OVER_W, OVER_H, bytes(768)),
            # A colour of 64: six bits a value at most.
            "colour_over_63.cel": autodesk_file(4, 2, bytes(3 * 5) + b"\x40" + bytes(752),
                                                bytes(8)),
        },
        "imaging_cut_fuzz": {
            "over_pixel_cap.bin": with_palette(b"", struct.pack("<HHH", OVER_W, OVER_H, 0)),
            # 257 entries, one past the most a palette holds.
            "palette257.bin": with_palette(cut_palette([(i % 256, 0, 0) for i in range(257)]),
                                           cut_picture(12, 4)),
        },
        "imaging_tiff_fuzz": {
            "over_pixel_cap.tif": tiff_file(OVER_W, OVER_H),
            "over_pixel_cap_be.tif": tiff_file(OVER_W, OVER_H, big_endian=True),
            # A directory chain that comes back to itself: the walk to the second image ends.
            "directory_loop.tif": tiff_file(4, 4, grey[:16], next_directory="self"),
        },
        "imaging_eps_fuzz": {
            "over_pixel_cap.eps": eps_file(tiff_file(OVER_W, OVER_H)),
            "directory_loop.eps": eps_file(tiff_file(4, 4, grey[:16], next_directory="self")),
        },
        "imaging_pcx_fuzz": {
            "over_pixel_cap.pcx": pcx_file(OVER_W, OVER_H, data=b"\xff\0"),
            # Lines padded by 17 bytes, one more than allowed.
            "line_padding_17.pcx": pcx_file(4, 4, bytes_per_line=21, data=b"\xc1\0" * 84),
            # A colour table begun after the pixels (its 12) but cut short.
            "palette_cut_short.pcx": pcx_file(4, 4, data=b"\xc4\x10" * 4,
                                              tail=b"\x0c" + bytes(300)),
        },
        "imaging_ppm_fuzz": {
            "over_pixel_cap.pgm": b"P5 %d %d 255\n" % (OVER_W, OVER_H) + grey,
            # A header longer than the 4,096 bytes looked at for the properties.
            "header_over_4k.pgm": b"P5\n#" + b"c" * 4100 + b"\n4 4 255\n" + grey[:16],
            # The largest sample value (two bytes a sample), and one past it.
            "max_65535.pgm": b"P5 4 4 65535\n" + grey[:32],
            "max_65536.pgm": b"P5 4 4 65536\n" + grey[:32],
        },
        "imaging_psd_fuzz": {
            "over_pixel_cap.psd": psd_file(OVER_W, OVER_H, 0),
            # Row lengths of one byte each for 1,024-byte rows: 64 bytes a packed byte at most.
            "packed_too_short.psd": psd_file(1024, 64, 1, struct.pack(">H", 1) * 64 + bytes(64)),
        },
        "imaging_psp_fuzz": {
            "over_pixel_cap.psp": psp_file(OVER_W, OVER_H),
            # A palette of 257 entries, one past the most.
            "palette257.psp": psp_file(4, 4, psp_block(2, struct.pack("<II", 8, 257) +
                                                       bytes(257 * 4))),
        },
        "imaging_rla_fuzz": {
            "over_pixel_cap.rla": rla_file(OVER_W, OVER_H),
            "channels_16_bits.rla": rla_file(4, 4, 16),
        },
        "imaging_sgi_fuzz": {
            "over_pixel_cap.sgi": sgi_file(OVER_W, OVER_H, 1),
            # Five channels, one past the most read.
            "channels_5.sgi": sgi_file(4, 4, 5),
        },
        "imaging_targa_fuzz": {
            "over_pixel_cap.tga": targa_file(OVER_W, OVER_H, 2, 24),
            # Run-length data too short for the picture: a packet repeats a pixel 128 times.
            "packed_too_short.tga": targa_file(256, 64, 10, 24, b"\xff\x10\x20\x30" * 8),
        },
        "imaging_ico_fuzz": {
            # A bitmap entry over the bitmap reader's cap (its height counts the mask rows too).
            "bmp_entry_over_pixel_cap.ico": icon_file(
                struct.pack("<IiiHHIIiiII", 40, OVER_W, 2 * OVER_H, 1, 32, 0, 0, 0, 0, 0, 0)),
            # A directory of 65,535 entries in a file far too short for it.
            "directory_65535.ico": struct.pack("<HHH", 0, 1, 65535) + bytes(32),
        },
        "imaging_jpeg_fuzz": {
            "grey_16x16.jpg": jpeg_file(16, 16),
            # 8,193 x 8,192 pixels, one column past the picture's cap (2^26).
            "over_pixel_cap.jpg": jpeg_header(8193, 8192) + bytes(16) + b"\xff\xd9",
        },
    }


def bmp_seeds():
    """Seeds past the bitmap reader's limits, for every target that reads BMP files."""
    return {
        "over_pixel_cap.bmp": bmp_file(OVER_W, OVER_H, 24),
        # A colour table of 257 entries, one past the most.
        "palette257.bmp": bmp_file(4, 4, 8, 257, bytes(257 * 4), bytes(16)),
    }


def bitmap_data_seeds():
    """A 32-bit pixel map's data property ("Data": width, height, pixels) one row past the 65,536
    pixels it is written in at a time."""
    w, h = 256, 257
    return {"map_257_rows.bin": struct.pack("<ii", w, h) + b"".join(
        struct.pack("<I", 0xFF000000 | (x * 0x010101 + y)) for y in range(h) for x in range(w))}


def write_seeds(folder, seeds):
    path = os.path.join("fuzz", "corpus", folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


def main():
    for folder, seeds in reader_seeds().items():
        write_seeds(folder, seeds)
    for folder in ("platform_bmp_fuzz", "imaging_qt_bmp_fuzz", "platform_qt_picture_fuzz",
                   "scene_qt_picture_fuzz"):
        write_seeds(folder, bmp_seeds())
    write_seeds("imaging_bitmapdata_fuzz", bitmap_data_seeds())
    png = os.path.join("fuzz", "corpus", "imaging_png_fuzz")
    os.makedirs(png, exist_ok=True)
    for name, data in png_seeds().items():
        with open(os.path.join(png, name), "wb") as f:
            f.write(data)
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
