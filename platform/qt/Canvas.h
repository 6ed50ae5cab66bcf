// A GDI-style canvas: pen, brush, font and pen position kept between calls, as the drawing code
// written for the system's canvas expects them, over a drawing surface (platform/DrawSurface.h)
// that paints through a QPainter. Every pixel rule is the surface's; the canvas only carries
// the state and names it in each call.
//
// The rules, as the surface keeps them (all coordinates are integer pixels, no antialiasing of
// shapes):
// - FillRect, Rectangle, Ellipse, RoundRect, FrameRect exclude the right and bottom edge: a
//   rectangle (L, T, R, B) covers the pixels L..R-1 and T..B-1.
// - LineTo draws from PenPos to the point, including the first pixel and excluding the last,
//   and moves PenPos there; styled pens (dash, dot...) use GDI's cosmetic dash patterns.
// - Rectangle outlines in the pen and fills the inside with the brush unless the brush is clear;
//   with a clear pen the filled area is one pixel narrower and lower, as on GDI.
// - TextOut places the top-left of the text cell at (X, Y); with a brush that is not clear the
//   cell is filled with the brush colour first. Text takes Font.Color.
// Text is given as QString: convert the system's cp1256 strings with kv::ToQString first.
// A canvas is used on the UI thread (or on a thread that owns its image) and is not shared.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>
#include <memory>
#include <span>

#include "platform/Colors.h"
#include "platform/DrawSurface.h"
#include "platform/Font.h"
#include "platform/Geometry.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/QtDrawSurface.h"

namespace kv {

class TCanvas {
 public:
  // Draws through an active painter owned by the caller (a widget's paint event, say). The
  // painter's state is saved here and restored when the canvas goes away.
  explicit TCanvas(QPainter& painter);
  // Opens its own painter on the image; Pixel() then reads the image back.
  explicit TCanvas(QImage& image);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;
  TPoint PenPos;
  // Base direction of TextOut/TextRect/ExtTextOut/DrawText text (GDI's right-to-left reading
  // flag).
  bool RightToLeftReading = false;

  // The surface the canvas draws on (for a clip held by scope, say), and its painter.
  TDrawSurface& Surface() { return surface_; }
  QPainter& Painter() { return surface_.Painter(); }

  // Lines and shapes, GDI's pixel rules (see the top of this file).
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  void Polyline(std::span<const TPoint> points);  // first to last, each end point excluded
  void FillRect(const TRect& r);                  // brush only
  void FrameRect(const TRect& r);                 // one-pixel frame in the brush colour
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void RoundRect(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight);
  // The dotted focus frame, drawn by inverting pixels (drawing it twice removes it).
  void DrawFocusRect(const TRect& r);

  // Text in Font. TextOut moves PenPos.X to the end of the text.
  void TextOut(int x, int y, const QString& text);
  // TextOut clipped to r, with r filled by the brush first unless the brush is clear.
  void TextRect(const TRect& r, int x, int y, const QString& text);
  int TextWidth(const QString& text);
  int TextHeight(const QString& text);
  QSize TextExtent(const QString& text);
  // Formatted text in r (DT_ flags, platform/DrawSurface.h). With DT_CALCRECT nothing is drawn
  // and r.Right and r.Bottom are set to the measured extent. The background is never filled.
  // Returns the text height.
  int DrawText(const QString& text, TRect& r, unsigned flags);
  // Text whose characters start at the given advances (dx[i] pixels from character i to i+1;
  // null for the font's own advances). ETO_OPAQUE fills *rect with the brush colour first,
  // ETO_CLIPPED clips to *rect. Runs that need joining (Arabic) are drawn as one shaped run
  // spread over their cells.
  void ExtTextOut(int x, int y, unsigned options, const TRect* rect, const QString& text,
                  const int* dx);
  // Metrics of Font as the text routines use it.
  QFontMetrics FontMetrics();

  // Images. The transparent draw leaves the destination where the image has that colour.
  void Draw(int x, int y, const QImage& image);
  void Draw(int x, int y, const QImage& image, TColor transparentColor);
  void StretchDraw(const TRect& dest, const QImage& image);
  void CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect);

  // Pixels. Reading works on image-backed canvases (either constructor over a QImage
  // device); elsewhere it answers clNone.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  // Clipping, in canvas coordinates, within the clip the painter had when the canvas was made.
  // SetClip* replaces the canvas's clip; ClearClip removes it.
  void SetClipRect(const TRect& r);
  void SetClipRegion(const QRegion& region);
  void ClearClip();

 private:
  // Font as the surface's font (made again only when the description changes; its colour and
  // orientation are not part of it).
  const TSurfaceFont& SurfaceFont();
  TTextDirection Direction() const {
    return RightToLeftReading ? TTextDirection::RightToLeft : TTextDirection::LeftToRight;
  }

  TQtDrawSurface surface_;
  bool clipped_ = false;  // a clip of SetClip* is pushed on the surface
  std::unique_ptr<TSurfaceFont> font_;
};

}  // namespace kv
