// A drawing surface without a toolkit for the core's tests: rectangles, lines and pixels land
// in a grid of colours (system colours resolved; the lines and frames by the surface's own
// rules), text is recorded as it is asked for and leaves no pixels, and the clip is kept as the
// real surfaces keep it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DrawSurface.h"
#include "platform/MonospaceFonts.h"
#include "platform/PixelBuffer.h"

namespace kv::editor::test {

class TRasterSurface : public TDrawSurface {
 public:
  // One text output: where, in which style and colour, what.
  struct TTextCall {
    int X = 0;
    int Baseline = 0;
    TColor Color = clNone;
    std::u16string Text;
    TFontStyles Style = 0;
  };

  TRasterSurface(int width, int height, TColor fill = clWhite)
      : width_(width), height_(height), pixels_(std::size_t(width * height), fill) {
    clips_.push_back({{0, 0, width, height}});
  }

  // The colour at (x, y) as drawn (plain 0x00BBGGRR).
  TColor Pixel(int x, int y) const { return pixels_[std::size_t(y * width_ + x)]; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<TTextCall>& Texts() const { return texts_; }
  int ClipDepth() const { return int(clips_.size()) - 1; }

  const TFontSystem& Fonts() const override { return TMonospaceFonts::Instance(); }
  void FillRect(const TRect& r, TColor color) override {
    if (color == clNone) return;
    const TColor rgb = ColorToRGB(color);
    const TRect area = Intersection(r, ClipBounds());
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x)
        if (InClip(x, y)) Set(x, y, rgb);
  }
  void FillRects(std::span<const TRect> rects, TColor color, TPenMode mode) override {
    if (color == clNone) return;
    const TColor rgb = ColorToRGB(color);
    for (const TRect& r : rects) {
      const TRect area = Intersection(r, ClipBounds());
      for (int y = area.Top; y < area.Bottom; ++y)
        for (int x = area.Left; x < area.Right; ++x) {
          if (!InClip(x, y)) continue;
          const TColor under = Pixel(x, y);
          switch (mode) {
            case pmCopy:
              Set(x, y, rgb);
              break;
            case pmNot:
              Set(x, y, ~under & 0xFFFFFF);
              break;
            case pmXor:
              Set(x, y, (under ^ rgb) & 0xFFFFFF);
              break;
            case pmNotXor:
              Set(x, y, ~(under ^ rgb) & 0xFFFFFF);
              break;
          }
        }
    }
  }
  // The editor draws no figures.
  void Ellipse(const TRect&, const TPen&, const TBrush&) override {}
  void RoundRect(const TRect&, int, int, const TPen&, const TBrush&) override {}
  void DrawTextCell(const TSurfaceFont& font, TColor color, TColor, TPoint topLeft,
                    std::u16string_view text, TTextDirection, int) override {
    texts_.push_back({topLeft.X, topLeft.Y + font.Metrics().Ascent, color, std::u16string(text),
                      font.Description().Style});
  }
  // Recorded as a run at the rectangle's top left; measured one cell a character on one line.
  int DrawFormattedText(const TSurfaceFont& font, TColor color, TRect& r, unsigned flags,
                        std::u16string_view text) override {
    const TFontMetrics metrics = font.Metrics();
    if (flags & DT_CALCRECT) {
      r.Right = r.Left + font.TextWidth(text);
      r.Bottom = r.Top + metrics.Height;
    } else {
      texts_.push_back(
          {r.Left, r.Top + metrics.Ascent, color, std::u16string(text), font.Description().Style});
    }
    return metrics.Height;
  }
  void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                 std::span<const TPlacedChar> chars) override {
    for (const TPlacedChar& c : chars)
      texts_.push_back({c.X, baseline, color, {c.Char}, font.Description().Style});
  }
  // Recorded at the place where the shaped text's line starts.
  void DrawShaped(const TShapedText& shaped, TColor color, double tx, double, double,
                  double) override {
    texts_.push_back({int(tx), 0, color, std::u16string(shaped.Text())});
  }
  // Blended by alpha, each pixel of dest taking the nearest one of source.
  void DrawImage(const TRect& dest, const TPixelView& image, const TRect& source) override {
    if (image.Empty() || dest.IsEmpty() || source.IsEmpty()) return;
    for (int dy = dest.Top; dy < dest.Bottom; ++dy)
      for (int dx = dest.Left; dx < dest.Right; ++dx) {
        const int sx = source.Left + (dx - dest.Left) * source.Width() / dest.Width();
        const int sy = source.Top + (dy - dest.Top) * source.Height() / dest.Height();
        if (sx < 0 || sy < 0 || sx >= image.Width || sy >= image.Height) continue;
        if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_ || !InClip(dx, dy)) continue;
        const std::uint8_t* p = image.Bits + image.Stride * std::size_t(sy) + 4 * std::size_t(sx);
        const int alpha = image.Alpha == TPixelView::Opaque ? 255 : p[3];
        if (alpha == 0) continue;
        const TColor under = Pixel(dx, dy);
        const auto mix = [&](int over, int was) {
          if (image.Alpha == TPixelView::Premultiplied) return over + was * (255 - alpha) / 255;
          return (over * alpha + was * (255 - alpha)) / 255;
        };
        Set(dx, dy,
            RGB(mix(p[2], GetRValue(under)), mix(p[1], GetGValue(under)),
                mix(p[0], GetBValue(under))));
      }
  }
  void PushClipRects(std::span<const TRect> rects) override {
    std::vector<TRect> narrowed;
    for (const TRect& a : clips_.back())
      for (const TRect& b : rects)
        if (const TRect both = Intersection(a, b); !both.IsEmpty()) narrowed.push_back(both);
    clips_.push_back(std::move(narrowed));
  }
  void PopClip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }

 private:
  // The clip is the union of its rectangles.
  bool InClip(int x, int y) const {
    for (const TRect& r : clips_.back())
      if (r.Contains(x, y)) return true;
    return false;
  }
  TRect ClipBounds() const {
    TRect bounds;
    for (const TRect& r : clips_.back())
      bounds = bounds.IsEmpty()
                   ? r
                   : Rect(std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
                          std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom));
    return bounds;
  }

  void Set(int x, int y, TColor c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[std::size_t(y * width_ + x)] = c;
  }

  int width_;
  int height_;
  std::vector<TColor> pixels_;
  std::vector<std::vector<TRect>> clips_;  // the whole surface first
  std::vector<TTextCall> texts_;
};

}  // namespace kv::editor::test
