// The plain drawing surface and fonts (platform/DrawSurface.h) over Qt: fonts are QFonts made
// from descriptions by the font map, shaped stretches are QTextLayouts, and the surface draws
// through a QPainter with the canvas's pixel rules (no antialiasing of shapes, antialiased
// text; rectangles and lines leave out their far edge).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DrawSurface.h"

namespace kv {

// A QFont made for a description, with its metrics measured once.
class TQtFont : public TSurfaceFont {
 public:
  explicit TQtFont(const TFont& description);
  const QFont& Font() const { return font_; }
  TFontMetrics Metrics() const override { return metrics_; }
  int Advance(char16_t c) const override;
  int TextWidth(std::u16string_view text) const override;
  bool FixedPitch() const override;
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

  QPainter& Painter() { return *painter_; }

  const TFontSystem& Fonts() const override { return TQtFontSystem::Instance(); }
  void FillRect(const TRect& r, TColor color) override;
  void FrameRect(const TRect& r, TColor color) override;
  void Line(TPoint from, TPoint to, TColor color) override;
  void DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                std::u16string_view text) override;
  void DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                 std::span<const TPlacedChar> chars) override;
  std::unique_ptr<TShapedText> ShapeText(const TSurfaceFont& font, std::u16string_view text,
                                         TTextDirection direction) override;
  void DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty, double sx,
                  double sy) override;
  void DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source) override;
  void PushClip(const TRect& r) override;
  void PopClip() override;

 private:
  void Init();

  std::unique_ptr<QPainter> ownPainter_;
  QPainter* painter_ = nullptr;
  int clipDepth_ = 0;  // PushClip calls not yet popped
  // DrawChars' working lists, kept between calls.
  std::vector<QChar> glyphChars_;
  QList<quint32> glyphIndexes_;
  QList<QPointF> glyphPositions_;
};

}  // namespace kv
