// The 32-bit bitmap: the pixel map (Bmp32_Map.h) that the platform's text and shape drawing also
// reaches, through a canvas over a device handle that shares the map's own pixels, and that
// exchanges pixels with the platform's bitmaps, pictures and the clipboard.
//
// Threads: as the map, used from one thread at a time; Lock/Unlock bracket whole-bitmap work.
#pragma once

#include <QImage>
#include <memory>

#include "imaging/bitmap32/Bmp32_Map.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/ImageCanvas.h"

namespace kv::imaging {

class TBitmap32 : public TCustomBitmap32 {
 public:
  // An Empty bitmap: no pixel store, no handle.
  TBitmap32();
  // Takes the lock and frees the canvas and the handle without firing any event.
  ~TBitmap32() override;

  // The device context: a QImage (Format_ARGB32) over the pixel store itself, null when Empty.
  // Draw on it through Canvas; keep a picture of it with QImage::copy().
  const QImage* Handle() const { return handle_.get(); }
  // The canvas, made on first use over Handle; it lives until the next size change. Its
  // drawing changes only the colour channels of the pixels; alpha stays.
  TImageCanvas* Canvas();
  TImageCanvas* GetCanvas() { return Canvas(); }
  bool CanvasAllocated() const { return canvas_ != nullptr; }

  // Drops the canvas and the handle with the store; the new store gets a new handle.
  void ChangeSize(int32_t& width, int32_t& height, int32_t newWidth, int32_t newHeight) override;

  using TCustomBitmap32::DrawTo;
  // The whole bitmap onto an image at (dstX, dstY), clipped to the image.
  void DrawTo(QImage& dst, int32_t dstX, int32_t dstY) const;

  // From nil (empties), another 32-bit map, a platform bitmap, graphic or picture, or the
  // clipboard; anything else raises the platform's EConvertError. Ends with Changed.
  void Assign(const TPersistent* source) override;

 protected:
  // To a platform bitmap or picture (a 32-bit bitmap of the pixels) or the clipboard.
  void AssignTo(TPersistent* dest) const override;
  void HandleChanged() override;

 private:
  void AssignFromBitmap(const TBitmap& source);
  void AssignFromGraphic(const TGraphic& source, int32_t width, int32_t height);
  void AssignToBitmap(TBitmap& dest) const;

  std::unique_ptr<QImage> handle_;  // over the store, present exactly when the store is
  std::unique_ptr<TImageCanvas> canvas_;
};

}  // namespace kv::imaging
