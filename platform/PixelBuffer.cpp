// Pixel buffers: size checks, allocation, copies and row access.
#include "platform/PixelBuffer.h"

#include <cstdlib>
#include <cstring>

namespace kv {

// The default branch gives 32 for pf32bit, pfDevice and pfCustom alike.
int PixelFormatBits(TPixelFormat format) {
  switch (format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    default:
      return 32;
  }
}

bool IsIndexedFormat(TPixelFormat format) {
  return format == pf1bit || format == pf4bit || format == pf8bit;
}

void TPixelBuffer::TFree::operator()(uint8_t* p) const { std::free(p); }

// Bits are rounded up to whole 32-bit words. Three pf24bit pixels: (72 + 31) / 32 * 4 = 12 bytes.
// Ten pf1bit pixels: (10 + 31) / 32 * 4 = 4 bytes.
int64_t TPixelBuffer::RowBytes(int64_t width, TPixelFormat format) {
  if (width < 0 || width > kMaxSide) return -1;
  // At most 2^26 pixels of 32 bits: the product stays far inside 64 bits.
  return (width * PixelFormatBits(format) + 31) / 32 * 4;
}

TPixelBuffer::TPixelBuffer(int width, int height, TPixelFormat format) : format_(format) {
  // A side below 1 leaves the buffer empty but keeps the requested format.
  if (width < 1 || height < 1) return;
  const int64_t stride = RowBytes(width, format);
  // The byte product is checked in 64 bits before allocating. A row of 2^26 pf32bit pixels is 2^28
  // bytes, so at most 16 such rows fit in kMaxBytes.
  if (stride < 0 || height > kMaxSide || uint64_t(stride) * uint64_t(height) > kMaxBytes)
    throw EInvalidGraphic(messages::kBitmapTooLarge);
  // calloc: the large buffers come zeroed from the system without touching every page.
  auto* bits = static_cast<uint8_t*>(std::calloc(size_t(height), size_t(stride)));
  if (bits == nullptr) throw EInvalidGraphic(messages::kBitmapTooLarge);
  // The members are set only after the allocation succeeded, so a throw leaves the half-built
  // object at its empty defaults.
  bits_.reset(bits);
  width_ = width;
  height_ = height;
  stride_ = size_t(stride);
}

TPixelBuffer::TPixelBuffer(const TPixelBuffer& other)
    : format_(other.format_), palette_(other.palette_) {
  if (other.Empty()) return;
  // malloc is enough here since memcpy overwrites every byte. The palette pointer is copied, so
  // both buffers share the same unchanging table.
  auto* bits = static_cast<uint8_t*>(std::malloc(other.SizeInBytes()));
  if (bits == nullptr) throw EInvalidGraphic(messages::kBitmapTooLarge);
  std::memcpy(bits, other.bits_.get(), other.SizeInBytes());
  bits_.reset(bits);
  width_ = other.width_;
  height_ = other.height_;
  stride_ = other.stride_;
}

TPixelBuffer& TPixelBuffer::operator=(const TPixelBuffer& other) {
  // The copy is built before anything is assigned, so a failed allocation throws while *this is
  // still intact.
  if (this != &other) *this = TPixelBuffer(other);
  return *this;
}

TPixelBuffer::TPixelBuffer(TPixelBuffer&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      stride_(other.stride_),
      bits_(std::move(other.bits_)),
      palette_(std::move(other.palette_)) {
  // Clearing the source's sizes keeps the rule that width and height are 0 exactly when there are
  // no bytes.
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
}

TPixelBuffer& TPixelBuffer::operator=(TPixelBuffer&& other) noexcept {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  format_ = other.format_;
  stride_ = other.stride_;
  bits_ = std::move(other.bits_);
  palette_ = std::move(other.palette_);
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  return *this;
}

void TPixelBuffer::Reset(int width, int height, TPixelFormat format) {
  if (Reuse(width, height, format)) {
    // Kept memory still holds the previous picture, so it is zeroed to read as a new buffer would.
    std::memset(bits_.get(), 0, SizeInBytes());
    return;
  }
  *this = TPixelBuffer(width, height, format);
}

void TPixelBuffer::Recycle(int width, int height, TPixelFormat format) {
  // A temporary is built first, so a constructor throw leaves this buffer unchanged.
  if (!Reuse(width, height, format)) *this = TPixelBuffer(width, height, format);
}

bool TPixelBuffer::Reuse(int width, int height, TPixelFormat format) {
  const int64_t stride = RowBytes(width, format);
  // Only the total byte count has to match, not the shape: 100 x 50 pf32bit (400 x 50 = 20000
  // bytes) can become 200 x 25 pf32bit. An empty buffer or an invalid size is never reused.
  if (!bits_ || width < 1 || height < 1 || stride < 0 || height > kMaxSide ||
      uint64_t(stride) * uint64_t(height) != SizeInBytes())
    return false;
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = size_t(stride);
  // The palette is dropped as it would be in a new buffer; an indexed caller sets its own again.
  palette_ = nullptr;
  return true;
}

void TPixelBuffer::CheckRow(int row) const {
  if (row < 0 || row >= height_) throw EInvalidGraphic(messages::kScanLineRange);
}

uint8_t* TPixelBuffer::ScanLine(int row) {
  CheckRow(row);
  // The offset is computed in size_t, so rows past 2 GiB do not overflow an int.
  return bits_.get() + stride_ * size_t(row);
}

const uint8_t* TPixelBuffer::ScanLine(int row) const {
  CheckRow(row);
  return bits_.get() + stride_ * size_t(row);
}

void TPixelBuffer::Fill(uint8_t value) {
  // An empty buffer has nothing to fill and is left as it is.
  if (bits_) std::memset(bits_.get(), value, SizeInBytes());
}

}  // namespace kv
