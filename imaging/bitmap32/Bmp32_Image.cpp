// The 32-bit bitmap: pixel store, notification, clipping, copying, pictures and "Data".
#include "imaging/bitmap32/Bmp32_Image.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace kv::imaging {

namespace {

// Widths beyond this cannot be described by an image row of the platform (bytes per row must
// fit a signed 32-bit count with room for the image's own bookkeeping).
constexpr int64_t kMaxSide = 0x3FFFFFF;

// Formats a size as "W x H" for the read errors below.
std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Pixel count of a store, or -1 when its bytes would not fit memory's addressable range.
int64_t PixelCount(int64_t width, int64_t height) {
  // Example: 1000 x 1000 gives 4,000,000 bytes and returns 1,000,000. A side above kMaxSide fails
  // before any multiplying.
  if (width > kMaxSide || height > kMaxSide) return -1;
  size_t bytes = 0;
  // The byte count is built in two checked steps (width x height, then x 4). An overflow or a
  // total above PTRDIFF_MAX yields -1 instead of a wrapped size.
  if (__builtin_mul_overflow(size_t(width), size_t(height), &bytes) ||
      __builtin_mul_overflow(bytes, sizeof(TColor32), &bytes) || bytes > size_t(PTRDIFF_MAX))
    return -1;
  return width * height;
}

// Brackets Assign: EndUpdate and Changed run on every path, as the platform's try/finally did.
template <typename Body>
void InUpdate(TBitmap32& bitmap, Body&& body) {
  // Raises the update count before body runs, so Changed calls inside the body are held back by
  // this bracket.
  bitmap.BeginUpdate();
  try {
    body();
  } catch (...) {
    // On an exception the bracket is still closed and listeners are still told before the
    // exception goes on.
    bitmap.EndUpdate();
    bitmap.Changed();
    throw;
  }
  // EndUpdate comes before Changed, so the final notification runs after this bracket has lowered
  // the count.
  bitmap.EndUpdate();
  bitmap.Changed();
}

uint32_t LoadLE32(const unsigned char* p) {
  // Assembles the word from little-endian bytes whatever the host's byte order, so "Data" streams
  // read the same on every host.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Notification, locking, size

void TNotifiablePersistent::Changed() {
  // While any BeginUpdate is still open, OnChange is not called at all.
  if (updateCount_ == 0) OnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++updateCount_; }

void TNotifiablePersistent::EndUpdate() {
  // Throws when EndUpdate has no matching BeginUpdate, which keeps the count from going negative.
  if (updateCount_ < 1)
    throw EAssertionFailed(std::string(messages::kUnpairedEndUpdate) + " (Bmp32)");
  --updateCount_;
}

void TThreadPersistent::Lock() {
  // The counter is raised before the mutex is taken, so it also counts threads still waiting.
  // Unlock lowers it only after releasing.
  lockCount_.fetch_add(1);
  lock_.lock();
}

void TThreadPersistent::Unlock() {
  lock_.unlock();
  lockCount_.fetch_sub(1);
}

void TCustomMap::ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) {
  width = newWidth;
  height = newHeight;
}

void TCustomMap::Resized() { OnResize(this); }

bool TCustomMap::SetSize(int32_t newWidth, int32_t newHeight) {
  // Negative sizes are clamped to 0. A size equal to the current one returns false and sends no
  // notification.
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  if (newWidth == width_ && newHeight == height_) return false;
  ChangeSize(width_, height_, newWidth, newHeight);
  // Listeners hear Changed first, then Resized.
  Changed();
  Resized();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Life of the bitmap and its store

TBitmap32::TBitmap32() : resampler_(std::make_unique<TNearestResampler>()) {
  // The header describes 32 bits per pixel, one plane and no compression. Width and height are
  // filled in by ChangeSize.
  bitmapInfo_.bmiHeader.biSize = sizeof(TBitmapInfoHeader);
  bitmapInfo_.bmiHeader.biPlanes = 1;
  bitmapInfo_.bmiHeader.biBitCount = 32;
  bitmapInfo_.bmiHeader.biCompression = BI_RGB;
}

TBitmap32::~TBitmap32() {
  // The store goes without notifying: whoever listens may be going away too.
  Lock();
  canvas_.reset();
  ReleaseStore();
  Unlock();
}

void TBitmap32::ReleaseStore() {
  // The canvas is detached from the handle before either goes away.
  if (canvas_) canvas_->SetHandle(nullptr);
  canvas_.reset();
  // The QImage only wraps bits_ and does not own it, so the handle must be destroyed before the
  // buffer it points into is freed.
  handle_.reset();
  std::free(bits_);
  bits_ = nullptr;
  width_ = 0;
  height_ = 0;
}

void TBitmap32::ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) {
  newWidth = std::max(newWidth, 0);
  newHeight = std::max(newHeight, 0);
  // The old store, sizes and clip fields are cleared first. If an allocation below throws, the
  // bitmap is left empty and consistent.
  ReleaseStore();
  width = 0;
  height = 0;
  clipRect_ = {};
  fixedClipRect_ = {};
  clip256Rect_ = {};
  clipping_ = false;
  if (newWidth >= 1 && newHeight >= 1) {
    const int64_t count = PixelCount(newWidth, newHeight);
    if (count < 0) throw EBitmapSizeError(messages::kCantAllocateDib);
    bitmapInfo_.bmiHeader.biWidth = newWidth;
    // A negative height marks the rows as running top to bottom, matching ScanLine(0) being the
    // first row in memory.
    bitmapInfo_.bmiHeader.biHeight = -newHeight;
    // Zeroed, as the platform hands out a new pixel section.
    auto* bits = static_cast<TColor32*>(std::calloc(size_t(count), sizeof(TColor32)));
    if (bits == nullptr) throw EBitmapSizeError(messages::kCantAllocateDib);
    // The QImage wraps the calloc buffer with a stride of width x 4 bytes. Pixels written through
    // either the image or bits_ are visible to both.
    auto handle = std::make_unique<QImage>(reinterpret_cast<uchar*>(bits), newWidth, newHeight,
                                           qsizetype(newWidth) * 4, QImage::Format_ARGB32);
    if (handle->isNull()) {
      // The buffer is freed here because no member owns it yet.
      std::free(bits);
      throw EBitmapSizeError(messages::kCantCreateDc);
    }
    bits_ = bits;
    handle_ = std::move(handle);
  }
  width = newWidth;
  height = newHeight;
  // Every resize resets the clip rectangle to the new bounds. HandleChanged then tells listeners
  // the handle changed.
  ResetClipRect();
  HandleChanged();
}

void TBitmap32::HandleChanged() {
  if (canvas_) canvas_->SetHandle(handle_.get());
  OnHandleChanged(this);
}

TImageCanvas* TBitmap32::Canvas() {
  // The canvas is created on first use. ReleaseStore destroys it, so a pointer from Canvas() is
  // not valid after a size change.
  if (!canvas_) {
    canvas_ = std::make_unique<TImageCanvas>(handle_.get(), /*keepAlpha=*/true);
    // Drawing through the canvas reports Changed for the whole bitmap.
    canvas_->OnChange = TNotifyEvent::FromCallable([this](TObject*) { Changed(); }, this);
  }
  return canvas_.get();
}

TColor32 TBitmap32::PixelS(int32_t x, int32_t y) const {
  // clipRect_ always lies inside the bitmap, so any point it passes has a valid index. Anything
  // outside, including the whole bitmap when the clip is empty, reads outerColor_.
  if (x >= clipRect_.Left && x < clipRect_.Right && y >= clipRect_.Top && y < clipRect_.Bottom)
    return bits_[size_t(y) * size_t(width_) + size_t(x)];
  return outerColor_;
}

// ---------------------------------------------------------------------------------------------
// Clipping and properties

void TBitmap32::SetClipRect(const TRect& r) {
  // The clip is cut to the bounds. When there is no overlap it becomes (0, 0, 0, 0).
  IntersectRect(clipRect_, r, BoundsRect());
  auto shifted = [](int32_t v, int bits) { return int32_t(uint32_t(v) << bits); };
  fixedClipRect_ = FixedRect(clipRect_);
  // The same clip in 16.16 and 24.8 fixed point. For example, Left 3 becomes 196608 and 768.
  clip256Rect_ = {shifted(clipRect_.Left, 8), shifted(clipRect_.Top, 8),
                  shifted(clipRect_.Right, 8), shifted(clipRect_.Bottom, 8)};
  // clipping_ is false only when the clip covers the whole bitmap, which lets Clear fill the store
  // in one run.
  clipping_ = !(clipRect_ == BoundsRect());
}

void TBitmap32::SetDrawMode(TDrawMode value) {
  // Each setter notifies only when the value actually changes.
  if (value == drawMode_) return;
  drawMode_ = value;
  Changed();
}

void TBitmap32::SetCombineMode(TCombineMode value) {
  if (value == combineMode_) return;
  combineMode_ = value;
  Changed();
}

void TBitmap32::SetWrapMode(TWrapMode value) {
  if (value == wrapMode_) return;
  wrapMode_ = value;
  Changed();
}

void TBitmap32::SetMasterAlpha(uint32_t value) {
  if (value == masterAlpha_) return;
  masterAlpha_ = value;
  Changed();
}

// Setting the font sends no notification.
void TBitmap32::SetFont(const TFont& font) { font_ = font; }

void TBitmap32::SetResampler(std::unique_ptr<TCustomResampler> resampler) {
  // A null resampler is ignored, so resampler_ is never null.
  if (!resampler) return;
  resampler_ = std::move(resampler);
  Changed();
}

std::string TBitmap32::ResamplerClassName() const { return resampler_->ClassName(); }

void TBitmap32::SetResamplerClassName(const std::string& className) {
  // The same class name returns without creating a new resampler, so that resampler's settings
  // survive.
  if (className == ResamplerClassName()) return;
  std::unique_ptr<TCustomResampler> resampler = CreateResampler(className);
  // An unknown name throws, and the current resampler stays in place.
  if (!resampler) throw EConvertError("Unknown resampler class " + className);
  SetResampler(std::move(resampler));
}

// ---------------------------------------------------------------------------------------------
// Notification

void TBitmap32::Changed() {
  // Inside an update bracket (and not measuring), no area is reported. The change is only passed
  // on to TCustomMap::Changed.
  if (updateCount_ > 0 && !measuringMode_) {
    TCustomMap::Changed();
    return;
  }
  OnAreaChanged(this, BoundsRect(), AREAINFO_RECT);
  // In measuring mode only the area callback hears of the change; listeners of the general change
  // event do not.
  if (!measuringMode_) TCustomMap::Changed();
}

void TBitmap32::Changed(const TRect& area, uint32_t info) {
  if (updateCount_ > 0 && !measuringMode_) {
    TCustomMap::Changed();
    return;
  }
  OnAreaChanged(this, area, info);
  if (!measuringMode_) TCustomMap::Changed();
}

void TBitmap32::BeginMeasuring(const TAreaChangedEvent& callback) {
  // A nested BeginMeasuring does not overwrite the saved handler, so EndMeasuring restores the one
  // that was set before measuring began.
  if (!measuringMode_) oldOnAreaChanged_ = OnAreaChanged;
  measuringMode_ = true;
  OnAreaChanged = callback;
}

void TBitmap32::EndMeasuring() {
  if (!measuringMode_) return;
  measuringMode_ = false;
  OnAreaChanged = oldOnAreaChanged_;
  oldOnAreaChanged_ = {};
}

// ---------------------------------------------------------------------------------------------
// Filling

void TBitmap32::FillArea(const TRect& area, TColor32 value) {
  const size_t w = size_t(area.Right - area.Left);
  // Requires the area to lie within the bitmap; the callers below pass rectangles already
  // intersected with the bounds or the clip.
  for (int32_t y = area.Top; y < area.Bottom; ++y) std::fill_n(ScanLine(y) + area.Left, w, value);
}

void TBitmap32::Clear(TColor32 fillColor) {
  if (Empty()) return;
  // In measuring mode no pixels are written, but the change is still reported.
  if (!measuringMode_) {
    if (clipping_)
      FillArea(clipRect_, fillColor);
    else
      std::fill_n(bits_, size_t(width_) * size_t(height_), fillColor);
  }
  Changed();
}

void TBitmap32::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  TRect area;
  // Pixels are filled only where the rectangle meets the bitmap, yet the notification reports the
  // rectangle as the caller gave it.
  if (IntersectRect(area, {x1, y1, x2, y2}, BoundsRect())) FillArea(area, value);
  Changed({x1, y1, x2, y2}, AREAINFO_RECT);
}

