// The pixel layer of the PNG picture: inflate, row filters, Adam7, sample conversion, deflate.
#include "imaging/png/PngCodec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/WholeInflater.h"
#include "imaging/png/PngErrors.h"
#include "imaging/png/PngFilters.h"
#include "platform/ByteReader.h"

namespace kv::imaging {

// ---------------------------------------------------------------------------------------------
// CRC

uint32_t PngCrc32(const void* data, size_t size, uint32_t crc) {
  // libdeflate folds many bytes a step, with carry-less multiplication where the processor has it.
  return libdeflate_crc32(crc, data, size);
}

// ---------------------------------------------------------------------------------------------
// Header

int PngChannels(uint8_t colorType) {
  switch (colorType) {
    case ctGrayscale:
    case ctPalette:
      return 1;
    case ctGrayscaleAlpha:
      return 2;
    case ctTrueColor:
      return 3;
    case ctTrueColorAlpha:
      return 4;
    default:
      return 0;
  }
}

bool PngDepthAllowed(uint8_t colorType, uint8_t bitDepth) {
  switch (colorType) {
    case ctGrayscale:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case ctPalette:
      return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case ctTrueColor:
    case ctGrayscaleAlpha:
    case ctTrueColorAlpha:
      return bitDepth == 8 || bitDepth == 16;
    default:
      return false;
  }
}

uint64_t PngRowBytes(uint64_t width, uint8_t colorType, uint8_t bitDepth) {
  return (width * uint64_t(PngChannels(colorType)) * bitDepth + 7) / 8;
}

void CheckPngHeader(const TPngHeaderData& h) {
  if (h.Width == 0 || h.Height == 0 || !PngDepthAllowed(h.ColorType, h.BitDepth) ||
      h.FilterMethod != 0)
    RaisePng<EPngInvalidIHDR>(png_text::kInvalidIHDR);
  if (h.CompressionMethod != 0) RaisePng<EPNGUnknownCompression>(png_text::kUnknownCompression);
  if (h.InterlaceMethod > 1) RaisePng<EPNGUnknownInterlace>(png_text::kUnknownInterlace);
}

// ---------------------------------------------------------------------------------------------
// Decoding

namespace {

struct Pass {
  uint32_t x0, y0, dx, dy;
};
// The seven Adam7 passes in the standard's order, each as first column, first row, column step and
// row step; pass one, for example, takes every eighth pixel of every eighth row starting at (0,
// 0), and together the passes reach each pixel once.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Pixels or rows a pass takes along one axis, by rounding up. Width 5, start 4, step 8 gives (5 -
// 4 + 7) / 8 = 1; width 3 with start 4 gives 0, and callers then skip the pass, so it adds no rows
// and no filter bytes.
uint32_t PassSize(uint32_t full, uint32_t start, uint32_t step) {
  return full > start ? (full - start + step - 1) / step : 0;
}

// The product is taken in 64 bits so that 2^32 by 2^32 cannot wrap. Every caller runs this before
// allocating, so pixel memory stays at most kPngMaxPixels times 8 bytes, the widest pixel (four
// 16-bit samples).
void CheckPixelCount(const TPngHeaderData& h) {
  if (uint64_t(h.Width) * h.Height > kPngMaxPixels) RaisePng<EPNGOutMemory>(png_text::kOutMemory);
}

// Turns both ways resize can fail into EPNGOutMemory, so callers see one PNG error instead of
// standard exceptions.
template <class V>
void Allocate(V& v, uint64_t count) {
  try {
    v.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    RaisePng<EPNGOutMemory>(png_text::kOutMemory);
  } catch (const std::length_error&) {
    RaisePng<EPNGOutMemory>(png_text::kOutMemory);
  }
}

// zlib's own message for this stream comes first when it set one; otherwise the generic text for
// the return code is used.
[[noreturn]] void RaiseZlib(const z_stream& z, int code) {
  std::string text = png_text::kZlibError;
  text += z.msg != nullptr ? z.msg : zError(code);
  RaisePng<EPNGZLIBError>(text);
}

// The pieces of a whole block of image data held in memory, in turn: zlib counts its input in
// 32-bit units.
TPngDataSource PiecesOf(std::string_view compressed) {
  // The lambda owns a copy of the view and its offset. Each call gives up to 2^30 bytes, then
  // empty views once the offset reaches the end. For example, 3 * 2^30 + 5 bytes give three full
  // pieces, one of 5 bytes, then empty ones.
  return [compressed, at = size_t(0)]() mutable {
    const std::string_view piece = compressed.substr(at, size_t(1) << 30);
    at += piece.size();
    return piece;
  };
}

// Hands out the inflated image data a row at a time, so no copy of the whole filtered image is
// ever held; its input comes piece by piece from a source. Asking for more than the data holds
// raises EPNGMissingMultipleIDAT; what follows the rows the header expects is never inflated.
class BoundedInflater {
 public:
  // inflateInit expects the zlib wrapper around the deflate data. Because z_ starts zeroed, zlib
  // uses its default allocators.
  explicit BoundedInflater(TPngDataSource source) : source_(std::move(source)) {
    const int rc = inflateInit(&z_);
    if (rc != Z_OK) RaiseZlib(z_, rc);
  }
  ~BoundedInflater() { inflateEnd(&z_); }
  // Copying is deleted because two copies would share one zlib state and both would call
  // inflateEnd on it.
  BoundedInflater(const BoundedInflater&) = delete;
  BoundedInflater& operator=(const BoundedInflater&) = delete;

