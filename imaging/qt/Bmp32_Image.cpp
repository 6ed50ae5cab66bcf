// The 32-bit bitmap: its canvas and device handle, and pixels to and from the platform's pictures.
#include "imaging/qt/Bmp32_Image.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/qt/Clipboard.h"
#include "platform/qt/Picture.h"
#include "platform/qt/PixelImage.h"

namespace kv::imaging {

// The handle and the canvas both start null and are made later: the handle by HandleChanged, the
// canvas by Canvas.
TBitmap32::TBitmap32() = default;

TBitmap32::~TBitmap32() {
  // The lock is held while both are freed, and the canvas goes first because it was built over the
  // handle's image.
  Lock();
  canvas_.reset();
  handle_.reset();
  Unlock();
}

void TBitmap32::ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) {
  // Detaching the canvas first means it never holds a pointer to the freed handle; the next call
  // to Canvas builds a new one over the new handle.
  if (canvas_) canvas_->SetHandle(nullptr);
  canvas_.reset();
  handle_.reset();
  TCustomBitmap32::ChangeSize(width, height, newWidth, newHeight);
}

void TBitmap32::HandleChanged() {
  // The new image is built in a local first, so a failure leaves the bitmap emptied to 0x0 before
  // the error is raised; handle_ takes the image only on success, and an empty store leaves it as
  // ChangeSize left it.
  if (!WritableStore().Empty()) {
    auto handle = std::make_unique<QImage>(ImageView(WritableStore()));
    if (handle->isNull()) {
      TCustomBitmap32::ChangeSize(width_, height_, 0, 0);
      throw EBitmapSizeError(messages::kCantCreateDc);
    }
    handle_ = std::move(handle);
  }
  // The canvas is pointed at the new handle, or at null, before the base class reports the change.
  if (canvas_) canvas_->SetHandle(handle_.get());
  TCustomBitmap32::HandleChanged();
}

TImageCanvas* TBitmap32::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TImageCanvas>(handle_.get(), /*keepAlpha=*/true);
    // Drawing through the canvas then raises this bitmap's Changed.
    canvas_->OnChange = TNotifyEvent::FromCallable([this](TObject*) { Changed(); }, this);
  }
  return canvas_.get();
}

void TBitmap32::DrawTo(QImage& dst, int32_t dstX, int32_t dstY) const {
  if (Empty() || dst.isNull()) return;
  // The overlap in 64 bits: a position near the 32-bit limits must not wrap into the image.
  const int64_t left = std::max<int64_t>(dstX, 0), top = std::max<int64_t>(dstY, 0);
  // Example: dstX = -10, width 100, image width 50 gives left 0, right min(90, 50) = 50, so w = 50
  // and srcX = 10.
  const int64_t right = std::min<int64_t>(int64_t(dstX) + Width(), dst.width());
  const int64_t bottom = std::min<int64_t>(int64_t(dstY) + Height(), dst.height());
  if (right <= left || bottom <= top) return;
  const int w = int(right - left), h = int(bottom - top);
  const int srcX = int(left - dstX), srcY = int(top - dstY);
  // The row copy relies on the handle's ARGB32 layout; any other target format goes through
  // QPainter in Source mode, which replaces the target pixels, alpha included, instead of
  // blending.
  if (dst.format() == QImage::Format_ARGB32) {
    for (int i = 0; i < h; ++i) {
      auto* to = reinterpret_cast<TColor32*>(dst.scanLine(int(top) + i)) + left;
      std::memcpy(to, ScanLine(srcY + i) + srcX, size_t(w) * sizeof(TColor32));
    }
    return;
  }
  QPainter painter(&dst);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // handle_ is non-null here because the bitmap is not Empty.
  painter.drawImage(QPoint(int(left), int(top)), *handle_, QRect(srcX, srcY, w, h));
}