void TBitmap32::FillRectS(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor32 value) {
  TRect area;
  // A rectangle wholly outside the clip reports nothing. In measuring mode the clipped area is
  // reported without filling.
  if (!IntersectRect(area, {x1, y1, x2, y2}, clipRect_)) return;
  if (measuringMode_)
    Changed(area, AREAINFO_RECT);
  else
    FillRect(area.Left, area.Top, area.Right, area.Bottom, value);
}

void TBitmap32::ResetAlpha(uint8_t alphaValue) {
  if (!measuringMode_ && bits_ != nullptr) {
    const TColor32 a = TColor32(alphaValue) << 24;
    const size_t n = size_t(width_) * size_t(height_);
    // Colour bits are kept and only alpha is replaced. For example, 0x80123456 with 255 becomes
    // 0xFF123456.
    for (size_t i = 0; i < n; ++i) bits_[i] = (bits_[i] & 0x00FFFFFFu) | a;
  }
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Copying and drawing

void TBitmap32::CopyMapTo(TBitmap32& dst) const {
  if (&dst == this) return;
  // SetSize leaves the store as it is when the sizes already match. Otherwise it allocates a
  // zeroed store that memcpy then overwrites.
  dst.SetSize(width_, height_);
  if (!Empty() && !dst.Empty())
    std::memcpy(dst.bits_, bits_, size_t(width_) * size_t(height_) * sizeof(TColor32));
}

void TBitmap32::CopyPropertiesTo(TBitmap32& dst) const {
  if (&dst == this) return;
  dst.SetDrawMode(drawMode_);
  dst.SetCombineMode(combineMode_);
  dst.SetWrapMode(wrapMode_);
  dst.SetMasterAlpha(masterAlpha_);
  dst.SetOuterColor(outerColor_);
  // The resampler is matched by class name first, and then its settings are copied across with
  // Assign.
  dst.SetResamplerClassName(ResamplerClassName());
  if (resampler_ && dst.resampler_) dst.resampler_->Assign(resampler_.get());
  dst.SetFont(font_);
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t dstX, int32_t dstY) const {
  DrawTo(dst, dstX, dstY, BoundsRect());
}

void TBitmap32::DrawTo(TBitmap32& dst, int32_t dstX, int32_t dstY, const TRect& srcRect) const {
  if (Empty() || dst.Empty()) return;
  // Clip in 64 bits: positions far outside either bitmap must not wrap around into it.
  int64_t sl = std::max<int64_t>(srcRect.Left, 0), st = std::max<int64_t>(srcRect.Top, 0);
  int64_t sr = std::min<int64_t>(srcRect.Right, width_);
  int64_t sb = std::min<int64_t>(srcRect.Bottom, height_);
  int64_t dl = int64_t(dstX) + (sl - srcRect.Left), dt = int64_t(dstY) + (st - srcRect.Top);
  const TRect& clip = dst.clipRect_;
  // Source and destination starts move together, so the pixel pairing is kept when the destination
  // clip cuts the left or top edge.
  if (dl < clip.Left) {
    sl += clip.Left - dl;
    dl = clip.Left;
  }
  if (dt < clip.Top) {
    st += clip.Top - dt;
    dt = clip.Top;
  }
  // A start past the clip's right or bottom edge makes sr or sb smaller than sl or st, and the
  // check below then returns.
  sr = std::min<int64_t>(sr, sl + (clip.Right - dl));
  sb = std::min<int64_t>(sb, st + (clip.Bottom - dt));
  if (sr <= sl || sb <= st) return;
  const int32_t w = int32_t(sr - sl), h = int32_t(sb - st);
  const size_t rowBytes = size_t(w) * sizeof(TColor32);
  auto copyRow = [&](int32_t i) {
    // memmove rather than memcpy, because a row can overlap itself when the destination is this
    // bitmap.
    std::memmove(dst.PixelPtr(int32_t(dl), int32_t(dt) + i),
                 bits_ + size_t(st + i) * size_t(width_) + size_t(sl), rowBytes);
  };
  // Copying within one bitmap downwards must start at the bottom row.
  if (&dst == this && dt > st) {
    for (int32_t i = h - 1; i >= 0; --i) copyRow(i);
  } else {
    for (int32_t i = 0; i < h; ++i) copyRow(i);
  }
  // Only the rectangle actually written is reported.
  dst.Changed({int32_t(dl), int32_t(dt), int32_t(dl) + w, int32_t(dt) + h}, AREAINFO_RECT);
}

void TBitmap32::DrawTo(QImage& dst, int32_t dstX, int32_t dstY) const {
  if (Empty() || dst.isNull()) return;
  // The overlap in 64 bits: a position near the 32-bit limits must not wrap into the image.
  const int64_t left = std::max<int64_t>(dstX, 0), top = std::max<int64_t>(dstY, 0);
  const int64_t right = std::min<int64_t>(int64_t(dstX) + width_, dst.width());
  const int64_t bottom = std::min<int64_t>(int64_t(dstY) + height_, dst.height());
  if (right <= left || bottom <= top) return;
  const int w = int(right - left), h = int(bottom - top);
  const int srcX = int(left - dstX), srcY = int(top - dstY);
  // An ARGB32 target has the same pixel layout as the store, so rows are copied directly.
  if (dst.format() == QImage::Format_ARGB32) {
    for (int i = 0; i < h; ++i) {
      auto* to = reinterpret_cast<TColor32*>(dst.scanLine(int(top) + i)) + left;
      std::memcpy(to, ScanLine(srcY + i) + srcX, size_t(w) * sizeof(TColor32));
    }
    return;
  }
  QPainter painter(&dst);
  // Source mode replaces the target's pixels, alpha included, instead of blending onto them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(int(left), int(top)), *handle_, QRect(srcX, srcY, w, h));
}

// ---------------------------------------------------------------------------------------------
// Assigning

void TBitmap32::Assign(const TPersistent* source) {
  // The whole assignment runs inside one update bracket. The single Changed at the end comes after
  // all the inner steps.
  InUpdate(*this, [&] {
    if (source == nullptr) {
      // A null source empties the bitmap.
      SetSize(0, 0);
    } else if (auto* bitmap32 = dynamic_cast<const TBitmap32*>(source)) {
      bitmap32->CopyMapTo(*this);
      bitmap32->CopyPropertiesTo(*this);
    } else if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
      AssignFromBitmap(*bitmap);
    } else if (auto* picture = dynamic_cast<const TPicture*>(source)) {
      const TGraphic* graphic = picture->Graphic();
      if (auto* pictureBitmap = dynamic_cast<const TBitmap*>(graphic))
        AssignFromBitmap(*pictureBitmap);
      else if (graphic != nullptr)
        AssignFromGraphic(*graphic, picture->Width(), picture->Height());
      else
        SetSize(0, 0);
    } else if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
      AssignFromGraphic(*graphic, graphic->Width(), graphic->Height());
    } else if (dynamic_cast<const TClipboard*>(source) != nullptr) {
      TPicture fromClipboard;
      fromClipboard.Assign(source);
      if (fromClipboard.Graphic() != nullptr)
        AssignFromGraphic(*fromClipboard.Graphic(), fromClipboard.Width(), fromClipboard.Height());
      else
        SetSize(0, 0);
      // Clipboard contents are made fully opaque after loading.
      ResetAlpha();
    } else {
      TCustomMap::Assign(source);
    }
  });
}