  // Fills exactly n bytes of dst or raises. When zlib has used up its input, the next piece is
  // fetched. Z_BUF_ERROR only means no progress was possible with the current buffers, so the loop
  // goes on and fetches more input.
  void Read(uint8_t* dst, size_t n) {
    z_.next_out = dst;
    z_.avail_out = uInt(n);
    while (z_.avail_out > 0) {
      // The stream ended before filling all the bytes asked for, so the data holds fewer rows than
      // the header expects.
      if (ended_) RaisePng<EPNGMissingMultipleIDAT>(png_text::kMissingMultipleIDAT);
      if (z_.avail_in == 0) {
        // After an empty piece the source is not called again. A caller that catches the error and
        // reads again gets the same error.
        const std::string_view piece = drained_ ? std::string_view() : source_();
        if (piece.empty()) {
          drained_ = true;
          RaisePng<EPNGMissingMultipleIDAT>(png_text::kMissingMultipleIDAT);
        }
        // The cast is needed only because z_stream's input pointer is not const; inflate only
        // reads through it.
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z_.avail_in = uInt(piece.size());
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      // Z_STREAM_END can arrive with output space left. The loop then raises on its next turn,
      // while a stream that ends exactly on the last byte asked for returns normally.
      if (rc == Z_STREAM_END)
        ended_ = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        RaiseZlib(z_, rc);
    }
  }

 private:
  z_stream z_{};
  TPngDataSource source_;
  bool ended_ = false;
  bool drained_ = false;  // the source has given its last piece
};

// Undoes one row's filter. prev is the unfiltered row above (zeros for the first row).
void Unfilter(uint8_t type, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n,
              size_t bpp) {
  // Not a filter the standard defines: the data is damaged.
  if (!PngUnfilterRow(type, src, dst, prev, n, bpp))
    RaisePng<EPNGZLIBError>(std::string(png_text::kZlibError) + "invalid filter type");
}

// The filtered rows, each led by its filter byte, taken from the image data inflated whole.
class WholeRows {
 public:
  // No bounds are checked here. The buffer is FilteredSize bytes, which is exactly the total
  // UnfilterImage asks for, row by row.
  explicit WholeRows(const uint8_t* data) : next_(data) {}
  const uint8_t* Next(size_t n) {
    const uint8_t* row = next_;
    next_ += n;
    return row;
  }

 private:
  const uint8_t* next_;
};

// The filtered rows inflated one at a time from the stream.
class StreamedRows {
 public:
  explicit StreamedRows(TPngDataSource source) : inflater_(std::move(source)) {}
  // row_ only grows, so a later and narrower pass reuses it. The returned pointer is good until
  // the next call.
  const uint8_t* Next(size_t n) {
    if (row_.size() < n) row_.resize(n);
    inflater_.Read(row_.data(), n);
    return row_.data();
  }

