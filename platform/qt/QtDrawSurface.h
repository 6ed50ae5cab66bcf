// The plain drawing surface and fonts (platform/DrawSurface.h) over Qt: fonts are QFonts made
// from descriptions by the font map, shaped stretches are QTextLayouts, formatted text is laid
// out by Qt, and the surface draws through a QPainter (no antialiasing of shapes, antialiased
// text). The canvas's pixel rules come from the plain surface, built on this one's fills.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DrawSurface.h"

namespace kv {

// The conversions of a rectangle to and from Qt's (which counts width and height).
inline QRect ToQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}
inline TRect FromQRect(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// A view of an image's pixels, without a copy, for the three 32-bit formats a surface draws
// as they are (Format_RGB32 opaque, Format_ARGB32 straight, Format_ARGB32_Premultiplied); an
// empty view for a null image or any other format. The image must outlive the view's use.
TPixelView PixelViewOf(const QImage& image);
// An image in one of those formats: the image itself when it is one, else a copy converted to
// Format_ARGB32_Premultiplied (with an alpha channel) or Format_RGB32 (without).
QImage DrawableImage(const QImage& image);

// A QFont made for a description, with its metrics measured once.
class TQtFont : public TSurfaceFont {
 public:
  explicit TQtFont(const TFont& description);
  const QFont& Font() const { return font_; }
  const QFontMetrics& QtMetrics() const { return qtMetrics_; }
  TFontMetrics Metrics() const override { return metrics_; }
  int Advance(char16_t c) const override;
  int TextWidth(std::u16string_view text) const override;
  bool FixedPitch() const override;
  // Shaped by QTextLayout: joined letters, marks and ligatures, with fallback faces.
  std::unique_ptr<TShapedText> Shape(std::u16string_view text,
                                     TTextDirection direction) const override;
  // The font's own glyphs (made on first use), for drawing characters without laying them out.
  const QRawFont& RawFont() const;

 private:
  QFont font_;
  QFontMetrics qtMetrics_;
  TFontMetrics metrics_;
  // Asked of the font database only when wanted (it costs a font match).
  mutable std::optional<bool> fixedPitch_;
  mutable std::optional<QRawFont> raw_;
};

// Qt's fonts; needs a QGuiApplication. Its fonts may outlive it.
class TQtFontSystem : public TFontSystem {
 public:
  std::unique_ptr<TSurfaceFont> MakeFont(const TFont& description) const override;
  // The one shared instance (it holds no state).
  static const TQtFontSystem& Instance();
};

// The QFont that draws a surface font: its own for Qt's fonts, else one made from its
// description.
QFont QtFontOf(const TSurfaceFont& font);

// Draws through a QPainter: one the caller owns and keeps active while the surface lives (a
// widget's paint event, say), whose state the surface saves and gives back when it goes; or
// its own, open on an image.
class TQtDrawSurface : public TDrawSurface {
 public:
  explicit TQtDrawSurface(QPainter& painter);
  explicit TQtDrawSurface(QImage& image);
  ~TQtDrawSurface() override;
  TQtDrawSurface(const TQtDrawSurface&) = delete;
  TQtDrawSurface& operator=(const TQtDrawSurface&) = delete;

  // The painter drawn through (the surface only holds it, so a const surface gives it too).
  QPainter& Painter() const { return *painter_; }

  const TFontSystem& Fonts() const override { return TQtFontSystem::Instance(); }
  void FillRect(const TRect& r, TColor color) override;
  void FillRects(std::span<const TRect> rects, TColor color, TPenMode mode) override;
  void Ellipse(const TRect& r, const TPen& pen, const TBrush& brush) override;
  void RoundRect(const TRect& r, int cornerWidth, int cornerHeight, const TPen& pen,
                 const TBrush& brush) override;
  void DrawTextCell(const TSurfaceFont& font, TColor color, TColor background, TPoint topLeft,
                    std::u16string_view text, TTextDirection direction, int angle) override;
  int DrawFormattedText(const TSurfaceFont& font, TColor color, TRect& r, unsigned flags,
                        std::u16string_view text) override;
  void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                 std::span<const TPlacedChar> chars) override;
  void DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty, double sx,
                  double sy) override;
  void DrawImage(const TRect& dest, const TPixelView& image, const TRect& source) override;
  void PushClipRects(std::span<const TRect> rects) override;
  void PopClip() override;

 private:
  void Init();
  // The painter's figure pen and brush: a one-pixel cosmetic pen, a solid brush (or none).
  void SetFigurePenAndBrush(const TPen& pen, const TBrush& brush);

  std::unique_ptr<QPainter> ownPainter_;
  QPainter* painter_ = nullptr;
  int clipDepth_ = 0;  // PushClipRects calls not yet popped
  // Working lists, kept between calls: FillRects' single pixels, DrawChars' glyphs.
  std::vector<QPoint> points_;
  std::vector<QChar> glyphChars_;
  QList<quint32> glyphIndexes_;
  QList<QPointF> glyphPositions_;
};

}  // namespace kv
