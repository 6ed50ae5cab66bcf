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

// A character that shows as its font's glyph for it with nothing around it to shape: letters,
// digits, punctuation and symbols, outside the scripts from Hebrew to the Indic ones.
bool PlainGlyph(char16_t c) {
  if (c >= 0x0590 && c < 0x2000) return false;
  switch (QChar::category(char32_t(c))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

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

const QRawFont& TQtFont::RawFont() const {
  if (!raw_) raw_ = QRawFont::fromFont(font_);
  return *raw_;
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
  // Visible characters of simple scripts that the font has are drawn as one run of its glyphs at
  // their places. Any other (one the font lacks, so that another font stands in; a format or
  // control character, which layout leaves unseen; a mark; a surrogate; a letter of a script
  // that is shaped) is laid out alone, as text.
  const auto* qt = dynamic_cast<const TQtFont*>(&font);
  const QRawFont* raw = qt != nullptr ? &qt->RawFont() : nullptr;
  if (raw == nullptr || !raw->isValid()) {
    for (const TPlacedChar& c : chars)
      painter_->drawText(QPoint(c.X, baseline), QString(QChar(c.Char)));
    return;
  }
  const qsizetype n = qsizetype(chars.size());
  glyphChars_.resize(n);
  glyphIndexes_.resize(n);
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = chars[size_t(i)].Char;
    // One laid out alone is mapped as a blank, so that the rest keep one glyph each.
    glyphChars_[i] = PlainGlyph(c) ? QChar(c) : QChar(u' ');
  }
  int count = int(n);
  if (!raw->glyphIndexesForChars(glyphChars_.data(), int(n), glyphIndexes_.data(), &count) ||
      count != int(n)) {
    for (const TPlacedChar& c : chars)
      painter_->drawText(QPoint(c.X, baseline), QString(QChar(c.Char)));
    return;
  }
  glyphPositions_.clear();
  qsizetype kept = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const TPlacedChar& c = chars[size_t(i)];
    if (glyphIndexes_[i] == 0 || !PlainGlyph(c.Char)) {
      painter_->drawText(QPoint(c.X, baseline), QString(QChar(c.Char)));
      continue;
    }
    glyphIndexes_[kept++] = glyphIndexes_[i];
    glyphPositions_.append(QPointF(c.X, baseline));
  }
  if (kept == 0) return;
  glyphIndexes_.resize(kept);
  QGlyphRun run;
  run.setRawFont(*raw);
  run.setGlyphIndexes(glyphIndexes_);
  run.setPositions(glyphPositions_);
  painter_->drawGlyphRun(QPointF(0, 0), run);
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