 private:
  BoundedInflater inflater_;
  TPngBytes row_;
};

// Samples are packed from the high bits of each byte down. For depth 2 and index 5: bit 10, byte
// 1, shift 8 - 2 - 2 = 4, so the sample is bits 5 and 4 of byte 1. With depth 8 the shift is 0,
// giving the whole byte.
inline uint32_t GetSample(const uint8_t* row, uint64_t index, unsigned depth) {
  const uint64_t bit = index * depth;
  const unsigned shift = 8 - depth - unsigned(bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

// Only the sample's own bits are cleared and set; its neighbours in the same byte keep their
// values. Masking the shifted value keeps stray high bits of value out of them.
inline void PutSample(uint8_t* row, uint64_t index, unsigned depth, uint32_t value) {
  const uint64_t bit = index * depth;
  const unsigned shift = 8 - depth - unsigned(bit & 7);
  const uint8_t mask = uint8_t(((1u << depth) - 1) << shift);
  row[bit >> 3] = uint8_t((row[bit >> 3] & ~mask) | ((value << shift) & mask));
}

// For example, 16-bit RGBA gives 4 * 16 = 64 bits, and 4-bit palette gives 4.
uint64_t BitsPerPixel(const TPngHeaderData& h) {
  return uint64_t(PngChannels(h.ColorType)) * h.BitDepth;
}

}  // namespace

namespace {

// Bytes of the filtered data of the whole image: every row (of every pass) with its filter byte.
uint64_t FilteredSize(const TPngHeaderData& h) {
  // Not interlaced: each row plus its filter byte. For example, width 10, 8-bit RGB, height 4
  // gives (30 + 1) * 4 = 124 bytes.
  if (h.InterlaceMethod == 0) return (PngRowBytes(h.Width, h.ColorType, h.BitDepth) + 1) * h.Height;
  uint64_t size = 0;
  for (const Pass& p : kAdam7) {
    const uint32_t pw = PassSize(h.Width, p.x0, p.dx), ph = PassSize(h.Height, p.y0, p.dy);
    if (pw != 0 && ph != 0) size += (PngRowBytes(pw, h.ColorType, h.BitDepth) + 1) * ph;
  }
  return size;
}

// Unfilters (and de-interlaces) every row that `source` hands out into px.Rows.
template <class Source>
void UnfilterImage(TPngPixels& px, Source& source) {
  const TPngHeaderData& header = px.Header;
  const uint64_t bitsPP = BitsPerPixel(header);
  // The filter's distance to the pixel on the left, in bytes, is at least 1. Sub-byte pixels such
  // as 4-bit palette (4 / 8 = 0) use the previous byte; 16-bit RGBA uses 64 / 8 = 8.
  const size_t bpp = size_t(std::max<uint64_t>(1, bitsPP / 8));
  if (header.InterlaceMethod == 0) {
    // Stands in as the row above the first row.
    const std::vector<uint8_t> zeros(size_t(px.RowBytes), 0);
    for (uint32_t y = 0; y < header.Height; ++y) {
      const uint8_t* filtered = source.Next(size_t(px.RowBytes) + 1);
      // Rows are unfiltered straight into px.Rows, and the row above is read back from there, so
      // rows must go strictly top to bottom.
      Unfilter(filtered[0], filtered + 1, px.Row(y), y == 0 ? zeros.data() : px.Row(y - 1),
               size_t(px.RowBytes), bpp);
    }
    return;
  }

  // Sub-byte samples are put in bit by bit; the padding bits at the row ends must read 0.
  std::fill(px.Rows.begin(), px.Rows.end(), uint8_t(0));
  // Each pass has its own prior rows. prev is reset to zeros at the start of a pass because the
  // first row of a pass has no row above it within the pass.
  std::vector<uint8_t> prev, cur;
  for (const Pass& p : kAdam7) {
    const uint32_t pw = PassSize(header.Width, p.x0, p.dx);
    const uint32_t ph = PassSize(header.Height, p.y0, p.dy);
    if (pw == 0 || ph == 0) continue;
    const size_t rb = size_t(PngRowBytes(pw, header.ColorType, header.BitDepth));
    prev.assign(rb, 0);
    cur.assign(rb, 0);
    for (uint32_t py = 0; py < ph; ++py) {
      const uint8_t* filtered = source.Next(rb + 1);
      Unfilter(filtered[0], filtered + 1, cur.data(), prev.data(), rb, bpp);
      uint8_t* row = px.Row(p.y0 + py * p.dy);
      // Byte-aligned pixels are copied whole to columns x0, x0 + dx, and so on. Sub-byte samples
      // are moved one at a time with GetSample and PutSample.
      if (bitsPP >= 8) {
        for (uint32_t i = 0; i < pw; ++i)
          std::memcpy(row + size_t(p.x0 + uint64_t(i) * p.dx) * bpp, cur.data() + size_t(i) * bpp,
                      bpp);
      } else {
        for (uint32_t i = 0; i < pw; ++i)
          PutSample(row, p.x0 + uint64_t(i) * p.dx, header.BitDepth,
                    GetSample(cur.data(), i, header.BitDepth));
      }
      // The row just unfiltered becomes the prior row for the next row of the same pass, without
      // copying.
      std::swap(prev, cur);
    }
  }
}

// The most bytes a deflate stream can give for each byte of it (a 258-byte match in two bits).
constexpr uint64_t kDeflateMaxRatio = 1032;

}  // namespace

// The header and the pixel count are checked before any size derived from them is used to
// allocate.
TPngPixels DecodePngPixels(const TPngHeaderData& header, std::string_view compressed) {
  CheckPngHeader(header);
  CheckPixelCount(header);
  TPngPixels px;
  px.Header = header;
  px.RowBytes = PngRowBytes(header.Width, header.ColorType, header.BitDepth);

  // The whole filtered image inflated in one call into a buffer of exactly its size. Data that
  // cannot fill it, is damaged, or runs on past it takes the streaming road below, which keeps
  // the rule that what follows the expected rows is ignored and reports what is wrong.
  const uint64_t filteredSize = FilteredSize(header);
  // A deflate stream cannot give more than kDeflateMaxRatio bytes per input byte. For example,
  // 1000 compressed bytes allow at most 1001 * 1032 = 1,033,032 bytes, so a larger filtered image
  // skips straight to the streaming road and no buffer it could never fill is allocated.
  if (filteredSize <= (uint64_t(compressed.size()) + 1) * kDeflateMaxRatio) {
    TPngBytes whole;
    Allocate(whole, filteredSize);
    std::unique_ptr<TWholeInflater> inflater;
    try {
      inflater = std::make_unique<TWholeInflater>();
    } catch (const std::bad_alloc&) {
      RaisePng<EPNGOutMemory>(png_text::kOutMemory);
    }
    size_t used = 0, written = 0;
    // A false return or a short output means the data is damaged or ends early. The streaming road
    // then decodes from the start and raises the specific error.
    if (inflater->Inflate(reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size(),
                          whole.data(), whole.size(), used, written) &&
        written == whole.size()) {
      // px.Rows is taken only after the whole inflate succeeded. On failure, `whole` is freed as
      // this block ends, before the streaming road allocates.
      Allocate(px.Rows, px.RowBytes * header.Height);
      WholeRows rows(whole.data());
      UnfilterImage(px, rows);
      return px;
    }
  }

  // Decoding starts again from the first byte of `compressed`, in pieces of at most 2^30 bytes.
  StreamedRows rows(PiecesOf(compressed));
  Allocate(px.Rows, px.RowBytes * header.Height);
  UnfilterImage(px, rows);
  return px;
}

// ---------------------------------------------------------------------------------------------
// Colours

void CheckPngPalette(const TPngHeaderData& header, std::string_view plte) {
  // For example, 48 bytes give 16 entries. A 4-bit palette image allows 16, so 17 entries (51
  // bytes) fail. Non-palette types keep the 256 limit.
  const size_t entries = plte.size() / 3;
  size_t limit = 256;
  if (header.ColorType == ctPalette && header.BitDepth < 8) limit = size_t(1) << header.BitDepth;
  if (plte.size() % 3 != 0 || entries == 0 || entries > limit)
    RaisePng<EPNGInvalidPalette>(png_text::kInvalidPalette);
}

// A grayscale key needs one 16-bit value (2 bytes) and a truecolour key needs three (6 bytes).
// Shorter tRNS data counts as no key, the same rule TArgbRows uses for keyed_.
bool PngHasAlpha(const TPngHeaderData& h, const TPngColorInfo& colors) {
  switch (h.ColorType) {
    case ctGrayscaleAlpha:
    case ctTrueColorAlpha:
      return true;
    case ctGrayscale:
      return colors.Transparency.size() >= 2;
    case ctTrueColor:
      return colors.Transparency.size() >= 6;
    case ctPalette:
      return !colors.Transparency.empty();
    default:
      return false;
  }
}

namespace {

// Callers pass values from 0 to 255; for example, Argb(255, 1, 2, 3) is 0xFF010203.
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// The index-th big-endian 16-bit value of the tRNS data. Callers check the length first.
uint32_t TransparencyValue(const std::string& t, size_t index) {
  return LoadU16BE(t.data() + index * 2);
}

}  // namespace

namespace {

// Turns rows of stored samples into straight-alpha ARGB pixels: the colour key and the palette
// looked up once for the image.
class TArgbRows {
 public:
  TArgbRows(const TPngHeaderData& h, const TPngColorInfo& colors)
      : colorType_(h.ColorType), depth_(h.BitDepth) {
    const std::string& trns = colors.Transparency;
    switch (h.ColorType) {
      case ctGrayscale:
        keyed_ = trns.size() >= 2;
        if (keyed_) key_[0] = TransparencyValue(trns, 0);
        break;
      case ctTrueColor:
        keyed_ = trns.size() >= 6;
        if (keyed_)
          for (size_t i = 0; i < 3; ++i) key_[i] = TransparencyValue(trns, i);
        break;
      case ctPalette:
        // All 256 entries are filled, so any 8-bit index can be looked up without a bounds check.
        // Palette holds 768 bytes, so i * 3 + 2 stays in range.
        for (int i = 0; i < 256; ++i) {
          if (i < colors.PaletteCount) {
            // tRNS gives the alpha of the palette entries it covers; entries past its end are
            // opaque.
            const uint32_t a = size_t(i) < trns.size() ? uint8_t(trns[size_t(i)]) : 255u;
            lut_[size_t(i)] =
                Argb(a, colors.Palette[size_t(i) * 3], colors.Palette[size_t(i) * 3 + 1],
                     colors.Palette[size_t(i) * 3 + 2]);
          } else {
            lut_[size_t(i)] = 0xFF000000u;  // beyond the palette: opaque black
          }
        }
        break;
      default:
        break;
    }
  }

  // The w pixels of one row.
  void Convert(const uint8_t* row, uint32_t w, uint32_t* o) const {
    const unsigned depth = depth_;
    switch (colorType_) {
      case ctGrayscale: {
        const bool keyed = keyed_;
        const uint32_t key = key_[0];
        if (depth == 8) {
          for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = row[x];
            o[x] = Argb(keyed && v == key ? 0 : 255, v, v, v);
          }
        } else if (depth == 16) {
          for (uint32_t x = 0; x < w; ++x) {
            // The key is compared at the full 16 bits, but the output keeps only the high byte, so
            // 0x1234 shows as gray 0x12.
            const uint32_t full = LoadU16BE(row + 2 * x);
            const uint32_t v = row[2 * x];
            o[x] = Argb(keyed && full == key ? 0 : 255, v, v, v);
          }
        } else {
          // Stretches a sample to 0-255: the scale is 255 for depth 1, 85 for depth 2 and 17 for
          // depth 4, so a 2-bit sample 2 gives 170. The key is compared with the raw sample, not
          // the scaled one.
          const uint32_t scale = 255 / ((1u << depth) - 1);
          for (uint32_t x = 0; x < w; ++x) {
            const uint32_t s = GetSample(row, x, depth);
            const uint32_t v = s * scale;
            o[x] = Argb(keyed && s == key ? 0 : 255, v, v, v);
          }
        }
        break;
      }
      case ctTrueColor: {
        const bool keyed = keyed_;
        const uint32_t kr = key_[0], kg = key_[1], kb = key_[2];
        if (depth == 8) {
          for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * 3;
            const bool clear = keyed && p[0] == kr && p[1] == kg && p[2] == kb;
            o[x] = Argb(clear ? 0 : 255, p[0], p[1], p[2]);
          }
        } else {
          for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * 6;
            const bool clear =
                keyed && LoadU16BE(p) == kr && LoadU16BE(p + 2) == kg && LoadU16BE(p + 4) == kb;
            // The high bytes of the three 16-bit samples, at offsets 0, 2 and 4.
            o[x] = Argb(clear ? 0 : 255, p[0], p[2], p[4]);
          }
        }
        break;
      }
      case ctPalette: {
        if (depth == 8) {
          for (uint32_t x = 0; x < w; ++x) o[x] = lut_[row[x]];
        } else {
          // Sub-byte indexes are below 16, so they stay inside lut_.
          for (uint32_t x = 0; x < w; ++x) o[x] = lut_[GetSample(row, x, depth)];
        }
        break;
      }
      case ctGrayscaleAlpha: {
        // With 16-bit gray and alpha a pixel is 4 bytes and its alpha's high byte is at offset 2;
        // at 8 bits a pixel is 2 bytes with alpha at offset 1.
        const size_t step = depth == 16 ? 4 : 2, alpha = depth == 16 ? 2 : 1;
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = row + size_t(x) * step;
          o[x] = Argb(p[alpha], p[0], p[0], p[0]);
        }
        break;
      }
      case ctTrueColorAlpha: {
        if (depth == 8) {
          for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            o[x] = Argb(p[3], p[0], p[1], p[2]);
          }
        } else {
          for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + size_t(x) * 8;
            // 16-bit RGBA is 8 bytes per pixel; the high bytes of R, G, B and A sit at offsets 0,
            // 2, 4 and 6.
            o[x] = Argb(p[6], p[0], p[2], p[4]);
          }
        }
        break;
      }
      default:
        break;
    }
  }

 private:
  uint8_t colorType_;
  uint8_t depth_;
  bool keyed_ = false;
  uint32_t key_[3] = {};
  // Filled only for palette images.
  std::array<uint32_t, 256> lut_{};
};

}  // namespace

