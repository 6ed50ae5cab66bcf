// The pixel layer of the PNG picture, free of any window system: the header checks, inflating
// and unfiltering the image data (every colour type and bit depth, Adam7), the conversion of
// stored samples to straight-alpha ARGB pixels, and the reverse road for saving (row filters,
// Adam7, deflate). Sizes are computed in 64 bits and checked before anything is allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::imaging {

// CRC-32 of the PNG chunk layout (reflected polynomial 0xEDB88320), continued from crc (0 to
// start).
uint32_t PngCrc32(const void* data, size_t size, uint32_t crc = 0);

enum TPngColorType : uint8_t {
  ctGrayscale = 0,
  ctTrueColor = 2,
  ctPalette = 3,
  ctGrayscaleAlpha = 4,
  ctTrueColorAlpha = 6,
};

struct TPngHeaderData {
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint8_t BitDepth = 8;
  uint8_t ColorType = ctTrueColorAlpha;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;
};

// The largest image the picture holds: 2^26 pixels (a 8192 x 8192 image). A header beyond it
// raises EPNGOutMemory before any pixel memory is taken.
inline constexpr uint64_t kPngMaxPixels = uint64_t(1) << 26;
// The largest text a zTXt chunk may inflate to.
inline constexpr size_t kPngMaxText = size_t(1) << 20;
// What a picture may carry beside its image: the text of all its tEXt and zTXt chunks together
// (keywords and texts, inflated), and the chunks its list holds. A few bytes of a file could
// otherwise claim gigabytes of text or millions of chunk objects. Past either, chunks are read
// over and dropped as the file is read (PngDocument.h says which).
inline constexpr size_t kPngMaxTextTotal = size_t(1) << 22;
inline constexpr uint32_t kPngMaxChunks = 4096;

// Samples per pixel of a colour type (0 for a type the standard does not define).
int PngChannels(uint8_t colorType);
// True when the standard allows the pair.
bool PngDepthAllowed(uint8_t colorType, uint8_t bitDepth);
// Bytes of one unfiltered row of `width` pixels (without the filter byte).
uint64_t PngRowBytes(uint64_t width, uint8_t colorType, uint8_t bitDepth);

// The checks of the header beyond its size limit: size not 0, an allowed depth and colour type
// pair, compression 0, filter method 0, interlace 0 or 1. Raises the matching PNG exception.
void CheckPngHeader(const TPngHeaderData& header);

// A buffer whose elements start uninitialised: the decoder writes every byte of its stores, and
// clearing them first would cost as much as filling them.
template <class T>
struct TUninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitializedAllocator<U>;
  };
  TUninitializedAllocator() = default;
  template <class U>
  TUninitializedAllocator(const TUninitializedAllocator<U>&) {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using TPngBytes = std::vector<uint8_t, TUninitializedAllocator<uint8_t>>;
using TPngArgb = std::vector<uint32_t, TUninitializedAllocator<uint32_t>>;

// The decoded image as the file stores it: rows of samples at the header's depth and colour
// type, unfiltered and de-interlaced, top row first, each RowBytes long.
struct TPngPixels {
  TPngHeaderData Header;
  uint64_t RowBytes = 0;
  TPngBytes Rows;

  const uint8_t* Row(uint32_t y) const { return Rows.data() + RowBytes * y; }
  uint8_t* Row(uint32_t y) { return Rows.data() + RowBytes * y; }
};

// Inflates `compressed` (the joined IDAT data) and undoes the filters and interlacing. The
// inflated data is bounded by the rows the header expects (more is ignored; less raises
// EPNGMissingMultipleIDAT); a zlib failure raises EPNGZLIBError with zlib's message; a bad
// filter type raises EPNGZLIBError too (the data is not what the encoder wrote).
TPngPixels DecodePngPixels(const TPngHeaderData& header, std::string_view compressed);

// The palette (RGB triples) and transparency data the conversion uses.
struct TPngColorInfo {
  std::array<uint8_t, 768> Palette{};  // unused entries are black
  int PaletteCount = 0;
  std::string Transparency;  // the tRNS data as stored
};

// Checks a PLTE chunk's data for this header (a multiple of 3, at most 2^depth entries and
// 256); raises EPNGInvalidPalette.
void CheckPngPalette(const TPngHeaderData& header, std::string_view plte);

// Straight-alpha ARGB (alpha in bits 24-31) for every pixel, row after row. 16-bit samples keep
// their high byte; tRNS colours compare at full depth; an index beyond the palette is opaque
// black.
void PngToArgb(const TPngPixels& pixels, const TPngColorInfo& colors, uint32_t* out);

// One decoded row handed out: `count` straight-alpha ARGB pixels (as PngToArgb gives them) for
// row y, at the columns x0, x0 + dx, x0 + 2 dx ... An image that is not interlaced hands out its
// rows top to bottom, each whole (x0 0, dx 1); an interlaced one the rows of its seven passes in
// turn, each row of the image made whole by the last pass that reaches it.
using TPngRowSink =
    std::function<void(uint32_t y, uint32_t x0, uint32_t dx, uint32_t count, const uint32_t* argb)>;
// The image data in pieces, in order: each call gives the next piece (good until the next
// call), and an empty one once there is no more.
using TPngDataSource = std::function<std::string_view()>;
// Inflates, unfilters and converts the image data a row at a time, handing each row to `sink` as
// it is decoded: only a few rows are held, never the image, so that a caller with a store of its
// own keeps the one copy of the picture. The same data gives the same pixels as DecodePngPixels
// and PngToArgb, or raises the same error (rows handed out before it are then of no use). The
// data comes from the source as the rows ask for it: no more of it is asked for than they need.
void DecodePngArgbRows(const TPngHeaderData& header, const TPngColorInfo& colors,
                       const TPngDataSource& data, const TPngRowSink& sink);

// True when the image's pixels may be partly transparent (alpha channel or tRNS).
bool PngHasAlpha(const TPngHeaderData& header, const TPngColorInfo& colors);

// The stored rows of an ARGB image: colour type 6 with alpha, else 2, at 8 bits.
TPngPixels PngPixelsFromArgb(const uint32_t* argb, uint32_t width, uint32_t height, bool alpha);

// The zlib stream of the image data as `header` describes it (its depth and interlace method;
// the pixels' own header gives the stored layout). A depth of 2 is written as 4-bit samples.
// Rows are filtered by the standard's rule (none for palette images and depths below 8, else
// the filter with the least sum of absolute differences).
std::string EncodePngPixels(const TPngPixels& pixels, uint8_t interlaceMethod, int level = 6);

}  // namespace kv::imaging