void TBitmap32::AssignFromBitmap(const TBitmap& source) {
  SetSize(source.Width(), source.Height());
  if (Empty()) return;
  // A bitmap that has no canvas yet has nobody drawing on it to lock out, and the font its
  // canvas would start with.
  const TImageCanvas* sourceCanvas = source.CanvasIfAllocated();
  // The source's canvas, if one exists, is locked while its pixels are read.
  if (sourceCanvas != nullptr) sourceCanvas->Lock();
  {
    const QImage& held = source.Image();
    // Images whose depth is not 32 are converted to ARGB32 first.
    const QImage image = held.depth() == 32 ? held : held.convertToFormat(QImage::Format_ARGB32);
    // Copies only the overlap, in case the held image is smaller than the source's stated size.
    const int32_t w = std::min(width_, int32_t(image.width()));
    const int32_t h = std::min(height_, int32_t(image.height()));
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(ScanLine(y), image.constScanLine(y), size_t(w) * sizeof(TColor32));
  }
  if (sourceCanvas != nullptr) sourceCanvas->Unlock();
  // Sources that are not pf32bit carry no meaningful alpha, so every pixel is made opaque.
  if (source.PixelFormat() != pf32bit) ResetAlpha();
  if (source.Transparent()) {
    // Pixels whose colour equals the transparent colour become fully transparent. For example,
    // with key red, 0xFFFF0000 becomes 0x00FF0000.
    const TColor32 key = Color32(source.TransparentColor()) & 0x00FFFFFFu;
    const size_t n = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < n; ++i)
      if ((bits_[i] & 0x00FFFFFFu) == key) bits_[i] = key;
  }
  // Without a canvas the font falls back to a default TFont.
  font_ = sourceCanvas != nullptr ? sourceCanvas->Font : TFont{};
}

