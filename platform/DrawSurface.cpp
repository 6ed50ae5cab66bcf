// The canvas's pixel rules on any drawing surface: lines with their end pixel left out, dash
// patterns, wide pens, rectangles, frames, the focus frame, and images with a transparent
// colour, all built on the surface's fills and image drawing; and the plain shaping of a font
// that has no toolkit behind it.
#include "platform/DrawSurface.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/PixelBuffer.h"

namespace kv {

namespace {

// The cosmetic dash patterns of styled pens, in pixels: on, off, on, off... Empty for a solid
// pen.
std::span<const int> DashPattern(TPenStyle style) {
  static constexpr std::array<int, 2> kDash = {18, 6};
  static constexpr std::array<int, 2> kDot = {3, 3};
  static constexpr std::array<int, 4> kDashDot = {9, 6, 3, 6};
  static constexpr std::array<int, 6> kDashDotDot = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash:
      return kDash;
    case psDot:
      return kDot;
    case psDashDot:
      return kDashDot;
    case psDashDotDot:
      return kDashDotDot;
    default:
      return {};
  }
}

// Whether the pixel at position pos of a line (counted along the whole figure) is on.
bool PatternOn(std::span<const int> pattern, int pos) {
  if (pattern.empty()) return true;
  int period = 0;
  for (int p : pattern) period += p;
  int r = pos % period;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (r < pattern[i]) return i % 2 == 0;
    r -= pattern[i];
  }
  return true;
}

// Fills rectangles that may overlap (the squares of a wide pen). A mode that depends on what is
// there must meet each pixel once, or the overlaps would turn back: those go pixel by pixel.
void FillOnce(TDrawSurface& surface, std::vector<TRect>& rects, TColor color, TPenMode mode) {
  if (rects.empty()) return;
  if (mode != pmCopy && rects.size() > 1) {
    std::vector<TPoint> points;
    for (const TRect& r : rects)
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) points.push_back({x, y});
    std::sort(points.begin(), points.end(),
              [](TPoint a, TPoint b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    rects.clear();
    for (TPoint p : points) rects.push_back(Rect(p.X, p.Y, p.X + 1, p.Y + 1));
  }
  surface.FillRects(rects, color, mode);
}

// One line of a figure in the pen, from (x0, y0) towards (x1, y1) with the end pixel left out.
// patternPos counts the pixels of the figure so far, so that a dash pattern runs on across
// its lines. Lines that set single pixels collect them in `pixels` (the caller's, so that a
// figure reuses one list).
void PlotLine(TDrawSurface& surface, const TPen& pen, int x0, int y0, int x1, int y1,
              int& patternPos, std::vector<TRect>& pixels) {
  const std::span<const int> pattern = DashPattern(pen.Style);
  const int width = std::max(1, pen.Width);
  const int half = (width - 1) / 2;
  if (pattern.empty() && (y0 == y1 || x0 == x1)) {
    // A straight solid line is one band (a line of no length sets nothing).
    TRect band;
    if (y0 == y1 && x0 != x1)
      band = Rect(x0 < x1 ? x0 : x1 + 1, y0 - half, x0 < x1 ? x1 : x0 + 1, y0 - half + width);
    else if (x0 == x1 && y0 != y1)
      band = Rect(x0 - half, y0 < y1 ? y0 : y1 + 1, x0 - half + width, y0 < y1 ? y1 : y0 + 1);
    if (band.IsEmpty()) return;
    if (pen.Mode == pmCopy)
      surface.FillRect(band, pen.Color);
    else
      surface.FillRects(std::span<const TRect>(&band, 1), pen.Color, pen.Mode);
    return;
  }
  // Bresenham, the end pixel left out.
  pixels.clear();
  pixels.reserve(std::size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0))));
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (!(x == x1 && y == y1)) {
    if (PatternOn(pattern, patternPos))
      pixels.push_back(Rect(x - half, y - half, x - half + width, y - half + width));
    ++patternPos;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  FillOnce(surface, pixels, pen.Color, pen.Mode);
}

// Characters one after another at their advances, with nothing joined: what a font without a
// toolkit behind it can say of a stretch. Its ink is the box of its advances.
class TPlainShapedText : public TShapedText {
 public:
  TPlainShapedText(const TSurfaceFont& font, std::u16string_view text, TTextDirection direction)
      : text_(text), metrics_(font.Metrics()) {
    const bool rtl = direction == TTextDirection::RightToLeft;
    places_.resize(text.size() + 1, 0);
    double width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) width += font.Advance(text[i]);
    double x = rtl ? width : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      places_[i] = x;
      x += rtl ? -font.Advance(text[i]) : font.Advance(text[i]);
    }
    places_[text.size()] = x;
    width_ = width;
  }
  std::u16string_view Text() const override { return text_; }
  TRectF Ink() const override { return {0, 0, width_, double(metrics_.Height)}; }
  double Baseline() const override { return metrics_.Ascent; }
  double CursorX(int position) const override {
    return places_[std::size_t(std::clamp(position, 0, int(text_.size())))];
  }

 private:
  std::u16string text_;
  TFontMetrics metrics_;
  std::vector<double> places_;
  double width_ = 0;
};

}  // namespace

std::unique_ptr<TShapedText> TSurfaceFont::Shape(std::u16string_view text,
                                                 TTextDirection direction) const {
  return std::make_unique<TPlainShapedText>(*this, text, direction);
}

TPixelView TPixelView::Of(const TPixelBuffer& pixels) {
  TPixelView view;
  if (pixels.Empty()) return view;
  switch (pixels.PixelFormat()) {
    case pf32bit:
      view.Alpha = Straight;
      break;
    case pfDevice:
    case pfCustom:
      view.Alpha = Opaque;
      break;
    default:
      return view;
  }
  view.Bits = pixels.Bits();
  view.Width = pixels.Width();
  view.Height = pixels.Height();
  view.Stride = pixels.ScanLineSize();
  return view;
}

