// GDI pixel rules on top of QPainter. Lines and rectangle edges are set pixel by pixel (or as
// one-pixel-wide fills) so that the end-point and edge rules hold exactly, whatever Qt's own
// rasteriser would choose.
#include "platform/qt/Canvas.h"

#include <QFontMetrics>
#include <QPolygon>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace kv {

namespace {

// Cosmetic dash patterns of GDI's styled pens, in pixels: on, off, on, off...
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

Qt::BrushStyle QtBrushStyle(TBrushStyle s) {
  switch (s) {
    case bsSolid:
      return Qt::SolidPattern;
    case bsClear:
      return Qt::NoBrush;
    case bsHorizontal:
      return Qt::HorPattern;
    case bsVertical:
      return Qt::VerPattern;
    case bsFDiagonal:
      return Qt::BDiagPattern;
    case bsBDiagonal:
      return Qt::FDiagPattern;
    case bsCross:
      return Qt::CrossPattern;
    case bsDiagCross:
      return Qt::DiagCrossPattern;
  }
  return Qt::SolidPattern;
}

bool NeedsJoining(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
         (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF) || u == 0x200C || u == 0x200D;
}

// The text shown for a prefixed text: '&' makes the next character the accelerator and "&&"
// shows one ampersand.
QString StripPrefixes(const QString& text, int* accel = nullptr) {
  QString out;
  out.reserve(text.size());
  if (accel) *accel = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      ++i;
      if (i >= text.size()) break;
      if (text[i] != u'&' && accel && *accel < 0) *accel = int(out.size());
    }
    out += text[i];
  }
  return out;
}

}  // namespace

TCanvas::TCanvas(QPainter& painter) : painter_(&painter) {
  painter_->save();
  Init();
}

TCanvas::TCanvas(QImage& image)
    : ownPainter_(std::make_unique<QPainter>(&image)), painter_(ownPainter_.get()) {
  painter_->save();
  Init();
}

TCanvas::~TCanvas() {
  painter_->restore();
  if (ownPainter_) ownPainter_->end();
}