// out must hold Width * Height values, with row y starting at y * Width.
void PngToArgb(const TPngPixels& px, const TPngColorInfo& colors, uint32_t* out) {
  const TArgbRows convert(px.Header, colors);
  const uint32_t w = px.Header.Width;
  for (uint32_t y = 0; y < px.Header.Height; ++y)
    convert.Convert(px.Row(y), w, out + size_t(y) * w);
}

void DecodePngArgbRows(const TPngHeaderData& header, const TPngColorInfo& colors,
                       const TPngDataSource& data, const TPngRowSink& sink) {
  CheckPngHeader(header);
  CheckPixelCount(header);
  const TArgbRows convert(header, colors);
  // The same bpp rule as UnfilterImage, so both decoding roads undo the filters alike.
  const size_t bpp = size_t(std::max<uint64_t>(1, BitsPerPixel(header) / 8));
  // The rows come from zlib's streaming inflate: the whole-stream road would hold the filtered
  // image, a second copy of the picture's size.
  StreamedRows source(data);
  TPngBytes prev, cur;
  std::vector<uint32_t> argb;
  // A single pass covering every pixel, so one loop serves both images that are interlaced and
  // images that are not.
  constexpr Pass kWhole = {0, 0, 1, 1};
  const Pass* passes = header.InterlaceMethod == 0 ? &kWhole : kAdam7;
  const size_t passCount = header.InterlaceMethod == 0 ? 1 : 7;
  for (size_t i = 0; i < passCount; ++i) {
    const Pass& p = passes[i];
    const uint32_t pw = PassSize(header.Width, p.x0, p.dx);
    const uint32_t ph = PassSize(header.Height, p.y0, p.dy);
    if (pw == 0 || ph == 0) continue;
    const size_t rb = size_t(PngRowBytes(pw, header.ColorType, header.BitDepth));
    // Buffer growth is turned into EPNGOutMemory like every other allocation here.
    try {
      prev.assign(rb, 0);
      cur.resize(rb);
      argb.resize(pw);
    } catch (const std::bad_alloc&) {
      RaisePng<EPNGOutMemory>(png_text::kOutMemory);
    }
    for (uint32_t py = 0; py < ph; ++py) {
      const uint8_t* filtered = source.Next(rb + 1);
      Unfilter(filtered[0], filtered + 1, cur.data(), prev.data(), rb, bpp);
      convert.Convert(cur.data(), pw, argb.data());
      // argb is overwritten by the next row, so the sink must copy whatever it keeps.
      sink(p.y0 + py * p.dy, p.x0, p.dx, pw, argb.data());
      std::swap(prev, cur);
    }
  }
}

