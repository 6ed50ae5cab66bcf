// A drawing surface without a toolkit for the core's tests: rectangles, lines and pixels land
// in a grid of colours (system colours resolved), text is recorded as it is asked for and leaves
// no pixels, and the clip is kept as the real surfaces keep it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DrawSurface.h"
#include "platform/MonospaceFonts.h"
#include "platform/PixelBuffer.h"

namespace kv::test {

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
    clips_.push_back({0, 0, width, height});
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
    const TRect area = Intersection(r, clips_.back());
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x) Set(x, y, ColorToRGB(color));
  }
  void FrameRect(const TRect& r, TColor color) override {
    if (r.IsEmpty()) return;
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
  }
  void Line(TPoint from, TPoint to, TColor color) override {
    // Straight lines only: the editor draws no others.
    if (from.Y == to.Y && from.X != to.X)
      FillRect({std::min(from.X, to.X + 1), from.Y, std::max(from.X + 1, to.X), from.Y + 1}, color);
    else if (from.X == to.X && from.Y != to.Y)
      FillRect({from.X, std::min(from.Y, to.Y + 1), from.X + 1, std::max(from.Y + 1, to.Y)}, color);
  }
  void DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                std::u16string_view text) override {
    texts_.push_back({x, baseline, color, std::u16string(text), font.Description().Style});
  }
  void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                 std::span<const TPlacedChar> chars) override {
    for (const TPlacedChar& c : chars)
      texts_.push_back({c.X, baseline, color, {c.Char}, font.Description().Style});
  }
  std::unique_ptr<TShapedText> ShapeText(const TSurfaceFont& font, std::u16string_view text,
                                         TTextDirection) override {
    return std::make_unique<TShaped>(font, text);
  }
  void DrawShaped(const TShapedText& shaped, TColor color, double tx, double, double,
                  double) override {
    const auto& s = static_cast<const TShaped&>(shaped);
    texts_.push_back({int(tx), 0, color, s.Text});
  }
  void DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source) override {
    if (image.PixelFormat() != pf32bit) return;
    const TRect part = Intersection(source, {0, 0, image.Width(), image.Height()});
    for (int sy = part.Top; sy < part.Bottom; ++sy) {
      const std::uint8_t* row = image.ScanLine(sy);
      for (int sx = part.Left; sx < part.Right; ++sx) {
        const std::uint8_t* p = row + 4 * sx;
        const int dx = x + sx - source.Left, dy = y + sy - source.Top;
        if (p[3] == 0 || !clips_.back().Contains(dx, dy)) continue;
        const TColor under = Pixel(dx, dy);
        const auto mix = [&](int over, int was) {
          return (over * p[3] + was * (255 - p[3])) / 255;
        };
        Set(dx, dy,
            RGB(mix(p[2], GetRValue(under)), mix(p[1], GetGValue(under)),
                mix(p[0], GetBValue(under))));
      }
    }
  }
  void PushClip(const TRect& r) override { clips_.push_back(Intersection(r, clips_.back())); }
  void PopClip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }

 private:
  // Text "shaped" one cell a character.
  struct TShaped : TShapedText {
    TShaped(const TSurfaceFont& font, std::u16string_view text)
        : Text(text), Advance(font.Advance(u'M')), Metrics(font.Metrics()) {}
    TRectF Ink() const override {
      return {0, 0, double(Advance) * double(Text.size()), double(Metrics.Height)};
    }
    double NaturalWidth() const override { return double(Advance) * double(Text.size()); }
    double LineLeft() const override { return 0; }
    double Baseline() const override { return Metrics.Ascent; }
    std::u16string Text;
    int Advance;
    TFontMetrics Metrics;
  };

  void Set(int x, int y, TColor c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[std::size_t(y * width_ + x)] = c;
  }

  int width_;
  int height_;
  std::vector<TColor> pixels_;
  std::vector<TRect> clips_;  // the whole surface first
  std::vector<TTextCall> texts_;
};

}  // namespace kv::test
