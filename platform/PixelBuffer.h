// Pixels in memory, as the image readers decode them and the bitmaps hold them: a width, a
// height, one of the bitmap's pixel layouts and the rows of bytes, with the palette of the
// indexed layouts. The 32-bit layouts are the full form of a picture (the toolkit draws them
// without a conversion, platform/qt/PixelImage.h); the smaller ones keep a file's rows as they
// are. Plain C++: the cores decode into it without naming the toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"

namespace kv {

// A picture could not be read, written or named ("Unknown picture file extension (.xyz)"), or
// its pixels do not fit in memory.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

namespace messages {
inline constexpr const char* kBitmapTooLarge = "Out of memory for a bitmap of this size";
inline constexpr const char* kScanLineRange = "Scan line index out of range";
}  // namespace messages

enum TPixelFormat : uint8_t {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom  // a layout the bitmap does not name (e.g. 16 bits per sample)
};

// Bits one pixel takes in a row: 1, 4 and 8 (palette indexes), 16 (pf15bit, pf16bit), 24, and
// 32 for pf32bit, pfDevice and pfCustom.
int PixelFormatBits(TPixelFormat format);
// pf1bit, pf4bit and pf8bit: the rows hold indexes into a palette.
bool IsIndexedFormat(TPixelFormat format);

// A palette: its entries as the platform's logical palette holds them (red, green, blue, flags).
// Everyone who holds a palette shares the one object; it is never changed once made.
struct TPaletteEntry {
  uint8_t Red = 0;
  uint8_t Green = 0;
  uint8_t Blue = 0;
  uint8_t Flags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
struct TLogPalette {
  uint16_t Version = 0x300;
  std::vector<TPaletteEntry> Entries;
};
using HPALETTE = std::shared_ptr<const TLogPalette>;

// Rows of pixels, the top row first, each row padded to 4 bytes, in the layout of its format:
// 1, 4 and 8 bits palette indexes, the first pixel in the highest bits; pf15bit and pf16bit
// little-endian words 5-5-5 and 5-6-5, blue in the lowest bits; pf24bit bytes B, G, R; pf32bit
// B, G, R, A (a little-endian 0xAARRGGBB word); pfDevice and pfCustom B, G, R and a byte that
// the pixel does not use.
//
// The buffer owns its bytes: a copy copies them, a move hands them over and leaves the source
// empty. A new buffer reads 0 everywhere (black, index 0, transparent). Used from one thread at
// a time.
class TPixelBuffer {
 public:
  // A side longer than this, or more bytes than kMaxBytes, is refused before anything is
  // allocated: rows of 32-bit pixels stay within a signed 32-bit byte count.
  static constexpr int kMaxSide = 1 << 26;
  static constexpr uint64_t kMaxBytes = uint64_t(1) << 32;

  // Empty: 0 x 0, no bytes.
  TPixelBuffer() = default;
  // width x height pixels of the format, all 0. A side below 1 makes an empty buffer (0 x 0,
  // of the format). Beyond the limits, or when memory runs out, raises EInvalidGraphic
  // "Out of memory for a bitmap of this size".
  TPixelBuffer(int width, int height, TPixelFormat format = pf32bit);
  TPixelBuffer(const TPixelBuffer& other);
  TPixelBuffer& operator=(const TPixelBuffer& other);
  TPixelBuffer(TPixelBuffer&& other) noexcept;
  TPixelBuffer& operator=(TPixelBuffer&& other) noexcept;
  ~TPixelBuffer() = default;

  // The buffer becomes width x height pixels of the format, all 0, without a palette (a side
  // below 1: empty), as a new buffer would; but it keeps its memory when it already holds that
  // many bytes, so that picture after picture of one size decoded into one buffer costs no
  // allocation. Limits and failure as the constructor's; on failure the buffer is unchanged.
  void Reset(int width, int height, TPixelFormat format);
  // As Reset, except that kept memory keeps its values (the last picture's): for a caller that
  // writes every pixel of every row, which then pays for no clearing either. New memory is 0.
  void Recycle(int width, int height, TPixelFormat format);

  // The bytes of one row of `width` pixels of the format, padded to 4; -1 when the width is
  // negative or beyond kMaxSide.
  static int64_t RowBytes(int64_t width, TPixelFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  bool Empty() const { return bits_ == nullptr; }
  // Bytes from one row to the next (RowBytes of the width); 0 when empty.
  size_t ScanLineSize() const { return stride_; }
  size_t SizeInBytes() const { return stride_ * size_t(height_); }

  // Every row, one after the other; null when empty.
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  // Row `row`, 0 the top one. Out of range raises EInvalidGraphic "Scan line index out of range".
  uint8_t* ScanLine(int row);
  const uint8_t* ScanLine(int row) const;

  // The colour table of the indexed formats (null until one is set; the buffer never makes one).
  const HPALETTE& Palette() const { return palette_; }
  void SetPalette(HPALETTE palette) { palette_ = std::move(palette); }

  // Every byte of every row takes the value (padding included).
  void Fill(uint8_t value);

 private:
  struct TFree {
    void operator()(uint8_t* p) const;
  };
  void CheckRow(int row) const;
  // Takes the size and format in the memory it has when the byte count is the same; false
  // (and nothing changed) otherwise.
  bool Reuse(int width, int height, TPixelFormat format);

  int width_ = 0, height_ = 0;  // both 0 exactly when bits_ is null
  TPixelFormat format_ = pf32bit;
  size_t stride_ = 0;  // RowBytes(width_, format_), 0 when empty
  std::unique_ptr<uint8_t[], TFree> bits_;
  HPALETTE palette_;
};

}  // namespace kv