// argb is read row-major, width * height values. Each pixel is stored as R, G, B, then A when
// alpha is set.
TPngPixels PngPixelsFromArgb(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha) {
  TPngPixels px;
  px.Header.Width = width;
  px.Header.Height = height;
  px.Header.BitDepth = 8;
  px.Header.ColorType = alpha ? ctTrueColorAlpha : ctTrueColor;
  CheckPixelCount(px.Header);
  px.RowBytes = PngRowBytes(width, px.Header.ColorType, 8);
  Allocate(px.Rows, px.RowBytes * height);
  uint8_t* d = px.Rows.data();
  const size_t n = size_t(width) * height;
  for (size_t i = 0; i < n; ++i) {
    // For example, 0x80FF0010 with alpha gives the bytes FF 00 10 80.
    const uint32_t c = argb[i];
    *d++ = uint8_t(c >> 16);
    *d++ = uint8_t(c >> 8);
    *d++ = uint8_t(c);
    if (alpha) *d++ = uint8_t(c >> 24);
  }
  return px;
}

// ---------------------------------------------------------------------------------------------
// Encoding

namespace {

// Sum of the filtered bytes read as signed values: the standard's measure of how well a filter
// suits a row.
inline uint64_t Cost(const uint8_t* p, size_t n) {
  // Each byte is read as a signed magnitude: 255 counts as 1, 1 as 1, and 128 as 128.
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i] < 128 ? p[i] : 256 - p[i];
  return sum;
}