void TCanvas::Init() {
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

const QFont& TCanvas::CurrentQFont() {
  if (!cachedQFont_ || !(cachedFont_ == Font)) {
    cachedFont_ = Font;
    cachedQFont_ = ToQFont(Font);
  }
  return *cachedQFont_;
}

void TCanvas::ApplyTextFont() {
  painter_->setFont(CurrentQFont());
  painter_->setPen(QPen(ToQColor(Font.Color)));
  painter_->setBrush(Qt::NoBrush);
  painter_->setLayoutDirection(RightToLeftReading ? Qt::RightToLeft : Qt::LeftToRight);
}

QFontMetrics TCanvas::FontMetrics() { return QFontMetrics(CurrentQFont()); }

QBrush TCanvas::QtBrush() const {
  if (!BrushVisible()) return Qt::NoBrush;
  return QBrush(ToQColor(Brush.Color), QtBrushStyle(Brush.Style));
}

void TCanvas::FillPixels(int x, int y, int w, int h, TColor color) {
  if (w <= 0 || h <= 0) return;
  painter_->fillRect(QRect(x, y, w, h), ToQColor(color));
}

// Bresenham from (x0, y0) towards (x1, y1), the end pixel excluded. patternPos carries the
// dash pattern across connected segments.
void TCanvas::PlotLine(int x0, int y0, int x1, int y1, int& patternPos) {
  if (!PenVisible()) return;
  if (Pen.Mode != pmCopy) {
    // Raster operations act on the pixels the copy mode would set.
    painter_->save();
    switch (Pen.Mode) {
      case pmNot:
        painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
      case pmXor:
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
      case pmNotXor:
        painter_->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
      case pmCopy:
        break;
    }
    const TPenMode mode = Pen.Mode;
    Pen.Mode = pmCopy;
    PlotLine(x0, y0, x1, y1, patternPos);
    Pen.Mode = mode;
    painter_->restore();
    return;
  }
  const std::span<const int> pattern = DashPattern(Pen.Style);
  const int width = std::max(1, Pen.Width);
  const int half = (width - 1) / 2;
  if (pattern.empty() && (y0 == y1 || x0 == x1)) {
    // Straight solid lines are one fill.
    if (y0 == y1 && x0 != x1) {
      FillPixels(x0 < x1 ? x0 : x1 + 1, y0 - half, x0 < x1 ? x1 - x0 : x0 - x1, width, Pen.Color);
    } else if (x0 == x1 && y0 != y1) {
      FillPixels(x0 - half, y0 < y1 ? y0 : y1 + 1, width, y0 < y1 ? y1 - y0 : y0 - y1, Pen.Color);
    }
    return;
  }
  std::vector<QPoint> points;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  while (!(x == x1 && y == y1)) {
    if (PatternOn(pattern, patternPos)) points.emplace_back(x, y);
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
  if (points.empty()) return;
  const QColor c = ToQColor(Pen.Color);
  if (width == 1) {
    painter_->setPen(QPen(c, 0));
    painter_->drawPoints(points.data(), int(points.size()));
  } else {
    for (const QPoint& p : points)
      painter_->fillRect(QRect(p.x() - half, p.y() - half, width, width), c);
  }
}

void TCanvas::LineTo(int x, int y) {
  int pos = 0;
  PlotLine(PenPos.X, PenPos.Y, x, y, pos);
  PenPos = {x, y};
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  if (points.empty()) return;
  int pos = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    PlotLine(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y, pos);
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  QPolygon poly;
  for (const TPoint& p : points) poly << QPoint(p.X, p.Y);
  if (BrushVisible()) {
    painter_->setPen(Qt::NoPen);
    painter_->setBrush(QtBrush());
    painter_->drawPolygon(poly, Qt::OddEvenFill);
  }
  int pos = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TPoint& a = points[i];
    const TPoint& b = points[(i + 1) % points.size()];
    PlotLine(a.X, a.Y, b.X, b.Y, pos);
  }
}

void TCanvas::FillRect(const TRect& r) {
  if (r.IsEmpty() || !BrushVisible()) return;
  painter_->fillRect(ToQRect(r), QtBrush());
}

void TCanvas::FrameRect(const TRect& r) {
  if (r.IsEmpty() || Brush.Color == clNone) return;
  const QColor c = ToQColor(Brush.Color);
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (!PenVisible()) {
    FillRect(Rect(left, top, right - 1, bottom - 1));
    return;
  }
  const int w = std::max(1, Pen.Width);
  if (w > 1 && Pen.Style != psInsideFrame) {
    // A wide pen straddles the edge, as GDI centres geometric pens on the figure.
    const int grow = (w - 1) / 2;
    left -= grow;
    top -= grow;
    right += w - 1 - grow;
    bottom += w - 1 - grow;
  }
  FillRect(Rect(left + w, top + w, right - w, bottom - w));
  if (w == 1) {
    int pos = 0;
    PlotLine(left, top, right - 1, top, pos);
    PlotLine(right - 1, top, right - 1, bottom - 1, pos);
    PlotLine(right - 1, bottom - 1, left, bottom - 1, pos);
    PlotLine(left, bottom - 1, left, top, pos);
  } else {
    const TColor c = Pen.Color;
    FillPixels(left, top, right - left, w, c);
    FillPixels(left, bottom - w, right - left, w, c);
    FillPixels(left, top, w, bottom - top, c);
    FillPixels(right - w, top, w, bottom - top, c);
  }
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  const int shrink = PenVisible() ? 1 : 0;
  painter_->setPen(PenVisible() ? QPen(ToQColor(Pen.Color), 0) : QPen(Qt::NoPen));
  painter_->setBrush(QtBrush());
  painter_->drawEllipse(QRect(left, top, right - left - shrink, bottom - top - shrink));
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int cornerWidth,
                        int cornerHeight) {
  const int shrink = PenVisible() ? 1 : 0;
  painter_->setPen(PenVisible() ? QPen(ToQColor(Pen.Color), 0) : QPen(Qt::NoPen));
  painter_->setBrush(QtBrush());
  painter_->drawRoundedRect(QRectF(left, top, right - left - shrink, bottom - top - shrink),
                            cornerWidth / 2.0, cornerHeight / 2.0);
}

void TCanvas::DrawFocusRect(const TRect& r) {
  if (r.IsEmpty()) return;
  painter_->save();
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter_->setPen(QPen(Qt::white, 0));
  std::vector<QPoint> points;
  // Every other pixel, phase taken from the absolute position so adjoining frames line up.
  auto add = [&](int x, int y) {
    if (((x + y) & 1) == 0) points.emplace_back(x, y);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    add(x, r.Top);
    if (r.Bottom - 1 != r.Top) add(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    add(r.Left, y);
    if (r.Right - 1 != r.Left) add(r.Right - 1, y);
  }
  if (!points.empty()) painter_->drawPoints(points.data(), int(points.size()));
  painter_->restore();
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  const QFontMetrics m = FontMetrics();
  const int w = m.horizontalAdvance(text);
  painter_->save();
  if (Font.Orientation != 0) {
    painter_->translate(x, y);
    painter_->rotate(-Font.Orientation / 10.0);
    x = 0;
    y = 0;
  }
  if (BrushVisible()) painter_->fillRect(QRect(x, y, w, m.height()), ToQColor(Brush.Color));
  ApplyTextFont();
  painter_->drawText(QPoint(x, y + m.ascent()), text);
  painter_->restore();
  PenPos = {x + w, PenPos.Y};
}

void TCanvas::TextRect(const TRect& r, int x, int y, const QString& text) {
  painter_->save();
  painter_->setClipRect(ToQRect(r), Qt::IntersectClip);
  if (BrushVisible()) painter_->fillRect(ToQRect(r), ToQColor(Brush.Color));
  const QFontMetrics m = FontMetrics();
  ApplyTextFont();
  painter_->drawText(QPoint(x, y + m.ascent()), text);
  painter_->restore();
}

int TCanvas::TextWidth(const QString& text) { return FontMetrics().horizontalAdvance(text); }

int TCanvas::TextHeight(const QString& text) { return FontMetrics().height(); }

QSize TCanvas::TextExtent(const QString& text) { return {TextWidth(text), TextHeight(text)}; }

int TCanvas::DrawText(const QString& text, TRect& r, unsigned flags) {
  int qtFlags = Qt::AlignAbsolute;
  if (flags & DT_CENTER)
    qtFlags |= Qt::AlignHCenter;
  else if (flags & DT_RIGHT)
    qtFlags |= Qt::AlignRight;
  else
    qtFlags |= Qt::AlignLeft;
  if (flags & DT_SINGLELINE) {
    qtFlags |= Qt::TextSingleLine;
    if (flags & DT_VCENTER)
      qtFlags |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM)
      qtFlags |= Qt::AlignBottom;
    else
      qtFlags |= Qt::AlignTop;
  } else {
    qtFlags |= Qt::AlignTop;
  }
  if (flags & DT_WORDBREAK) qtFlags |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) qtFlags |= Qt::TextExpandTabs;
  if (!(flags & DT_NOPREFIX)) qtFlags |= Qt::TextShowMnemonic;
  if (flags & DT_NOCLIP) qtFlags |= Qt::TextDontClip;

  const QFont& font = CurrentQFont();
  const QFontMetrics m(font);
  if (flags & DT_CALCRECT) {
    if (text.isEmpty()) {
      r.Right = r.Left;
      r.Bottom = r.Top;
      return 0;
    }
    if (!(flags & DT_WORDBREAK)) {
      // Without word breaks the extent is the advance of the widest line, as the platform
      // measures it (the ink's bounding box can be a pixel off).
      QString shown = text;
      if (!(flags & DT_NOPREFIX)) shown = StripPrefixes(shown);
      if (flags & DT_EXPANDTABS) shown.replace(u'\t', QString(8, u' '));
      const QStringList lines = (flags & DT_SINGLELINE) ? QStringList{shown} : shown.split(u'\n');
      int width = 0;
      for (const QString& line : lines) width = std::max(width, m.horizontalAdvance(line));
      r.Right = r.Left + width;
      r.Bottom = r.Top + m.height() * int(lines.size());
      return r.Height();
    }
    QRect bound(r.Left, r.Top, std::max(1, r.Width()), 1 << 20);
    QRect out = m.boundingRect(
        bound, qtFlags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom),
        text);
    r.Right = r.Left + out.width();
    r.Bottom = r.Top + out.height();
    return out.height();
  }
  painter_->save();
  ApplyTextFont();
  if (flags & DT_RTLREADING) painter_->setLayoutDirection(Qt::RightToLeft);
  if (flags & DT_WORDBREAK) {
    QRect out;
    painter_->drawText(ToQRect(r), qtFlags, text, &out);
    painter_->restore();
    return out.height();
  }
  // Lines sit on the base font's baseline, one cell height apart, as with a single platform
  // font: a fallback face (Arabic letters in a Latin face, say) must not push the line down.
  if (!(flags & DT_NOCLIP)) painter_->setClipRect(ToQRect(r), Qt::IntersectClip);
  QString shown = text;
  int accel = -1;
  if (!(flags & DT_NOPREFIX)) shown = StripPrefixes(shown, &accel);
  if (flags & DT_EXPANDTABS) shown.replace(u'\t', QString(8, u' '));
  const QStringList lines = (flags & DT_SINGLELINE) ? QStringList{shown} : shown.split(u'\n');
  int top = r.Top;
  if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
    top = r.Top + (r.Height() - m.height()) / 2;
  else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
    top = r.Bottom - m.height();
  int offset = 0;  // position of the line's first character in shown
  for (const QString& line : lines) {
    const int width = m.horizontalAdvance(line);
    int x = r.Left;
    if (flags & DT_CENTER)
      x = r.Left + (r.Width() - width) / 2;
    else if (flags & DT_RIGHT)
      x = r.Right - width;
    painter_->drawText(QPoint(x, top + m.ascent()), line);
    if (accel >= offset && accel < offset + line.size() && !line.isRightToLeft()) {
      // The accelerator's underline, under its character.
      const int k = accel - offset;
      const int ux = x + m.horizontalAdvance(line.left(k));
      const int uw = m.horizontalAdvance(line.mid(k, 1));
      painter_->fillRect(QRect(ux, top + m.ascent() + m.underlinePos(), uw, m.lineWidth()),
                         ToQColor(Font.Color));
    }
    offset += int(line.size()) + 1;
    top += m.height();
  }
  painter_->restore();
  return m.height() * int(lines.size());
}

