// The bitmap file reader.
#include "platform/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "platform/ByteReader.h"

namespace kv {

namespace {

using TRgb = uint32_t;  // 0xAARRGGBB, the word of a 32-bit pixel

constexpr TRgb Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return a << 24 | r << 16 | g << 8 | b;
}

[[noreturn]] void Bad(const char* why) {
  throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + why);
}

[[noreturn]] void EndsEarly(TByteFault, const void*) { Bad("the file ends early"); }
// Every count is checked against what the stream still holds before anything is taken for it.
constexpr TByteRules kBmpRules{&EndsEarly};

// The file header, and the sizes of the core header and of the largest info header read.
constexpr uint64_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestHeaderSize = 1024;
// The most entries of a colour table.
constexpr uint32_t kMaxPaletteEntries = 256;

// One channel of a bit-field pixel, widened to 8 bits. The mask's bits need not be one run:
// they are gathered, lowest first, into a value of as many bits as the mask has.
struct Field {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  bool contiguous = true;
  explicit Field(uint32_t m = 0) : mask(m), bits(std::popcount(m)) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    contiguous = std::popcount(m >> shift) == std::countr_one(m >> shift);
  }
  uint32_t Get(uint32_t pixel) const {
    if (mask == 0) return 0;
    uint32_t v = 0;
    if (contiguous) {
      v = (pixel & mask) >> shift;
    } else {
      int k = 0;
      for (uint32_t m = mask; m != 0; m &= m - 1, ++k)
        if (pixel & m & (~m + 1)) v |= 1u << k;
    }
    if (bits >= 8) return v >> (bits - 8);
    return v * 255 / ((1u << bits) - 1);
  }
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

}  // namespace