void TBitmap32::AssignFromGraphic(const TGraphic& source, int32_t width, int32_t height) {
  SetSize(width, height);
  if (Empty()) return;
  // A graphic with its own alpha keeps it: it is copied, not blended, onto clear pixels.
  const bool alpha = source.SupportsPartialTransparency();
  // The store is pre-filled with clear pixels (0) for a graphic that has alpha, or with opaque
  // black otherwise.
  std::fill_n(bits_, size_t(width_) * size_t(height_), alpha ? 0u : clBlack32);
  {
    // view wraps bits_ without copying, so the painter draws straight into the store. The block
    // ends the painter before ResetAlpha touches the pixels.
    QImage view(reinterpret_cast<uchar*>(bits_), width_, height_, qsizetype(width_) * 4,
                QImage::Format_ARGB32);
    QPainter painter(&view);
    if (alpha) painter.setCompositionMode(QPainter::CompositionMode_Source);
    source.Draw(painter, QRect(0, 0, width_, height_));
  }
  // Alpha is forced to 255 afterwards, whatever drawing left in that byte.
  if (!alpha) ResetAlpha();
}

void TBitmap32::AssignTo(TPersistent* dest) const {
  if (auto* picture = dynamic_cast<TPicture*>(dest)) {
    // A picture receives the pixels through its bitmap.
    AssignToBitmap(*picture->Bitmap());
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    AssignToBitmap(*bitmap);
  } else if (dynamic_cast<TClipboard*>(dest) != nullptr) {
    // The clipboard is filled through a temporary bitmap carrier.
    TBitmap carrier;
    AssignToBitmap(carrier);
    dest->Assign(&carrier);
  } else {
    TCustomMap::AssignTo(dest);
  }
}

