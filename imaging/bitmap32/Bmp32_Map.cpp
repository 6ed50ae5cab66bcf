// The 32-bit pixel map: pixel store, notification, clipping, copying and "Data".
#include "imaging/bitmap32/Bmp32_Map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"

namespace kv::imaging {

namespace {

// Formats a size for error messages, e.g. 640 and -1 give "640 x -1".
std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Pixel count of a store, or -1 when a pixel buffer of the platform cannot hold it (a side
// beyond its longest, or more bytes than it takes).
int64_t PixelCount(int64_t width, int64_t height) {
  // A side beyond the buffer's longest side is rejected at once, before the byte product is
  // formed; callers only pass sides of at least 1.
  if (width > TPixelBuffer::kMaxSide || height > TPixelBuffer::kMaxSide) return -1;
  // Both sides are at most 2^26: the product of the three stays far inside 64 bits.
  if (uint64_t(width) * uint64_t(height) * sizeof(TColor32) > TPixelBuffer::kMaxBytes) return -1;
  // Reached only when both limits hold, so the product fits the int64_t result.
  return width * height;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Notification, locking, size

void TNotifiablePersistent::Changed() {
  // Inside any BeginUpdate/EndUpdate pair the change is dropped, not queued: a notice after the
  // pair needs a fresh Changed, as InUpdate gives.
  if (updateCount_ == 0) OnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++updateCount_; }

void TNotifiablePersistent::EndUpdate() {
  // Checking before the decrement keeps the count from going negative; the message gets the "
  // (Bmp32)" suffix.
  if (updateCount_ < 1)
    throw EAssertionFailed(std::string(messages::kUnpairedEndUpdate) + " (Bmp32)");
  --updateCount_;
}

// The count rises before blocking on the mutex, so LockCount includes threads still waiting;
// Unlock lowers it only after releasing.
void TThreadPersistent::Lock() {
  lockCount_.fetch_add(1);
  lock_.lock();
}

void TThreadPersistent::Unlock() {
  lock_.unlock();
  lockCount_.fetch_sub(1);
}

// The base only records the new size; SetSize calls it with negatives already raised to 0.
void TCustomMap::ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
}

void TCustomMap::Resized() { OnResize(this); }

// Both sides are clamped before the comparison, so SetSize(-3, 5) on a 0 x 5 map returns false
// with no events. If ChangeSize throws, neither Changed nor Resized runs.
bool TCustomMap::SetSize(int32_t newWidth, int32_t newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  if (newWidth == width_ && newHeight == height_) return false;
  ChangeSize(width_, height_, newWidth, newHeight);
  Changed();
  Resized();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Life of the bitmap and its store

TCustomBitmap32::TCustomBitmap32() : resampler_(std::make_unique<TNearestResampler>()) {
  // The header is filled once; ChangeSize later sets only biWidth and biHeight.
  bitmapInfo_.bmiHeader.biSize = sizeof(TBitmapInfoHeader);
  bitmapInfo_.bmiHeader.biPlanes = 1;
  bitmapInfo_.bmiHeader.biBitCount = 32;
  bitmapInfo_.bmiHeader.biCompression = BI_RGB;
}

TCustomBitmap32::~TCustomBitmap32() {
  // The store goes without notifying: whoever listens may be going away too.
  Lock();
  ReleaseStore();
  Unlock();
}

void TCustomBitmap32::ReleaseStore() {
  // Assigning an empty buffer frees the old pixels; the sizes go to 0 so Empty holds before any
  // new store exists.
  store_ = TPixelBuffer();
  width_ = 0;
  height_ = 0;
}

void TCustomBitmap32::ChangeSize(int32_t& width, int32_t& height, int32_t newWidth,
                                 int32_t newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  // The store is dropped and the sizes and clip rectangles zeroed first, so a throw below leaves
  // the map Empty at 0 x 0, skipping ResetClipRect and HandleChanged.
  ReleaseStore();
  width = 0;
  height = 0;
  clipRect_ = {};
  fixedClipRect_ = {};
  clip256Rect_ = {};
  clipping_ = false;
  // A side of 0 makes no store: 100 x 0 ends as an Empty map that still reports Width 100 and
  // Height 0.
  if (newWidth >= 1 && newHeight >= 1) {
    // The limits are checked before asking the platform, so an oversized request fails with the
    // same error as an allocation failure caught below.
    if (PixelCount(newWidth, newHeight) < 0) throw EBitmapSizeError(messages::kCantAllocateDib);
    bitmapInfo_.bmiHeader.biWidth = newWidth;
    // A negative height marks top-down rows, matching Bits where row 0 comes first.
    bitmapInfo_.bmiHeader.biHeight = -newHeight;
    // Zeroed, as the platform hands out a new pixel section.
    try {
      store_ = TPixelBuffer(newWidth, newHeight, pf32bit);
    } catch (const EInvalidGraphic&) {
      throw EBitmapSizeError(messages::kCantAllocateDib);
    }
  }
  width = newWidth;
  height = newHeight;
  // The clip is reset to the new bounds, so an earlier clip never survives a resize.
  ResetClipRect();
  HandleChanged();
}

void TCustomBitmap32::HandleChanged() { OnHandleChanged(this); }

TColor32 TCustomBitmap32::PixelS(int32_t x, int32_t y) const {
  // Half-open test: Right and Bottom lie outside. The clip lies inside the bounds, so the index
  // stays within the store.
  if (x >= clipRect_.Left && x < clipRect_.Right && y >= clipRect_.Top && y < clipRect_.Bottom)
    return Bits()[size_t(y) * size_t(width_) + size_t(x)];
  return outerColor_;
}

// ---------------------------------------------------------------------------------------------
// Clipping and properties

void TCustomBitmap32::SetClipRect(const TRect& r) {
  IntersectRect(clipRect_, r, BoundsRect());
  // Shifting through uint32_t keeps the left shift defined whatever the sign.
  auto shifted = [](int32_t v, int bits) { return int32_t(uint32_t(v) << bits); };
  fixedClipRect_ = FixedRect(clipRect_);
  // 24.8 fixed point: a Right of 100 becomes 25600.
  clip256Rect_ = {shifted(clipRect_.Left, 8), shifted(clipRect_.Top, 8),
                  shifted(clipRect_.Right, 8), shifted(clipRect_.Bottom, 8)};
  // When the clip covers the bounds, Clear fills the whole store in one pass.
  clipping_ = !(clipRect_ == BoundsRect());
}

void TCustomBitmap32::SetDrawMode(TDrawMode value) {
  // Setting the current value fires no Changed; the same holds for the combine, wrap and master
  // alpha setters.
  if (value == drawMode_) return;
  drawMode_ = value;
  Changed();
}

void TCustomBitmap32::SetCombineMode(TCombineMode value) {
  if (value == combineMode_) return;
  combineMode_ = value;
  Changed();
}

void TCustomBitmap32::SetWrapMode(TWrapMode value) {
  if (value == wrapMode_) return;
  wrapMode_ = value;
  Changed();
}

void TCustomBitmap32::SetMasterAlpha(uint32_t value) {
  if (value == masterAlpha_) return;
  masterAlpha_ = value;
  Changed();
}

// The font is copied without Changed.
void TCustomBitmap32::SetFont(const TFont& font) { font_ = font; }

void TCustomBitmap32::SetResampler(std::unique_ptr<TCustomResampler> resampler) {
  // Null is ignored, so resampler_ stays non-null from the constructor on.
  if (!resampler) return;
  resampler_ = std::move(resampler);
  Changed();
}

std::string TCustomBitmap32::ResamplerClassName() const { return resampler_->ClassName(); }

void TCustomBitmap32::SetResamplerClassName(const std::string& className) {
  // The current name returns before anything is made, keeping the resampler and its state.
  if (className == ResamplerClassName()) return;
  std::unique_ptr<TCustomResampler> resampler = CreateResampler(className);
  // Throws before SetResampler, leaving the resampler as it was.
  if (!resampler) throw EConvertError("Unknown resampler class " + className);
  SetResampler(std::move(resampler));
}

// ---------------------------------------------------------------------------------------------
// Notification

void TCustomBitmap32::Changed() {
  // Inside an update the area report is skipped, and the base call finds the count above 0 and
  // fires nothing either. While measuring, the area reaches the callback even inside an update.
  if (updateCount_ > 0 && !measuringMode_) {
    TCustomMap::Changed();
    return;
  }
  // Outside measuring, the whole bounds are reported, then OnChange fires.
  OnAreaChanged(this, BoundsRect(), AREAINFO_RECT);
  if (!measuringMode_) TCustomMap::Changed();
}

void TCustomBitmap32::Changed(const TRect& area, uint32_t info) {
  if (updateCount_ > 0 && !measuringMode_) {
    TCustomMap::Changed();
    return;
  }
  // While measuring, only the callback hears the change; OnChange stays silent.
  OnAreaChanged(this, area, info);
  if (!measuringMode_) TCustomMap::Changed();
}

void TCustomBitmap32::BeginMeasuring(const TAreaChangedEvent& callback) {
  // Only the first BeginMeasuring saves the handler, so a nested call just replaces the callback,
  // and one EndMeasuring restores the original.
  if (!measuringMode_) oldOnAreaChanged_ = OnAreaChanged;
  measuringMode_ = true;
  OnAreaChanged = callback;
}

void TCustomBitmap32::EndMeasuring() {
  // An unpaired EndMeasuring does nothing.
  if (!measuringMode_) return;
  measuringMode_ = false;
  OnAreaChanged = oldOnAreaChanged_;
  oldOnAreaChanged_ = {};
}

// ---------------------------------------------------------------------------------------------
// Filling

void TCustomBitmap32::FillArea(const TRect& area, TColor32 value) {
  // Callers pass an area inside the bounds; each row is filled from area.Left for the area's
  // width.
  const size_t w = size_t(area.Right - area.Left);
  for (int32_t y = area.Top; y < area.Bottom; ++y) std::fill_n(ScanLine(y) + area.Left, w, value);
}

void TCustomBitmap32::Clear(TColor32 fillColor) {
  // An Empty map returns with no notification.
  if (Empty()) return;
  // While measuring nothing is filled, yet Changed still reports the whole bounds, even when
  // clipping.
  if (!measuringMode_) {
    if (clipping_)
      FillArea(clipRect_, fillColor);
    else
      std::fill_n(Bits(), size_t(width_) * size_t(height_), fillColor);
  }
  Changed();
}

void TCustomBitmap32::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  TRect area;
  // Only the part inside the bounds is filled, but the rectangle as given is reported:
  // FillRect(-10, 0, 5, 5) fills columns 0..4 and reports x from -10.
  if (IntersectRect(area, {x1, y1, x2, y2}, BoundsRect())) FillArea(area, value);
  Changed({x1, y1, x2, y2}, AREAINFO_RECT);
}

void TCustomBitmap32::FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  TRect area;
  // Nothing inside the clip: no fill and no notice.
  if (!IntersectRect(area, {x1, y1, x2, y2}, clipRect_)) return;
  if (measuringMode_)
    Changed(area, AREAINFO_RECT);
  else
    FillRect(area.Left, area.Top, area.Right, area.Bottom, value);
}

void TCustomBitmap32::ResetAlpha(uint8_t alphaValue) {
  if (!measuringMode_ && !store_.Empty()) {
    // Only the top byte is replaced: with alpha 0x80 the pixel 0x12345678 becomes 0x80345678.
    const TColor32 a = TColor32(alphaValue) << 24;
    const size_t n = size_t(width_) * size_t(height_);
    TColor32* bits = Bits();
    for (size_t i = 0; i < n; ++i) bits[i] = (bits[i] & 0x00FFFFFFu) | a;
  }
  // Changed fires even for an Empty map or while measuring.
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Copying and drawing

void TCustomBitmap32::CopyMapTo(TCustomBitmap32& dst) const {
  // Copying onto itself is a no-op.
  if (&dst == this) return;
  // Matching sizes keep dst's store; otherwise a zeroed one is made, and EBitmapSizeError may
  // leave dst Empty.
  dst.SetSize(width_, height_);
  // Both stores now hold width_ x height_ pixels, so one memcpy copies everything.
  if (!Empty() && !dst.Empty())
    std::memcpy(dst.Bits(), Bits(), size_t(width_) * size_t(height_) * sizeof(TColor32));
}

void TCustomBitmap32::CopyPropertiesTo(TCustomBitmap32& dst) const {
  if (&dst == this) return;
  dst.SetDrawMode(drawMode_);
  dst.SetCombineMode(combineMode_);
  dst.SetWrapMode(wrapMode_);
  dst.SetMasterAlpha(masterAlpha_);
  dst.SetOuterColor(outerColor_);
  // A different class is created by name first; Assign from the same class then returns without
  // change.
  dst.SetResamplerClassName(ResamplerClassName());
  if (resampler_ && dst.resampler_) dst.resampler_->Assign(resampler_.get());
  dst.SetFont(font_);
}

void TCustomBitmap32::DrawTo(TCustomBitmap32& dst, int32_t dstX, int32_t dstY) const {
  DrawTo(dst, dstX, dstY, BoundsRect());
}

void TCustomBitmap32::DrawTo(TCustomBitmap32& dst, int32_t dstX, int32_t dstY,
                             const TRect& srcRect) const {
  // No drawing and no Changed when either map is Empty.
  if (Empty() || dst.Empty()) return;
  // Clip in 64 bits: positions far outside either bitmap must not wrap around into it.
  int64_t sl = std::max<int64_t>(srcRect.Left, 0), st = std::max<int64_t>(srcRect.Top, 0);
  // The source rectangle is cut to this map's bounds, and the destination origin moves by whatever
  // was cut off the left and top.
  int64_t sr = std::min<int64_t>(srcRect.Right, width_);
  int64_t sb = std::min<int64_t>(srcRect.Bottom, height_);
  int64_t dl = int64_t(dstX) + (sl - srcRect.Left), dt = int64_t(dstY) + (st - srcRect.Top);
  const TRect& clip = dst.clipRect_;
  // Example: a 10 x 10 source drawn at (-3, 2) into a clip of 0..8 moves sl from 0 to 3 and dl to
  // 0; then sr = min(10, 3 + 8) = 10, so 7 columns are copied.
  if (dl < clip.Left) {
    sl += clip.Left - dl;
    dl = clip.Left;
  }
  if (dt < clip.Top) {
    st += clip.Top - dt;
    dt = clip.Top;
  }
  sr = std::min<int64_t>(sr, sl + (clip.Right - dl));
  sb = std::min<int64_t>(sb, st + (clip.Bottom - dt));
  // Nothing left after clipping, including an inverted or wholly outside srcRect: return without
  // notice.
  if (sr <= sl || sb <= st) return;
  const int32_t w = int32_t(sr - sl), h = int32_t(sb - st);
  const size_t rowBytes = size_t(w) * sizeof(TColor32);
  auto copyRow = [&](int32_t i) {
    // memmove, because within one bitmap a row moved sideways may overlap itself.
    std::memmove(dst.PixelPtr(int32_t(dl), int32_t(dt) + i),
                 Bits() + size_t(st + i) * size_t(width_) + size_t(sl), rowBytes);
  };
  // Copying within one bitmap downwards must start at the bottom row.
  if (&dst == this && dt > st) {
    // Going bottom-up keeps source rows from being overwritten before they are read; upward or
    // cross-bitmap copies go top-down.
    for (int32_t i = h - 1; i >= 0; --i) copyRow(i);
  } else {
    for (int32_t i = 0; i < h; ++i) copyRow(i);
  }
  // Only the clipped destination area is reported.
  dst.Changed({int32_t(dl), int32_t(dt), int32_t(dl) + w, int32_t(dt) + h}, AREAINFO_RECT);
}

// ---------------------------------------------------------------------------------------------
// Assigning

void TCustomBitmap32::Assign(const TPersistent* source) {
  // InUpdate holds back the notices of SetSize and the setters and fires one Changed at the end,
  // even when a step throws; OnResize and OnHandleChanged still fire within.
  InUpdate([&] {
    if (source == nullptr) {
      // Null empties the map.
      SetSize(0, 0);
    } else if (auto* map = dynamic_cast<const TCustomBitmap32*>(source)) {
      map->CopyMapTo(*this);
      map->CopyPropertiesTo(*this);
    } else {
      // Any other source goes to the base class Assign.
      TCustomMap::Assign(source);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// "Data"

void TCustomBitmap32::WriteData(TStream& stream) const {
  TByteWriter out;
  // The first string is the width and height, 8 bytes little-endian.
  out.I32LE(width_);
  out.I32LE(height_);
  stream.WriteString(out.Bytes());
  // An Empty map writes only the sizes, e.g. a 0 x 7 map writes just 0 and 7.
  if (Empty()) return;
  // The pixels go out a block at a time, laid out by the byte writer in the file's order (one
  // copy per block where that is the machine's own).
  constexpr size_t kBlockPixels = size_t(1) << 16;
  const size_t n = size_t(width_) * size_t(height_);
  // Blocks of 65536 pixels (256 KiB): a 300 x 300 map, 90000 pixels, writes one block of 65536 and
  // one of 24464.
  for (size_t at = 0; at < n; at += kBlockPixels) {
    // The writer is reused, so it is cleared for each block.
    out.Clear();
    out.U32LEs(Bits() + at, std::min(kBlockPixels, n - at));
    stream.WriteString(out.Bytes());
  }
}

void TCustomBitmap32::ReadData(TStream& stream) {
  // A stream too short for the sizes is the stream's own read error.
  TByteReader in(stream);
  // Read as signed, matching WriteData.
  const int32_t width = in.I32LE();
  const int32_t height = in.I32LE();
  if (width < 0 || height < 0)
    throw EReadError("Bitmap data has a negative size (" + SizeText(width, height) + ")");
  // A zero side needs no pixels and skips the size limits.
  const int64_t count = width > 0 && height > 0 ? PixelCount(width, height) : 0;
  if (count < 0) throw EReadError("Bitmap data is too large (" + SizeText(width, height) + ")");
  // The stream must hold count pixels of 4 bytes before SetSize runs, so a short stream changes
  // nothing.
  if (!in.Fits(uint64_t(count), 4))
    throw EReadError("Bitmap data is shorter than its size (" + SizeText(width, height) + ")");
  // Fires Changed and Resized when the size differs; every pixel is overwritten below in any case.
  SetSize(width, height);
  // Bits is null when either side is 0, and count is then 0 too.
  if (TColor32* bits = Bits(); bits != nullptr) {
    in.U32LEs(bits, uint64_t(count));
  }
  // Changed fires even when the size was unchanged, since the pixels were replaced.
  Changed();
}

bool TCustomBitmap32::Equals(const TCustomBitmap32& other) const {
  // Two Empty maps are equal whatever their classes or sizes, e.g. 0 x 5 and 3 x 0.
  if (Empty() && other.Empty()) return true;
  // Differing dynamic classes never compare equal.
  if (Empty() || other.Empty() || typeid(*this) != typeid(other)) return false;
  return width_ == other.width_ && height_ == other.height_ &&
         std::memcmp(Bits(), other.Bits(), size_t(width_) * size_t(height_) * 4) == 0;
}

bool TCustomBitmap32::DataNeedsWriting(const TPersistent* ancestor) const {
  // With no ancestor, Data is written only when there are pixels.
  if (ancestor == nullptr) return !Empty();
  auto* other = dynamic_cast<const TCustomBitmap32*>(ancestor);
  // An ancestor that is not a 32-bit map always leads to writing.
  return other == nullptr || !Equals(*other);
}

}  // namespace kv::imaging