TBmpImage ReadBmp(TStream& stream) {
  TByteReader in(stream, kBmpRules);
  TByteReader file = in.Sub(kFileHeaderSize);
  if (file.Bytes(2) != "BM") Bad("no bitmap signature");
  file.Skip(8);  // the file's size and two reserved words
  const uint32_t offBits = file.U32LE();
  // The bitmap header, led by its size (which counts itself), read through its own range.
  const uint32_t headerSize = in.U32LE();
  if (headerSize != kCoreHeaderSize &&
      (headerSize < kInfoHeaderSize || headerSize > kLargestHeaderSize))
    Bad("unknown header");
  TByteReader h = in.Sub(headerSize - 4);

  int64_t width, height;
  uint16_t bpp;
  uint32_t compression = kRgb, colorsUsed = 0, imageSize = 0;
  std::array<uint32_t, 4> masks{};
  if (headerSize == kCoreHeaderSize) {
    width = h.U16LE();
    height = h.I16LE();
    h.Skip(2);  // planes
    bpp = h.U16LE();
  } else {
    width = h.I32LE();
    height = h.I32LE();
    h.Skip(2);  // planes
    bpp = h.U16LE();
    compression = h.U32LE();
    imageSize = h.U32LE();
    h.Skip(8);  // resolution
    colorsUsed = h.U32LE();
    h.Skip(4);  // colours that matter
    // The masks of the larger headers: red, green and blue, then alpha.
    if (h.Left() >= 12) {
      for (size_t k = 0; k < 3; ++k) masks[k] = h.U32LE();
      if (h.Left() >= 4) masks[3] = h.U32LE();
    }
  }
  uint64_t consumed = kFileHeaderSize + uint64_t(headerSize);
  if (headerSize == kInfoHeaderSize &&
      (compression == kBitFields || compression == kAlphaBitFields)) {
    const int n = compression == kAlphaBitFields ? 4 : 3;
    TByteReader m = in.Sub(uint64_t(n) * 4);
    for (int k = 0; k < n; ++k) masks[size_t(k)] = m.U32LE();
    consumed += uint64_t(n) * 4;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0) Bad("empty size");
  if (uint64_t(width) * uint64_t(height) > kBmpMaxPixels) Bad("too large");
  const bool rle = compression == kRle8 || compression == kRle4;
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) Bad("bit count");
  if (!(compression == kRgb || (compression == kRle8 && bpp == 8) ||
        (compression == kRle4 && bpp == 4) ||
        ((compression == kBitFields || compression == kAlphaBitFields) &&
         (bpp == 16 || bpp == 32))))
    Bad("unsupported compression");
  if (rle && topDown) Bad("top-down run-length bitmap");

  // The colour table.
  std::vector<TRgb> palette;
  if (bpp <= 8) {
    const uint32_t entries = colorsUsed == 0 ? 1u << bpp : colorsUsed;
    if (entries > kMaxPaletteEntries) Bad("colour table too long");
    const size_t each = headerSize == kCoreHeaderSize ? 3 : 4;
    const std::string t = in.Bytes(uint64_t(entries) * each);
    consumed += uint64_t(entries) * each;
    for (uint32_t i = 0; i < entries; ++i)
      palette.push_back(
          Rgba(uint8_t(t[i * each + 2]), uint8_t(t[i * each + 1]), uint8_t(t[i * each]), 255));
  }
  palette.resize(256, Rgba(0, 0, 0, 255));  // an index beyond the table is black
  if (offBits < consumed) Bad("pixel data overlaps the headers");
  in.Skip(offBits - consumed);

  const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
  const uint64_t dataBytes =
      rle ? (imageSize != 0 ? imageSize : uint64_t(in.Left())) : rowBytes * uint64_t(height);
  const std::string data = in.Bytes(dataBytes);
  in.HandOver();  // the stream stands just after the bitmap, whatever was skipped last

  const int w = int(width), hgt = int(height);
  // Only 32-bit and bit-field files can carry alpha; the others are made opaque from the start
  // (a small run-length file may declare a large picture: it is filled once, not copied).
  const bool mayHaveAlpha =
      bpp == 32 || compression == kAlphaBitFields || (compression == kBitFields && masks[3] != 0);
  TPixelBuffer image;
  try {
    image = TPixelBuffer(w, hgt, mayHaveAlpha ? pf32bit : pfDevice);
  } catch (const EInvalidGraphic&) {
    Bad("out of memory");
  }
  auto line = [&](int fileRow) {
    return reinterpret_cast<TRgb*>(image.ScanLine(topDown ? fileRow : hgt - 1 - fileRow));
  };
  for (int y = 0; y < hgt; ++y) std::fill_n(line(y), w, Rgba(0, 0, 0, 255));

  bool alpha = false;
  if (rle) {
    // Runs and literal groups; every write and read is bounded by the image and the data.
    size_t at = 0;
    int x = 0, row = 0;
    auto put = [&](uint32_t index) {
      if (x < w && row < hgt) line(row)[x] = palette[index & 0xFF];
      ++x;
    };
    while (at + 1 < data.size() && row < hgt) {
      const uint8_t count = uint8_t(data[at]), value = uint8_t(data[at + 1]);
      at += 2;
      if (count > 0) {
        for (int i = 0; i < count && x < w; ++i)
          put(compression == kRle8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++row;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // move
        if (at + 1 >= data.size()) break;
        x += uint8_t(data[at]);
        row += uint8_t(data[at + 1]);
        at += 2;
      } else {  // literal group, padded to a word
        const size_t bytes = compression == kRle8 ? value : (size_t(value) + 1) / 2;
        if (at + bytes > data.size()) Bad("run-length data ends early");
        for (int i = 0; i < value; ++i) {
          const uint8_t b = uint8_t(data[at + (compression == kRle8 ? size_t(i) : size_t(i) / 2)]);
          put(compression == kRle8 ? b : (i % 2 == 0 ? b >> 4 : b & 0x0F));
        }
        at += (bytes + 1) & ~size_t(1);
      }
    }
  } else {
    // Uncompressed files have fixed layouts; only bit-field files name their masks.
    const bool fields = compression != kRgb;
    const Field fr(fields ? masks[0] : bpp == 16 ? 0x7C00 : 0x00FF0000);
    const Field fg(fields ? masks[1] : bpp == 16 ? 0x03E0 : 0x0000FF00);
    const Field fb(fields ? masks[2] : bpp == 16 ? 0x001F : 0x000000FF);
    const Field fa(compression == kRgb ? (bpp == 32 ? 0xFF000000u : 0u) : masks[3]);
    for (int r = 0; r < hgt; ++r) {
      const auto* src = reinterpret_cast<const uint8_t*>(data.data()) + rowBytes * uint64_t(r);
      TRgb* dst = line(r);
      for (int x = 0; x < w; ++x) {
        switch (bpp) {
          case 1:
            dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
          case 4:
            dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            break;
          case 8:
            dst[x] = palette[src[x]];
            break;
          case 24:
            dst[x] = Rgba(src[3 * x + 2], src[3 * x + 1], src[3 * x], 255);
            break;
          default: {
            const uint32_t p = bpp == 16 ? LoadU16LE(src + 2 * x) : LoadU32LE(src + 4 * x);
            const uint32_t a = fa.mask != 0 ? fa.Get(p) : 255;
            if (a != 255) alpha = true;
            dst[x] = Rgba(fr.Get(p), fg.Get(p), fb.Get(p), a);
          }
        }
      }
    }
    // An uncompressed 32-bit file whose alpha bytes are all 0 was written by a program that
    // left them unused: its pixels are opaque, not invisible.
    if (alpha && compression == kRgb && bpp == 32) {
      bool allZero = true;
      for (int y = 0; y < hgt && allZero; ++y) {
        const TRgb* p = line(y);
        for (int x = 0; x < w; ++x)
          if ((p[x] >> 24) != 0) {
            allZero = false;
            break;
          }
      }
      if (allZero) {
        for (int y = 0; y < hgt; ++y) {
          TRgb* p = line(y);
          for (int x = 0; x < w; ++x) p[x] |= 0xFF000000u;
        }
        alpha = false;
      }
    }
  }
  TBmpImage result;
  result.Alpha = alpha;
  if (!alpha && mayHaveAlpha) {
    // Opaque after all: the same words read as pixels whose fourth byte the picture does not use.
    TPixelBuffer opaque(w, hgt, pfDevice);
    // Row for row as the picture stands (not as the file stored them).
    for (int y = 0; y < hgt; ++y) {
      const TRgb* p = reinterpret_cast<const TRgb*>(image.ScanLine(y));
      TRgb* q = reinterpret_cast<TRgb*>(opaque.ScanLine(y));
      for (int x = 0; x < w; ++x) q[x] = p[x] | 0xFF000000u;
    }
    image = std::move(opaque);
  }
  result.Pixels = std::move(image);
  return result;
}

}  // namespace kv