// Types 1 to 3 are Sub, Up and Average; the default branch is Paeth and serves type 4. Bytes left
// of the first pixel (i < bpp) count as 0.
void FilterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
               uint8_t* out) {
  switch (type) {
    case 0:
      std::memcpy(out, cur, n);
      break;
    case 1:
      for (size_t i = 0; i < n; ++i) out[i] = uint8_t(cur[i] - (i >= bpp ? cur[i - bpp] : 0));
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = uint8_t(cur[i] - prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(cur[i] - ((unsigned(i >= bpp ? cur[i - bpp] : 0) + prev[i]) >> 1));
      break;
    default:
      for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(cur[i] - PngPaethPredictor(i >= bpp ? cur[i - bpp] : 0, prev[i],
                                                    i >= bpp ? prev[i - bpp] : 0));
      break;
  }
}

// Appends the filtered rows of one image (or one Adam7 pass) to `out`.
void FilterImage(const uint8_t* rows, size_t rowBytes, uint32_t height, size_t bpp, bool adaptive,
                 std::vector<uint8_t>& out) {
  // Rows lie one after another, so the row above is cur - rowBytes; the first row is compared
  // against zeros.
  const std::vector<uint8_t> zeros(rowBytes, 0);
  std::vector<uint8_t> trial(rowBytes), best(rowBytes);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* cur = rows + rowBytes * y;
    const uint8_t* prev = y == 0 ? zeros.data() : cur - rowBytes;
    if (!adaptive) {
      out.push_back(0);
      out.insert(out.end(), cur, cur + rowBytes);
      continue;
    }
    int bestType = 0;
    uint64_t bestCost = UINT64_MAX;
    for (int type = 0; type < 5; ++type) {
      FilterRow(type, cur, prev, rowBytes, bpp, trial.data());
      const uint64_t c = Cost(trial.data(), rowBytes);
      // The strict comparison lets a tie keep the lower filter type. The swap keeps the best bytes
      // without copying, and trial's old buffer is overwritten by the next try.
      if (c < bestCost) {
        bestCost = c;
        bestType = type;
        std::swap(best, trial);
      }
    }
    out.push_back(uint8_t(bestType));
    out.insert(out.end(), best.begin(), best.end());
  }
}

}  // namespace

