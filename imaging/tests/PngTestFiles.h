// PNG files for the tests: hand-assembled chunks, and libpng as the reference writer and reader.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace kv::imaging::testing {

// Four bytes, most significant first: 45455 gives 00 00 B1 8F.
inline std::string BE32(uint32_t v) {
  TByteWriter w;
  w.U32BE(v);
  return w.Take();
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// One chunk with its length and a CRC computed by zlib (independent of ours).
inline std::string PngChunk(const std::string& type, const std::string& data) {
  // The CRC covers the type and the data but not the length, as in the PNG standard.
  std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  // The length counts only the data, so an empty IEND takes 12 bytes in all.
  return BE32(uint32_t(data.size())) + body + BE32(uint32_t(crc));
}

// The 13 IHDR bytes in standard order. Only 0 is defined for compression and filter; interlace 0
// is none and 1 is Adam7.
inline std::string IhdrData(uint32_t w, uint32_t h, int depth, int type, int compression = 0,
                            int filter = 0, int interlace = 0) {
  return BE32(w) + BE32(h) + char(depth) + char(type) + char(compression) + char(filter) +
         char(interlace);
}

// A full zlib stream, with its header and Adler-32, at level 6. The buffer is sized by
// compressBound and then cut to the length compress2 reports.
inline std::string Deflate(const std::string& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 6);
  out.resize(n);
  return out;
}

// Raw image: one filter byte 0 then the row bytes, for every row.
struct RawImage {
  uint32_t width = 0, height = 0;
  int depth = 8, type = 6, interlace = 0;
  // Each row holds RowBytesOf bytes of samples with no filter byte; libpng adds the filtering when
  // it writes.
  std::vector<std::vector<uint8_t>> rows;  // unfiltered samples, full image
  std::string plte;                        // RGB triples
  std::string trns;
};

// Channels times depth, rounded up to whole bytes. Width 13 in grey at depth 2 is 26 bits, so 4
// bytes.
inline size_t RowBytesOf(uint32_t w, int type, int depth) {
  // Types 0 and 3 have one channel, 4 has two, 2 has three, and any other type (6) has four.
  const int ch = type == 0 || type == 3 ? 1 : type == 4 ? 2 : type == 2 ? 3 : 4;
  return (size_t(w) * ch * depth + 7) / 8;
}

// Random samples, with palette indexes kept inside the palette.
inline RawImage RandomImage(uint32_t w, uint32_t h, int type, int depth, int interlace,
                            uint32_t seed, bool withTrns) {
  RawImage img;
  img.width = w;
  img.height = h;
  img.type = type;
  img.depth = depth;
  img.interlace = interlace;
  std::mt19937 rng(seed);
  const size_t rb = RowBytesOf(w, type, depth);
  int entries = 0;
  if (type == 3) {
    // 2^depth entries, so any random index of that depth falls inside the palette: depth 2 gives 4
    // entries and 12 PLTE bytes.
    entries = 1 << std::min(depth, 8);
    for (int i = 0; i < entries * 3; ++i) img.plte.push_back(char(rng()));
  }
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row(rb);
    for (auto& b : row) b = uint8_t(rng());
    // A few pixels repeat the transparent key below, so the tRNS comparison is exercised.
    img.rows.push_back(row);
  }
  if (withTrns) {
    if (type == 3) {
      // Alpha for the first half of the entries plus one: depth 2 gives 3 tRNS bytes, and depth 1
      // gives 2.
      for (int i = 0; i < entries / 2 + 1 && i < entries; ++i) img.trns.push_back(char(rng()));
    } else if (type == 0) {
      // The grey key is the first pixel's sample, taken from the top bits of the first byte below
      // depth 8: depth 4 and byte 0xA7 give 0xA. At least one pixel therefore matches the key.
      const uint32_t key =
          depth == 16 ? LoadU16BE(img.rows[0].data()) : (img.rows[0][0] >> (8 - depth));
      // The low two bytes of BE32 give the 16-bit big-endian field that tRNS uses.
      img.trns = BE32(key).substr(2);
    } else if (type == 2) {
      const auto& r = img.rows[0];
      for (int c = 0; c < 3; ++c) {
        // The RGB key is the first pixel's three samples, so that pixel is transparent.
        const uint32_t v = depth == 16 ? LoadU16BE(r.data() + 2 * c) : r[c];
        img.trns += BE32(v).substr(2);
      }
    }
  }
  return img;
}