void TBitmap32::AssignToBitmap(TBitmap& dest) const {
  dest.SetPixelFormat(pf32bit);
  dest.Canvas()->Font = font_;
  // An empty bitmap only sets the target's size. Otherwise the target gets a copy of the image,
  // not the wrapper around bits_.
  if (Empty())
    dest.SetSize(width_, height_);
  else
    dest.SetImage(handle_->copy());
}

// ---------------------------------------------------------------------------------------------
// "Data"

void TBitmap32::WriteData(TStream& stream) const {
  unsigned char header[8];
  // Layout: width and height as little-endian 32-bit words, then each pixel as a little-endian
  // word (bytes blue, green, red, alpha). For example, 2 x 3 gives 8 + 24 = 32 bytes.
  StoreLE32(header, uint32_t(width_));
  StoreLE32(header + 4, uint32_t(height_));
  stream.WriteBuffer(header, sizeof header);
  // An empty bitmap writes the header only.
  if (Empty()) return;
  const size_t n = size_t(width_) * size_t(height_);
  if constexpr (std::endian::native == std::endian::little) {
    stream.WriteBuffer(bits_, int64_t(n * sizeof(TColor32)));
  } else {
    std::vector<unsigned char> bytes(n * 4);
    // On a big-endian host each pixel is byte-swapped into a buffer before writing.
    for (size_t i = 0; i < n; ++i) StoreLE32(&bytes[i * 4], bits_[i]);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
}

void TBitmap32::ReadData(TStream& stream) {
  unsigned char header[8];
  stream.ReadBuffer(header, sizeof header);
  const int32_t width = int32_t(LoadLE32(header));
  const int32_t height = int32_t(LoadLE32(header + 4));
  // All checks come before SetSize, so bad data throws and leaves the bitmap unchanged.
  if (width < 0 || height < 0)
    throw EReadError("Bitmap data has a negative size (" + SizeText(width, height) + ")");
  // A side of 0 means no pixels to read. The bitmap then becomes empty.
  const int64_t count = width > 0 && height > 0 ? PixelCount(width, height) : 0;
  if (count < 0) throw EReadError("Bitmap data is too large (" + SizeText(width, height) + ")");
  // The stream must still hold count x 4 bytes. This is checked before anything is allocated.
  if (stream.Size() - stream.Position() < count * 4)
    throw EReadError("Bitmap data is shorter than its size (" + SizeText(width, height) + ")");
  SetSize(width, height);
  if (bits_ != nullptr) {
    stream.ReadBuffer(bits_, count * 4);
    if constexpr (std::endian::native != std::endian::little) {
      // On a big-endian host each word is converted in place from its little-endian bytes.
      for (int64_t i = 0; i < count; ++i)
        bits_[i] = LoadLE32(reinterpret_cast<const unsigned char*>(bits_ + i));
    }
  }
  Changed();
}

bool TBitmap32::Equals(const TBitmap32& other) const {
  // Two empty bitmaps compare equal whatever their dynamic types.
  if (Empty() && other.Empty()) return true;
  // Otherwise both dynamic types must match, and then the sizes and every pixel byte.
  if (Empty() || other.Empty() || typeid(*this) != typeid(other)) return false;
  return width_ == other.width_ && height_ == other.height_ &&
         std::memcmp(bits_, other.bits_, size_t(width_) * size_t(height_) * 4) == 0;
}

bool TBitmap32::DataNeedsWriting(const TPersistent* ancestor) const {
  // With no ancestor, only a non-empty bitmap writes "Data". An ancestor that is not a TBitmap32
  // always makes it write.
  if (ancestor == nullptr) return !Empty();
  auto* other = dynamic_cast<const TBitmap32*>(ancestor);
  return other == nullptr || !Equals(*other);
}

}  // namespace kv::imaging