void TBitmap32::Assign(const TPersistent* source) {
  auto* bitmap = dynamic_cast<const TBitmap*>(source);
  auto* picture = dynamic_cast<const TPicture*>(source);
  auto* graphic = dynamic_cast<const TGraphic*>(source);
  const bool clipboard = dynamic_cast<const TClipboard*>(source) != nullptr;
  if (bitmap == nullptr && picture == nullptr && graphic == nullptr && !clipboard) {
    TCustomBitmap32::Assign(source);  // nil, a map, or EConvertError
    return;
  }
  // A source that passes more than one cast takes the first matching branch, so a platform bitmap
  // is copied pixel by pixel rather than drawn.
  InUpdate([&] {
    if (bitmap != nullptr) {
      AssignFromBitmap(*bitmap);
    } else if (picture != nullptr) {
      const TGraphic* held = picture->Graphic();
      if (auto* pictureBitmap = dynamic_cast<const TBitmap*>(held))
        AssignFromBitmap(*pictureBitmap);
      else if (held != nullptr)
        AssignFromGraphic(*held, picture->Width(), picture->Height());
      else
        SetSize(0, 0);
    } else if (graphic != nullptr) {
      AssignFromGraphic(*graphic, graphic->Width(), graphic->Height());
    } else {
      // Clipboard content goes through a temporary TPicture, and its alpha is reset whatever was
      // drawn.
      TPicture fromClipboard;
      fromClipboard.Assign(source);
      if (fromClipboard.Graphic() != nullptr)
        AssignFromGraphic(*fromClipboard.Graphic(), fromClipboard.Width(), fromClipboard.Height());
      else
        SetSize(0, 0);
      ResetAlpha();
    }
  });
}

void TBitmap32::AssignFromBitmap(const TBitmap& source) {
  SetSize(source.Width(), source.Height());
  if (Empty()) return;
  // A bitmap that has no canvas yet has nobody drawing on it to lock out, and the font its
  // canvas would start with.
  const TImageCanvas* sourceCanvas = source.CanvasIfAllocated();
  // The source canvas stays locked only while its pixels are read.
  if (sourceCanvas != nullptr) sourceCanvas->Lock();
  {
    const QImage& held = source.Image();
    // Any depth other than 32 is converted to ARGB32 so that each row is 4 bytes per pixel, like
    // TColor32; the copy covers only the part that both images share.
    const QImage image = held.depth() == 32 ? held : held.convertToFormat(QImage::Format_ARGB32);
    const int32_t w = std::min(Width(), int32_t(image.width()));
    const int32_t h = std::min(Height(), int32_t(image.height()));
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(ScanLine(y), image.constScanLine(y), size_t(w) * sizeof(TColor32));
  }
  if (sourceCanvas != nullptr) sourceCanvas->Unlock();
  if (source.PixelFormat() != pf32bit) ResetAlpha();
  if (source.Transparent()) {
    // The key is masked to alpha 0, so a matching pixel becomes fully clear; for example, with a
    // red key, 0xFFFF0000 becomes 0x00FF0000.
    const TColor32 key = Color32(source.TransparentColor()) & 0x00FFFFFFu;
    TColor32* bits = Bits();
    const size_t n = size_t(Width()) * size_t(Height());
    for (size_t i = 0; i < n; ++i)
      if ((bits[i] & 0x00FFFFFFu) == key) bits[i] = key;
  }
  SetFont(sourceCanvas != nullptr ? sourceCanvas->Font : TFont{});
}

void TBitmap32::AssignFromGraphic(const TGraphic& source, int32_t width, int32_t height) {
  SetSize(width, height);
  if (Empty()) return;
  // A graphic with its own alpha keeps it: it is copied, not blended, onto clear pixels.
  const bool alpha = source.SupportsPartialTransparency();
  // A graphic that has its own alpha starts on clear pixels; any other starts on black and then
  // gets ResetAlpha.
  std::fill_n(Bits(), size_t(Width()) * size_t(Height()), alpha ? 0u : clBlack32);
  {
    QImage view = ImageView(WritableStore());
    QPainter painter(&view);
    if (alpha) painter.setCompositionMode(QPainter::CompositionMode_Source);
    source.Draw(painter, QRect(0, 0, Width(), Height()));
  }
  if (!alpha) ResetAlpha();
}

void TBitmap32::AssignTo(TPersistent* dest) const {
  if (auto* picture = dynamic_cast<TPicture*>(dest)) {
    AssignToBitmap(*picture->Bitmap());
  } else if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    AssignToBitmap(*bitmap);
  } else if (dynamic_cast<TClipboard*>(dest) != nullptr) {
    // The clipboard is written through a temporary 32-bit TBitmap.
    TBitmap carrier;
    AssignToBitmap(carrier);
    dest->Assign(&carrier);
  } else {
    TCustomBitmap32::AssignTo(dest);
  }
}

void TBitmap32::AssignToBitmap(TBitmap& dest) const {
  dest.SetPixelFormat(pf32bit);
  dest.Canvas()->Font = Font();
  // An empty bitmap passes on only its size; otherwise the destination gets a copy, so it does not
  // share this bitmap's pixel store.
  if (Empty())
    dest.SetSize(Width(), Height());
  else
    dest.SetImage(handle_->copy());
}

}  // namespace kv::imaging