void TCanvas::ExtTextOut(int x, int y, unsigned options, const TRect* rect, const QString& text,
                         const int* dx) {
  painter_->save();
  if (rect && (options & ETO_OPAQUE) && Brush.Color != clNone)
    painter_->fillRect(ToQRect(*rect), ToQColor(Brush.Color));
  if (rect && (options & ETO_CLIPPED)) painter_->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  ApplyTextFont();
  const QFontMetrics m = FontMetrics();
  const int baseline = y + m.ascent();
  if (!dx) {
    painter_->drawText(QPoint(x, baseline), text);
  } else {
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
      const QString run = text.mid(i, j - i);
      if (j - i > 1 && NeedsJoining(text[i])) {
        // A joined run keeps its shape; it is centred over the cells it owns.
        const int w = m.horizontalAdvance(run);
        painter_->drawText(QPoint(pos + (span - w) / 2, baseline), run);
      } else {
        painter_->drawText(QPoint(pos, baseline), run);
      }
      pos += span;
      i = j;
    }
  }
  painter_->restore();
}

void TCanvas::Draw(int x, int y, const QImage& image) {
  if (!image.isNull()) painter_->drawImage(QPoint(x, y), image);
}

void TCanvas::Draw(int x, int y, const QImage& image, TColor transparentColor) {
  if (image.isNull()) return;
  QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
  const TColor key = ColorToRGB(transparentColor);
  const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
  for (int row = 0; row < keyed.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(row));
    for (int col = 0; col < keyed.width(); ++col)
      if ((line[col] & 0xFFFFFF) == keyRgb) line[col] = 0;
  }
  painter_->drawImage(QPoint(x, y), keyed);
}

void TCanvas::StretchDraw(const TRect& dest, const QImage& image) {
  if (!image.isNull() && !dest.IsEmpty()) painter_->drawImage(ToQRect(dest), image);
}

void TCanvas::CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect) {
  if (source.isNull() || dest.IsEmpty() || sourceRect.IsEmpty()) return;
  painter_->drawImage(ToQRect(dest), source, ToQRect(sourceRect));
}

TColor TCanvas::Pixel(int x, int y) const {
  QPaintDevice* dev = painter_->device();
  if (!dev || dev->devType() != QInternal::Image) return clNone;
  const auto* image = static_cast<const QImage*>(dev);
  const QPoint p = painter_->deviceTransform().map(QPoint(x, y));
  if (!image->valid(p)) return clNone;
  return FromQColor(image->pixelColor(p));
}

void TCanvas::SetPixel(int x, int y, TColor color) { FillPixels(x, y, 1, 1, color); }

void TCanvas::SetClipRect(const TRect& r) { painter_->setClipRect(ToQRect(r)); }

void TCanvas::SetClipRegion(const QRegion& region) { painter_->setClipRegion(region); }

void TCanvas::ClearClip() { painter_->setClipping(false); }

}  // namespace kv
