// The canvas's state named in each call to its drawing surface.
#include "platform/qt/Canvas.h"

#include <string_view>
#include <vector>

namespace kv {

namespace {

// Gives a view over the QString's own UTF-16 buffer without copying it, so the view is valid only
// while that string lives unchanged; each caller uses it within the same statement or call.
std::u16string_view Utf16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// Covers the Unicode Arabic, Arabic Supplement and Arabic Presentation Forms A and B blocks, plus
// the zero-width non-joiner and joiner, so that ExtTextOut keeps such characters together as one
// shaped run.
bool NeedsJoining(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
         (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF) || u == 0x200C || u == 0x200D;
}

}  // namespace

TCanvas::TCanvas(QPainter& painter) : surface_(painter) {}

TCanvas::TCanvas(QImage& image) : surface_(image) {}

TCanvas::~TCanvas() = default;

// The cached font is reused while name, height, style and charset match Font. Colour and
// orientation are passed to each draw call instead, so changing Font.Color does not make a new
// font.
const TSurfaceFont& TCanvas::SurfaceFont() {
  if (font_) {
    const TFont& made = font_->Description();
    if (made.Name == Font.Name && made.Height == Font.Height && made.Style == Font.Style &&
        made.Charset == Font.Charset)
      return *font_;
  }
  // Colour and orientation are fixed in the key so the made font's description never depends on
  // them.
  TFont key = Font;
  key.Color = clBlack;
  key.Orientation = 0;
  font_ = surface_.Fonts().MakeFont(key);
  return *font_;
}

QFontMetrics TCanvas::FontMetrics() { return QFontMetrics(QtFontOf(SurfaceFont())); }

// Draws a two-point polyline from PenPos. The end pixel is excluded, so a following LineTo starts
// exactly where this one stopped without drawing that pixel twice.
void TCanvas::LineTo(int x, int y) {
  const TPoint points[2] = {PenPos, {x, y}};
  surface_.Polyline(points, Pen);
  PenPos = {x, y};
}

void TCanvas::Polyline(std::span<const TPoint> points) { surface_.Polyline(points, Pen); }

// A clear brush fills nothing here. FrameRect, by contrast, always uses the brush colour.
void TCanvas::FillRect(const TRect& r) {
  if (Brush.Visible()) surface_.FillRect(r, Brush.Color);
}

void TCanvas::FrameRect(const TRect& r) { surface_.FrameRect(r, Brush.Color); }

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  surface_.Rectangle(Rect(left, top, right, bottom), Pen, Brush);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  surface_.Ellipse(Rect(left, top, right, bottom), Pen, Brush);
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth,
                        int cornerHeight) {
  surface_.RoundRect(Rect(left, top, right, bottom), cornerWidth, cornerHeight, Pen, Brush);
}

void TCanvas::DrawFocusRect(const TRect& r) { surface_.FocusRect(r); }

// Only TextOut passes Font.Orientation. PenPos.X advances by the unrotated text width and Y stays
// as it was: at x = 10 with a 42-pixel text, PenPos becomes (52, old Y).
void TCanvas::TextOut(int x, int y, const QString& text) {
  const TSurfaceFont& font = SurfaceFont();
  surface_.DrawTextCell(font, Font.Color, Brush.Visible() ? Brush.Color : clNone, {x, y},
                        Utf16(text), Direction(), Font.Orientation);
  PenPos = {x + font.TextWidth(Utf16(text)), PenPos.Y};
}

// The clip scope ends with the function, so both the fill and the text are clipped to r. The text
// gets no background of its own because r is already filled.
void TCanvas::TextRect(const TRect& r, int x, int y, const QString& text) {
  TClipScope clip(surface_, r);
  FillRect(r);
  surface_.DrawTextCell(SurfaceFont(), Font.Color, clNone, {x, y}, Utf16(text), Direction(), 0);
}

int TCanvas::TextWidth(const QString& text) { return SurfaceFont().TextWidth(Utf16(text)); }

int TCanvas::TextHeight(const QString&) { return SurfaceFont().Metrics().Height; }

QSize TCanvas::TextExtent(const QString& text) { return {TextWidth(text), TextHeight(text)}; }

