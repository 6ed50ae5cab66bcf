// The canvas that stays with an image (a bitmap's Canvas), drawing with the platform's rules.
//
// It lives on the user-interface thread, except that whoever hands it to another thread locks
// it.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <mutex>

#include "platform/Method.h"
#include "platform/Persistent.h"
#include "platform/qt/Canvas.h"

namespace kv {

class TGraphic;

// A canvas that stays with its image (a bitmap's Canvas): pen, brush, font and pen position
// persist between drawings, and each drawing runs through a platform canvas (Canvas.h, over
// the drawing surface's pixel rules) opened on the image for that drawing alone.
//
// KeepAlpha (for 32-bit images whose alpha byte is data, not colour): every drawing changes
// only the red, green and blue bytes of the pixels it touches, blending as over an opaque
// pixel, and leaves their alpha as it was.
//
// The target image is not owned and must outlive its use by the canvas; with KeepAlpha it must
// be a 32-bit image. Drawing without a target does nothing. Every drawing fires OnChange.
class TImageCanvas : public TPersistent {
 public:
  explicit TImageCanvas(QImage* target = nullptr, bool keepAlpha = false)
      : target_(target), keepAlpha_(keepAlpha) {}

  QImage* Handle() const { return target_; }
  void SetHandle(QImage* target) { target_ = target; }
  bool KeepAlpha() const { return keepAlpha_; }
  void SetKeepAlpha(bool keep) { keepAlpha_ = keep; }

  TPen Pen;
  TBrush Brush;
  TFont Font;
  TPoint PenPos;
  bool RightToLeftReading = false;
  TNotifyEvent OnChanging;  // before a drawing touches the target
  TNotifyEvent OnChange;

  // As TCanvas draws them.
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void TextOut(int x, int y, const QString& text);
  void TextRect(const TRect& r, int x, int y, const QString& text);
  int TextWidth(const QString& text) const { return TextExtent(text).width(); }
  int TextHeight(const QString& text) const { return TextExtent(text).height(); }
  QSize TextExtent(const QString& text) const;
  // With DT_CALCRECT only measures (no drawing, no OnChange).
  int DrawText(const QString& text, TRect& r, unsigned flags);

  // A graphic at its own size with its top-left at (x, y) / stretched into r.
  void Draw(int x, int y, const TGraphic& graphic);
  void StretchDraw(const TRect& r, const TGraphic& graphic);

  // Any other drawing (a control painting itself, say): paint gets a platform canvas on the
  // target carrying this canvas's pen, brush, font and pen position, clipped to bounds, the
  // pixels it may change (KeepAlpha restores the alpha of exactly those).
  void Paint(const TRect& bounds, const std::function<void(TCanvas&)>& paint);

  // The lock of whoever uses the canvas from another thread; recursive. A reader of the
  // target takes it too, so it works on a const canvas.
  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }

  void Assign(const TPersistent* source) override;  // from another canvas: pen, brush, font

 private:
  QImage* target_;
  bool keepAlpha_;
  mutable std::recursive_mutex lock_;
};

}  // namespace kv
