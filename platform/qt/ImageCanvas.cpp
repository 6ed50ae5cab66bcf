// The canvas that stays with an image: each drawing opens a platform canvas on the image.
#include "platform/qt/ImageCanvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/qt/FontMap.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/QtDrawSurface.h"

namespace kv {

namespace {

int Saturated(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Room for what a pen of this width may paint beyond the rectangle it is given; at the integer
// limits the rectangle stops there.
TRect Inflated(TRect r, int64_t by) {
  return {Saturated(r.Left - by), Saturated(r.Top - by), Saturated(r.Right + by),
          Saturated(r.Bottom + by)};
}

TRect Normalized(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

}  // namespace

void TImageCanvas::Paint(const TRect& bounds, const std::function<void(TCanvas&)>& paint) {
  if (target_ == nullptr) return;
  OnChanging(this);
  if (target_->isNull()) return;
  const QRect area = ToQRect(bounds).intersected(target_->rect());
  if (area.isEmpty()) return;
  auto run = [&](QImage& surface) {
    TCanvas canvas(surface);
    canvas.SetClipRect(FromQRect(area));
    canvas.Pen = Pen;
    canvas.Brush = Brush;
    canvas.Font = Font;
    canvas.PenPos = PenPos;
    canvas.RightToLeftReading = RightToLeftReading;
    paint(canvas);
    PenPos = canvas.PenPos;
  };
  if (keepAlpha_ && target_->depth() == 32) {
    // The drawing works on an opaque view of the same bytes, so colours blend as over opaque
    // pixels; the alpha bytes it overwrites are put back afterwards. constBits() does not
    // detach: the view must write into the very pixels the target shares.
    uchar* bits = const_cast<uchar*>(target_->constBits());
    const qsizetype stride = target_->bytesPerLine();
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(bits + stride * y) + area.left(); };
    std::vector<uint8_t> alpha(size_t(area.width()) * size_t(area.height()));
    size_t k = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const uint32_t* p = row(y);
      for (int x = 0; x < area.width(); ++x) alpha[k++] = uint8_t(p[x] >> 24);
    }
    {
      QImage view(bits, target_->width(), target_->height(), stride, QImage::Format_RGB32);
      run(view);
    }
    k = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      uint32_t* p = row(y);
      for (int x = 0; x < area.width(); ++x)
        p[x] = (p[x] & 0x00FFFFFFu) | uint32_t(alpha[k++]) << 24;
    }
  } else {
    run(*target_);
  }
  OnChange(this);
}

void TImageCanvas::LineTo(int x, int y) {
  const TRect box = Normalized(PenPos.X, PenPos.Y, x, y);
  Paint(Inflated({box.Left, box.Top, Saturated(int64_t(box.Right) + 1),
                  Saturated(int64_t(box.Bottom) + 1)},
                 std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.LineTo(x, y); });
  PenPos = {x, y};
}

void TImageCanvas::FillRect(const TRect& r) {
  Paint(r, [&](TCanvas& c) { c.FillRect(r); });
}

void TImageCanvas::FrameRect(const TRect& r) {
  Paint(r, [&](TCanvas& c) { c.FrameRect(r); });
}

void TImageCanvas::Rectangle(int left, int top, int right, int bottom) {
  Paint(Inflated(Normalized(left, top, right, bottom), std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.Rectangle(left, top, right, bottom); });
}

void TImageCanvas::Ellipse(int left, int top, int right, int bottom) {
  Paint(Inflated(Normalized(left, top, right, bottom), std::max(Pen.Width, 1)),
        [&](TCanvas& c) { c.Ellipse(left, top, right, bottom); });
}

QSize TImageCanvas::TextExtent(const QString& text) const {
  const QFontMetrics m(ToQFont(Font));
  return {m.horizontalAdvance(text), m.height()};
}

void TImageCanvas::TextOut(int x, int y, const QString& text) {
  TRect bounds{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  if (Font.Orientation == 0) {
    // Glyphs may overhang their cell (italics, marks above and below); give them an em.
    const QSize cell = TextExtent(text);
    bounds = Inflated(
        {x, y, Saturated(int64_t(x) + cell.width()), Saturated(int64_t(y) + cell.height())},
        cell.height());
  }
  Paint(bounds, [&](TCanvas& c) { c.TextOut(x, y, text); });
}

void TImageCanvas::TextRect(const TRect& r, int x, int y, const QString& text) {
  Paint(r, [&](TCanvas& c) { c.TextRect(r, x, y, text); });
}

int TImageCanvas::DrawText(const QString& text, TRect& r, unsigned flags) {
  if (flags & DT_CALCRECT) {
    QImage scratch(1, 1, QImage::Format_RGB32);
    TCanvas c(scratch);
    c.Font = Font;
    return c.DrawText(text, r, flags);
  }
  const TRect bounds =
      (flags & DT_NOCLIP) ? TRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2} : r;
  int height = 0;
  Paint(bounds, [&](TCanvas& c) { height = c.DrawText(text, r, flags); });
  return height;
}

void TImageCanvas::Draw(int x, int y, const TGraphic& graphic) {
  StretchDraw(
      {x, y, Saturated(int64_t(x) + graphic.Width()), Saturated(int64_t(y) + graphic.Height())},
      graphic);
}

void TImageCanvas::StretchDraw(const TRect& r, const TGraphic& graphic) {
  if (graphic.Empty() || r.IsEmpty()) return;
  Paint(r, [&](TCanvas& c) { graphic.Draw(c.Painter(), ToQRect(r)); });
}

void TImageCanvas::Assign(const TPersistent* source) {
  if (auto* canvas = dynamic_cast<const TImageCanvas*>(source)) {
    Font = canvas->Font;
    Brush = canvas->Brush;
    Pen = canvas->Pen;
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace kv