// Shared by the libpng callbacks through the error and I/O pointers. It holds the bytes written or
// to be read, the read cursor, the warning count and the last error text.
struct LibpngIo {
  std::string data;
  size_t at = 0;
  int warnings = 0;
  std::string error;
};

inline void LibpngWarning(png_structp png, png_const_charp) {
  static_cast<LibpngIo*>(png_get_error_ptr(png))->warnings++;
}
inline void LibpngError(png_structp png, png_const_charp message) {
  // Stores the message and jumps back to the setjmp of the caller, which then throws it.
  static_cast<LibpngIo*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// libpng writes the image (its default filter rule, level 6).
inline std::string WriteWithLibpng(const RawImage& img) {
  LibpngIo io;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, LibpngError, LibpngWarning);
  png_infop info = png_create_info_struct(png);
  // libpng errors land here after the longjmp; the struct is freed and the message is rethrown as
  // std::runtime_error.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng write: " + io.error);
  }
  png_set_write_fn(
      png, &io,
      [](png_structp p, png_bytep d, png_size_t n) {
        static_cast<LibpngIo*>(png_get_io_ptr(p))->data.append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(png, info, img.width, img.height, img.depth, img.type,
               img.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  std::vector<png_color> pal;
  if (!img.plte.empty()) {
    for (size_t i = 0; i + 2 < img.plte.size(); i += 3)
      pal.push_back({uint8_t(img.plte[i]), uint8_t(img.plte[i + 1]), uint8_t(img.plte[i + 2])});
    png_set_PLTE(png, info, pal.data(), int(pal.size()));
  }
  png_color_16 key{};
  if (!img.trns.empty()) {
    if (img.type == 3) {
      png_set_tRNS(png, info, reinterpret_cast<png_const_bytep>(img.trns.data()),
                   int(img.trns.size()), nullptr);
    } else {
      // v(i) reads the i-th 16-bit big-endian value stored in trns.
      auto v = [&](int i) { return png_uint_16(LoadU16BE(img.trns.data() + 2 * i)); };
      if (img.type == 0) {
        key.gray = v(0);
      } else {
        key.red = v(0);
        key.green = v(1);
        key.blue = v(2);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  // Returns 7 for Adam7 and 1 otherwise. Each pass is fed every row, and libpng picks out that
  // pass's pixels.
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; ++p)
    for (auto& row : img.rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return io.data;
}

// libpng decodes to straight-alpha ARGB: palette and low depths expanded, tRNS to alpha,
// 16 bits cut to their high byte, grey widened, opaque where there is no alpha.
struct ReferenceImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
  int warnings = 0;
};

inline ReferenceImage ReadWithReferenceDecoder(const std::string& bytes) {
  LibpngIo io;
  io.data = bytes;
  ReferenceImage out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, LibpngError, LibpngWarning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw std::runtime_error("libpng read: " + io.error);
  }
  png_set_read_fn(png, &io, [](png_structp p, png_bytep d, png_size_t n) {
    auto* s = static_cast<LibpngIo*>(png_get_io_ptr(p));
    // Reading past the end goes through LibpngError and its longjmp, so truncated input becomes an
    // exception.
    if (s->at + n > s->data.size()) png_error(p, "read past the end");
    std::memcpy(d, s->data.data() + s->at, n);
    s->at += n;
  });
  png_read_info(png, info);
  // Palette, low depths and tRNS become 8-bit channels with alpha. 16-bit samples keep their high
  // byte, grey becomes RGB, and opaque pixels get alpha 0xFF. BGR order stores B,G,R,A, which
  // reads as ARGB in a uint32_t on a little-endian host.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // Makes png_read_image merge the Adam7 passes into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.argb.resize(size_t(out.width) * out.height);
  // Each row pointer aims straight into argb, with four bytes per pixel, so libpng fills the
  // result in place.
  std::vector<png_bytep> rows(out.height);
  for (uint32_t y = 0; y < out.height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(out.argb.data() + size_t(y) * out.width);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // The warnings are copied out so callers can require a file that libpng reads without any.
  out.warnings = io.warnings;
  return out;
}

}  // namespace kv::imaging::testing