void TDrawSurface::FrameRect(const TRect& r, TColor color) {
  if (r.IsEmpty() || color == clNone) return;
  FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1), color);
  FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), color);
  FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom), color);
  FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom), color);
}

void TDrawSurface::Line(TPoint from, TPoint to, TColor color) {
  const TPoint points[2] = {from, to};
  TPen pen;
  pen.Color = color;
  Polyline(points, pen);
}

void TDrawSurface::Polyline(std::span<const TPoint> points, const TPen& pen) {
  if (points.size() < 2 || !pen.Visible()) return;
  int pos = 0;
  std::vector<TRect> pixels;
  for (std::size_t i = 1; i < points.size(); ++i)
    PlotLine(*this, pen, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y, pos, pixels);
}

void TDrawSurface::Rectangle(TRect r, const TPen& pen, const TBrush& brush) {
  if (r.Right < r.Left) std::swap(r.Left, r.Right);
  if (r.Bottom < r.Top) std::swap(r.Top, r.Bottom);
  if (!pen.Visible()) {
    if (brush.Visible()) FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1), brush.Color);
    return;
  }
  const int w = std::max(1, pen.Width);
  if (w > 1 && pen.Style != psInsideFrame) {
    // A wide pen straddles the edge, centred on the figure.
    const int grow = (w - 1) / 2;
    r = Rect(r.Left - grow, r.Top - grow, r.Right + w - 1 - grow, r.Bottom + w - 1 - grow);
  }
  if (brush.Visible())
    FillRect(Rect(r.Left + w, r.Top + w, r.Right - w, r.Bottom - w), brush.Color);
  if (w == 1) {
    int pos = 0;
    std::vector<TRect> pixels;
    PlotLine(*this, pen, r.Left, r.Top, r.Right - 1, r.Top, pos, pixels);
    PlotLine(*this, pen, r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, pos, pixels);
    PlotLine(*this, pen, r.Right - 1, r.Bottom - 1, r.Left, r.Bottom - 1, pos, pixels);
    PlotLine(*this, pen, r.Left, r.Bottom - 1, r.Left, r.Top, pos, pixels);
    return;
  }
  // The four bands of a wide outline, solid.
  std::vector<TRect> bands = {
      Rect(r.Left, r.Top, r.Right, r.Top + w), Rect(r.Left, r.Bottom - w, r.Right, r.Bottom),
      Rect(r.Left, r.Top, r.Left + w, r.Bottom), Rect(r.Right - w, r.Top, r.Right, r.Bottom)};
  std::erase_if(bands, [](const TRect& band) { return band.IsEmpty(); });
  FillOnce(*this, bands, pen.Color, pen.Mode);
}

void TDrawSurface::FocusRect(const TRect& r) {
  if (r.IsEmpty()) return;
  std::vector<TRect> pixels;
  auto add = [&](int x, int y) {
    if (((x + y) & 1) == 0) pixels.push_back(Rect(x, y, x + 1, y + 1));
  };
  for (int x = r.Left; x < r.Right; ++x) {
    add(x, r.Top);
    if (r.Bottom - 1 != r.Top) add(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    add(r.Left, y);
    if (r.Right - 1 != r.Left) add(r.Right - 1, y);
  }
  if (!pixels.empty()) FillRects(pixels, clWhite, pmXor);
}

void TDrawSurface::DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                            std::u16string_view text) {
  DrawTextCell(font, color, clNone, {x, baseline - font.Metrics().Ascent}, text,
               TTextDirection::LeftToRight, 0);
}

void TDrawSurface::DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source) {
  const TRect part = Intersection(source, {0, 0, image.Width(), image.Height()});
  const TPixelView view = TPixelView::Of(image);
  if (view.Empty() || part.IsEmpty()) return;
  const int left = x + part.Left - source.Left, top = y + part.Top - source.Top;
  DrawImage(Rect(left, top, left + part.Width(), top + part.Height()), view, part);
}

void TDrawSurface::DrawTransparent(TPoint topLeft, const TPixelView& image, const TRect& source,
                                   TColor transparent) {
  const TRect part = Intersection(source, {0, 0, image.Width, image.Height});
  if (image.Empty() || part.IsEmpty()) return;
  // The part copied with straight alpha, the transparent colour cleared to nothing.
  const TColor key = ColorToRGB(transparent);
  const std::uint32_t keyWord = std::uint32_t(GetRValue(key)) << 16 |
                                std::uint32_t(GetGValue(key)) << 8 | std::uint32_t(GetBValue(key));
  TPixelBuffer keyed(part.Width(), part.Height(), pf32bit);
  for (int y = 0; y < part.Height(); ++y) {
    const std::uint8_t* from =
        image.Bits + image.Stride * std::size_t(part.Top + y) + 4 * part.Left;
    std::uint8_t* to = keyed.ScanLine(y);
    for (int x = 0; x < part.Width(); ++x) {
      const std::uint8_t* p = from + 4 * x;
      const std::uint8_t alpha = image.Alpha == TPixelView::Opaque ? 0xFF : p[3];
      const std::uint32_t colour = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      std::uint8_t* q = to + 4 * x;
      if (colour == keyWord) {
        q[0] = q[1] = q[2] = q[3] = 0;
      } else {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = alpha;
      }
    }
  }
  DrawImage(Rect(topLeft.X, topLeft.Y, topLeft.X + part.Width(), topLeft.Y + part.Height()),
            TPixelView::Of(keyed), Rect(0, 0, part.Width(), part.Height()));
}

}  // namespace kv