std::string EncodePngPixels(const TPngPixels& source, uint8_t interlaceMethod, int level) {
  const TPngHeaderData& h = source.Header;
  // Two-bit samples are stored as four-bit ones, matching the header the picture writes.
  const TPngPixels* px = &source;
  TPngPixels widened;
  if (h.BitDepth == 2) {
    widened.Header = h;
    widened.Header.BitDepth = 4;
    widened.RowBytes = PngRowBytes(h.Width, h.ColorType, 4);
    Allocate(widened.Rows, widened.RowBytes * h.Height);
    // A 2-bit gray value v becomes v * 5, so 3 becomes 15 and 1 becomes 5, keeping the full range.
    // Palette indexes keep their value.
    const uint32_t factor = h.ColorType == ctGrayscale ? 5 : 1;
    for (uint32_t y = 0; y < h.Height; ++y)
      for (uint32_t x = 0; x < h.Width; ++x)
        PutSample(widened.Row(y), x, 4, GetSample(source.Row(y), x, 2) * factor);
    px = &widened;
  }
  const TPngHeaderData& ph = px->Header;
  const uint64_t bitsPP = BitsPerPixel(ph);
  const size_t bpp = size_t(std::max<uint64_t>(1, bitsPP / 8));
  // Palette images and depths below 8 always get filter 0; all others get the least-cost filter
  // per row.
  const bool adaptive = ph.ColorType != ctPalette && ph.BitDepth >= 8;

  std::vector<uint8_t> filtered;
  if (interlaceMethod == 0) {
    filtered.reserve(size_t((px->RowBytes + 1) * ph.Height));
    FilterImage(px->Rows.data(), size_t(px->RowBytes), ph.Height, bpp, adaptive, filtered);
  } else {
    std::vector<uint8_t> pass;
    for (const Pass& p : kAdam7) {
      const uint32_t pw = PassSize(ph.Width, p.x0, p.dx);
      const uint32_t phh = PassSize(ph.Height, p.y0, p.dy);
      if (pw == 0 || phh == 0) continue;
      const size_t rb = size_t(PngRowBytes(pw, ph.ColorType, ph.BitDepth));
      // The pass buffer is zeroed because PutSample keeps the bits it does not write, so padding
      // bits at the row ends stay 0.
      pass.assign(rb * phh, 0);
      for (uint32_t py = 0; py < phh; ++py) {
        const uint8_t* row = px->Row(p.y0 + py * p.dy);
        uint8_t* dst = pass.data() + rb * py;
        for (uint32_t i = 0; i < pw; ++i) {
          const uint64_t x = p.x0 + uint64_t(i) * p.dx;
          if (bitsPP >= 8)
            std::memcpy(dst + size_t(i) * bpp, row + size_t(x) * bpp, bpp);
          else
            PutSample(dst, i, ph.BitDepth, GetSample(row, x, ph.BitDepth));
        }
      }
      // Each pass is filtered on its own, its first row against zeros, as the decoder expects.
      FilterImage(pass.data(), rb, phh, bpp, adaptive, filtered);
    }
  }

  z_stream z{};
  // windowBits 15 writes the zlib wrapper with a 32K window. Z_FILTERED suits the small
  // differences filtered rows leave.
  int rc = deflateInit2(&z, level, Z_DEFLATED, 15, 8, adaptive ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) RaiseZlib(z, rc);
  std::string out;
  try {
    // deflateBound gives room for the whole stream, so a single Z_FINISH call is expected to
    // return Z_STREAM_END.
    out.resize(deflateBound(&z, uLong(filtered.size())));
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    rc = deflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) RaiseZlib(z, rc);
    out.resize(z.total_out);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
  return out;
}

}  // namespace kv::imaging