// The canvas's reading direction is added to the caller's flags; it is never removed.
int TCanvas::DrawText(const QString& text, TRect& r, unsigned flags) {
  if (RightToLeftReading) flags |= DT_RTLREADING;
  return surface_.DrawFormattedText(SurfaceFont(), Font.Color, r, flags, Utf16(text));
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, const QString& text,
                         const int* dx) {
  if (rect && (options & ETO_OPAQUE)) surface_.FillRect(*rect, Brush.Color);
  if (rect && (options & ETO_CLIPPED)) surface_.PushClip(*rect);
  const TSurfaceFont& font = SurfaceFont();
  if (!dx) {
    surface_.DrawTextCell(font, Font.Color, clNone, {x, y}, Utf16(text), Direction(), 0);
  } else {
    // dx is read once per UTF-16 unit, so it needs text.size() entries. A run is one unit, a
    // surrogate pair, or a stretch of joining characters. For three Arabic letters with dx 8, 8
    // and 8, span is 24; if the shaped width is 20, the run starts at pos + 2.
    int pos = x;
    qsizetype i = 0;
    while (i < text.size()) {
      qsizetype j = i + 1;
      if (NeedsJoining(text[i])) {
        while (j < text.size() && NeedsJoining(text[j])) ++j;
      } else if (text[i].isHighSurrogate() && j < text.size()) {
        ++j;
      }
      int span = 0;
      for (qsizetype k = i; k < j; ++k) span += dx[k];
      const std::u16string_view run = Utf16(text).substr(std::size_t(i), std::size_t(j - i));
      // A joined run keeps its shape; it is centred over the cells it owns.
      const int left =
          j - i > 1 && NeedsJoining(text[i]) ? pos + (span - font.TextWidth(run)) / 2 : pos;
      surface_.DrawTextCell(font, Font.Color, clNone, {left, y}, run, Direction(), 0);
      pos += span;
      i = j;
    }
  }
  if (rect && (options & ETO_CLIPPED)) surface_.PopClip();
}

void TCanvas::Draw(int x, int y, const QImage& image) {
  const QImage drawable = DrawableImage(image);
  const TPixelView view = PixelViewOf(drawable);
  surface_.DrawImage(Rect(x, y, x + view.Width, y + view.Height), view,
                     Rect(0, 0, view.Width, view.Height));
}

// Format_RGB32 is used as it is; every other format is converted to ARGB32.
void TCanvas::Draw(int x, int y, const QImage& image, TColor transparentColor) {
  // The colour is compared with the pixels' own, their alpha undone.
  const QImage straight =
      image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  const TPixelView view = PixelViewOf(straight);
  surface_.DrawTransparent({x, y}, view, Rect(0, 0, view.Width, view.Height), transparentColor);
}

void TCanvas::StretchDraw(const TRect& dest, const QImage& image) {
  const QImage drawable = DrawableImage(image);
  const TPixelView view = PixelViewOf(drawable);
  surface_.DrawImage(dest, view, Rect(0, 0, view.Width, view.Height));
}

// sourceRect is in the source image's pixels and is scaled to fill dest.
void TCanvas::CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect) {
  const QImage drawable = DrawableImage(source);
  surface_.DrawImage(dest, PixelViewOf(drawable), sourceRect);
}

// Works only when the painter paints on a QImage. The point is mapped through the painter's
// transform, so a translated painter reads the pixel it would draw; a point outside the image
// answers clNone.
TColor TCanvas::Pixel(int x, int y) const {
  QPainter& painter = surface_.Painter();
  QPaintDevice* dev = painter.device();
  if (!dev || dev->devType() != QInternal::Image) return clNone;
  const auto* image = static_cast<const QImage*>(dev);
  const QPoint p = painter.deviceTransform().map(QPoint(x, y));
  if (!image->valid(p)) return clNone;
  return FromQColor(image->pixelColor(p));
}

// Under the exclusive right and bottom edges, the rectangle (x, y, x+1, y+1) covers exactly one
// pixel.
void TCanvas::SetPixel(int x, int y, TColor color) {
  surface_.FillRect(Rect(x, y, x + 1, y + 1), color);
}

// Clearing first keeps at most one canvas clip on the surface's stack, so the new clip replaces
// the previous one rather than intersecting with it.
void TCanvas::SetClipRect(const TRect& r) {
  ClearClip();
  surface_.PushClip(r);
  clipped_ = true;
}

void TCanvas::SetClipRegion(const QRegion& region) {
  ClearClip();
  std::vector<TRect> rects;
  for (const QRect& r : region) rects.push_back(FromQRect(r));
  surface_.PushClipRects(rects);
  clipped_ = true;
}

// The flag ensures that only the canvas's own push is popped, never a clip the painter had before.
void TCanvas::ClearClip() {
  if (!clipped_) return;
  surface_.PopClip();
  clipped_ = false;
}

}  // namespace kv
