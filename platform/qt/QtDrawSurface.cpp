// Qt's side of the drawing surface: fonts, shaped stretches and drawing over QPainter.
#include "platform/qt/QtDrawSurface.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextOption>
#include <cstdlib>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/PixelBuffer.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"
#include "platform/qt/PixelImage.h"

namespace kv {

namespace {

QString FromUtf16(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// A stretch laid out by QTextLayout on one unwrapped line, with the ink of its glyphs.
class TQtShapedText : public TShapedText {
 public:
  TQtShapedText(const QString& text, const QFont& font, QPaintDevice* device,
                TTextDirection direction)
      : layout_(text, font, device) {
    QTextOption option;
    option.setTextDirection(direction == TTextDirection::RightToLeft ? Qt::RightToLeft
                                                                     : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    line_.setNumColumns(int(text.size()));
    layout_.endLayout();
    for (const QGlyphRun& glyphs : layout_.glyphRuns()) {
      const QRawFont raw = glyphs.rawFont();
      const QList<quint32> indexes = glyphs.glyphIndexes();
      const QList<QPointF> positions = glyphs.positions();
      for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
        const QRectF box = raw.boundingRect(indexes[g]);
        if (!box.isEmpty()) ink_ |= box.translated(positions[g]);
      }
    }
  }
  TRectF Ink() const override {
    if (ink_.isEmpty()) return {};
    return {ink_.left(), ink_.top(), ink_.right(), ink_.bottom()};
  }
  double NaturalWidth() const override { return line_.naturalTextWidth(); }
  double LineLeft() const override { return line_.x(); }
  double Baseline() const override { return line_.y() + line_.ascent(); }
  void Draw(QPainter& painter) const { layout_.draw(&painter, QPointF(0, 0)); }

 private:
  QTextLayout layout_;
  QTextLine line_;
  QRectF ink_;
};

}  // namespace

// ---- fonts ----

TQtFont::TQtFont(const TFont& description)
    : TSurfaceFont(description), font_(ToQFont(description)), qtMetrics_(font_) {
  metrics_.Ascent = qtMetrics_.ascent();
  metrics_.Descent = qtMetrics_.descent();
  metrics_.Height = qtMetrics_.height();
  metrics_.UnderlinePos = qtMetrics_.underlinePos();
  metrics_.StrikeOutPos = qtMetrics_.strikeOutPos();
  metrics_.LineWidth = qtMetrics_.lineWidth();
}

bool TQtFont::FixedPitch() const {
  if (!fixedPitch_) fixedPitch_ = QFontInfo(font_).fixedPitch();
  return *fixedPitch_;
}

int TQtFont::Advance(char16_t c) const { return qtMetrics_.horizontalAdvance(QChar(c)); }

int TQtFont::TextWidth(std::u16string_view text) const {
  return qtMetrics_.horizontalAdvance(FromUtf16(text));
}

std::unique_ptr<TSurfaceFont> TQtFontSystem::MakeFont(const TFont& description) const {
  return std::make_unique<TQtFont>(description);
}

const TQtFontSystem& TQtFontSystem::Instance() {
  static const TQtFontSystem fonts;
  return fonts;
}

QFont QtFontOf(const TSurfaceFont& font) {
  if (const auto* qt = dynamic_cast<const TQtFont*>(&font)) return qt->Font();
  return ToQFont(font.Description());
}

// ---- the surface ----

TQtDrawSurface::TQtDrawSurface(QPainter& painter) : painter_(&painter) { Init(); }

TQtDrawSurface::TQtDrawSurface(QImage& image)
    : ownPainter_(std::make_unique<QPainter>(&image)), painter_(ownPainter_.get()) {
  Init();
}

TQtDrawSurface::~TQtDrawSurface() {
  for (; clipDepth_ > 0; --clipDepth_) painter_->restore();
  painter_->restore();
  if (ownPainter_) ownPainter_->end();
}

void TQtDrawSurface::Init() {
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
}

void TQtDrawSurface::FillRect(const TRect& r, TColor color) {
  if (r.IsEmpty() || color == clNone) return;
  painter_->fillRect(ToQRect(r), ToQColor(color));
}

void TQtDrawSurface::FrameRect(const TRect& r, TColor color) {
  if (r.IsEmpty() || color == clNone) return;
  const QColor c = ToQColor(color);
  painter_->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TQtDrawSurface::Line(TPoint from, TPoint to, TColor color) {
  if (color == clNone || from == to) return;
  const QColor c = ToQColor(color);
  const int x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
  // Straight lines are one fill; others are set pixel by pixel (Bresenham), the end left out.
  if (y0 == y1) {
    painter_->fillRect(QRect(x0 < x1 ? x0 : x1 + 1, y0, std::abs(x1 - x0), 1), c);
    return;
  }
  if (x0 == x1) {
    painter_->fillRect(QRect(x0, y0 < y1 ? y0 : y1 + 1, 1, std::abs(y1 - y0)), c);
    return;
  }
  std::vector<QPoint> points;
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (int x = x0, y = y0; !(x == x1 && y == y1);) {
    points.emplace_back(x, y);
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
  painter_->save();
  painter_->setPen(QPen(c, 0));
  painter_->drawPoints(points.data(), int(points.size()));
  painter_->restore();
}

void TQtDrawSurface::DrawText(const TSurfaceFont& font, TColor color, int x, int baseline,
                              std::u16string_view text) {
  if (color == clNone || text.empty()) return;
  // Font, pen and direction are set for every text drawn, so they need not be put back.
  painter_->setFont(QtFontOf(font));
  painter_->setPen(ToQColor(color));
  painter_->setLayoutDirection(Qt::LeftToRight);
  painter_->drawText(QPoint(x, baseline), FromUtf16(text));
}

void TQtDrawSurface::DrawChars(const TSurfaceFont& font, TColor color, int baseline,
                               std::span<const TPlacedChar> chars) {
  if (color == clNone || chars.empty()) return;
  painter_->setFont(QtFontOf(font));
  painter_->setPen(ToQColor(color));
  painter_->setLayoutDirection(Qt::LeftToRight);
  for (const TPlacedChar& c : chars)
    painter_->drawText(QPoint(c.X, baseline), QString(QChar(c.Char)));
}

std::unique_ptr<TShapedText> TQtDrawSurface::ShapeText(const TSurfaceFont& font,
                                                       std::u16string_view text,
                                                       TTextDirection direction) {
  return std::make_unique<TQtShapedText>(FromUtf16(text), QtFontOf(font), painter_->device(),
                                         direction);
}

void TQtDrawSurface::DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty,
                                double sx, double sy) {
  const auto* qt = dynamic_cast<const TQtShapedText*>(&shaped);
  if (qt == nullptr) throw Exception("Shaped text is drawn only on the surface that shaped it");
  if (color == clNone) return;
  painter_->save();
  painter_->setPen(ToQColor(color));
  painter_->translate(tx, ty);
  painter_->scale(sx, sy);
  qt->Draw(*painter_);
  painter_->restore();
}

void TQtDrawSurface::DrawPixels(int x, int y, const TPixelBuffer& image, const TRect& source) {
  const QImage::Format format = ImageFormatOf(image.PixelFormat());
  const TRect part = Intersection(source, {0, 0, image.Width(), image.Height()});
  if (image.Empty() || format == QImage::Format_Invalid || part.IsEmpty()) return;
  // A read-only view of the buffer's rows: nothing is copied.
  const QImage view(image.Bits(), image.Width(), image.Height(), qsizetype(image.ScanLineSize()),
                    format);
  painter_->drawImage(QPoint(x + part.Left - source.Left, y + part.Top - source.Top), view,
                      ToQRect(part));
}

void TQtDrawSurface::PushClip(const TRect& r) {
  painter_->save();
  ++clipDepth_;
  painter_->setClipRect(ToQRect(r), Qt::IntersectClip);
}

void TQtDrawSurface::PopClip() {
  if (clipDepth_ == 0) return;
  --clipDepth_;
  painter_->restore();
}

}  // namespace kv
