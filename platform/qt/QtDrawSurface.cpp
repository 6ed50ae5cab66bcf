// Qt's side of the drawing surface: fonts, shaped stretches and drawing over QPainter.
#include "platform/qt/QtDrawSurface.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <QStringList>
#include <QTextOption>
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/qt/Colors.h"
#include "platform/qt/FontMap.h"

namespace kv {

namespace {

QString FromUtf16(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// A stretch laid out by QTextLayout on one unwrapped line, with the ink of its glyphs and the
// places between its characters. It is laid out for the screen's resolution, as every surface
// of the program draws (fonts are sized in pixels).
class TQtShapedText : public TShapedText {
 public:
  TQtShapedText(std::u16string_view text, const QFont& font, TTextDirection direction)
      : text_(text), layout_(FromUtf16(text), font) {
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
    MeasureInk();
    // A place that is no place for a caret (before a mark) is moved on to the cluster's end,
    // which is where it stands.
    places_.resize(text.size() + 1);
    for (std::size_t k = 0; k <= text.size(); ++k) {
      int position = int(k);
      places_[k] = line_.cursorToX(&position);
    }
  }
  std::u16string_view Text() const override { return text_; }
  TRectF Ink() const override {
    if (ink_.isEmpty()) return {};
    return {ink_.left(), ink_.top(), ink_.right(), ink_.bottom()};
  }
  double Baseline() const override { return line_.y() + line_.ascent(); }
  double CursorX(int position) const override {
    return places_[std::size_t(std::clamp(position, 0, int(text_.size())))];
  }
  void Draw(QPainter& painter) const { layout_.draw(&painter, QPointF(0, 0)); }

 private:
  // The box of the glyphs' outlines. A face's own box of a glyph holds its outline but may
  // reach well past it (that of a face standing in for a missing italic does), and the ink is
  // what gets fitted into cells; an outline costs more to read than a box, so only the glyphs
  // whose boxes reach past the side found so far are read.
  void MeasureInk() {
    struct TGlyph {
      QRawFont Raw;
      quint32 Index = 0;
      QPointF At;
      QRectF Box;
      std::optional<QRectF> Outline;
    };
    std::vector<TGlyph> glyphs;
    for (const QGlyphRun& run : layout_.glyphRuns()) {
      const QRawFont raw = run.rawFont();
      const QList<quint32> indexes = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
        const QRectF box = raw.boundingRect(indexes[g]);
        if (!box.isEmpty())
          glyphs.push_back({raw, indexes[g], positions[g], box.translated(positions[g]), {}});
      }
    }
    const auto outline = [](TGlyph& g) -> const QRectF& {
      if (!g.Outline) g.Outline = g.Raw.pathForGlyph(g.Index).boundingRect().translated(g.At);
      return *g.Outline;
    };
    // The outermost outline on one side: Key is how far a rectangle reaches that way.
    std::vector<std::size_t> order(glyphs.size());
    const auto farthest = [&](const auto& key) {
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key(glyphs[a].Box) > key(glyphs[b].Box);
      });
      std::optional<double> best;
      for (const std::size_t i : order) {
        if (best && key(glyphs[i].Box) <= *best) break;
        const QRectF& ink = outline(glyphs[i]);
        if (!ink.isEmpty() && (!best || key(ink) > *best)) best = key(ink);
      }
      return best;
    };
    const std::optional<double> left = farthest([](const QRectF& r) { return -r.left(); });
    const std::optional<double> right = farthest([](const QRectF& r) { return r.right(); });
    const std::optional<double> top = farthest([](const QRectF& r) { return -r.top(); });
    const std::optional<double> bottom = farthest([](const QRectF& r) { return r.bottom(); });
    if (left && right && top && bottom)
      ink_ = QRectF(QPointF(-*left, -*top), QPointF(*right, *bottom));
  }

  std::u16string text_;
  QTextLayout layout_;
  QTextLine line_;
  QRectF ink_;
  std::vector<double> places_;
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

// The text shown for a prefixed text: '&' makes the next character the access key (its
// position in the shown text goes to *accel, -1 for none) and "&&" shows one ampersand.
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

// Tabs expanded to eight blanks each; an access key's position moves with the blanks before it.
QString ExpandTabs(const QString& text, int* accel = nullptr) {
  if (!text.contains(u'\t')) return text;
  if (accel && *accel >= 0) *accel += 7 * int(text.left(*accel).count(u'\t'));
  QString out = text;
  out.replace(u'\t', QString(8, u' '));
  return out;
}

QImage::Format ImageFormatOf(TPixelView::TAlpha alpha) {
  switch (alpha) {
    case TPixelView::Opaque:
      return QImage::Format_RGB32;
    case TPixelView::Straight:
      return QImage::Format_ARGB32;
    case TPixelView::Premultiplied:
      return QImage::Format_ARGB32_Premultiplied;
  }
  return QImage::Format_RGB32;
}

QPainter::CompositionMode CompositionOf(TPenMode mode) {
  switch (mode) {
    case pmNot:
      return QPainter::RasterOp_NotDestination;
    case pmXor:
      return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
      return QPainter::RasterOp_NotSourceXorDestination;
    case pmCopy:
      break;
  }
  return QPainter::CompositionMode_SourceOver;
}

}  // namespace

TPixelView PixelViewOf(const QImage& image) {
  TPixelView view;
  switch (image.format()) {
    case QImage::Format_RGB32:
      view.Alpha = TPixelView::Opaque;
      break;
    case QImage::Format_ARGB32:
      view.Alpha = TPixelView::Straight;
      break;
    case QImage::Format_ARGB32_Premultiplied:
      view.Alpha = TPixelView::Premultiplied;
      break;
    default:
      return view;
  }
  if (image.isNull()) return view;
  view.Bits = image.constBits();
  view.Width = image.width();
  view.Height = image.height();
  view.Stride = std::size_t(image.bytesPerLine());
  return view;
}

QImage DrawableImage(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Invalid:
      return image;
    default:
      return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
  }
}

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

std::unique_ptr<TShapedText> TQtFont::Shape(std::u16string_view text,
                                            TTextDirection direction) const {
  return std::make_unique<TQtShapedText>(text, font_, direction);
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

void TQtDrawSurface::FillRects(std::span<const TRect> rects, TColor color, TPenMode mode) {
  if (rects.empty() || color == clNone) return;
  const QColor c = ToQColor(color);
  const bool composed = mode != pmCopy;
  if (composed) {
    painter_->save();
    painter_->setCompositionMode(CompositionOf(mode));
  }
  // Single pixels (the lines that are not straight) go as one list of points; a lone
  // rectangle (a straight line, one edge of a figure) is a fill, which needs no pen.
  points_.clear();
  const bool many = rects.size() > 1;
  for (const TRect& r : rects) {
    if (many && r.Width() == 1 && r.Height() == 1)
      points_.emplace_back(r.Left, r.Top);
    else if (!r.IsEmpty())
      painter_->fillRect(ToQRect(r), c);
  }
  if (!points_.empty()) {
    painter_->setPen(QPen(c, 0));
    painter_->drawPoints(points_.data(), int(points_.size()));
  }
  if (composed) painter_->restore();
}

void TQtDrawSurface::SetFigurePenAndBrush(const TPen& pen, const TBrush& brush) {
  painter_->setPen(pen.Visible() ? QPen(ToQColor(pen.Color), 0) : QPen(Qt::NoPen));
  painter_->setBrush(brush.Visible() ? QBrush(ToQColor(brush.Color)) : QBrush(Qt::NoBrush));
}

// Qt's outlined figure covers its rectangle and one more pixel right and below: the rectangle
// given to it is one pixel smaller when there is an outline.
void TQtDrawSurface::Ellipse(const TRect& r, const TPen& pen, const TBrush& brush) {
  const int shrink = pen.Visible() ? 1 : 0;
  SetFigurePenAndBrush(pen, brush);
  painter_->drawEllipse(QRect(r.Left, r.Top, r.Width() - shrink, r.Height() - shrink));
}

void TQtDrawSurface::RoundRect(const TRect& r, int cornerWidth, int cornerHeight, const TPen& pen,
                               const TBrush& brush) {
  const int shrink = pen.Visible() ? 1 : 0;
  SetFigurePenAndBrush(pen, brush);
  painter_->drawRoundedRect(QRectF(r.Left, r.Top, r.Width() - shrink, r.Height() - shrink),
                            cornerWidth / 2.0, cornerHeight / 2.0);
}

void TQtDrawSurface::DrawTextCell(const TSurfaceFont& font, TColor color, TColor background,
                                  TPoint topLeft, std::u16string_view text,
                                  TTextDirection direction, int angle) {
  if (text.empty()) return;
  const TFontMetrics metrics = font.Metrics();
  const bool turned = angle != 0;
  int x = topLeft.X, y = topLeft.Y;
  if (turned) {
    painter_->save();
    painter_->translate(x, y);
    painter_->rotate(-angle / 10.0);
    x = 0;
    y = 0;
  }
  if (background != clNone)
    painter_->fillRect(QRect(x, y, font.TextWidth(text), metrics.Height), ToQColor(background));
  if (color != clNone) {
    // Font, pen and direction are set for every text drawn, so they need not be put back.
    painter_->setFont(QtFontOf(font));
    painter_->setPen(ToQColor(color));
    painter_->setLayoutDirection(direction == TTextDirection::RightToLeft ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);
    painter_->drawText(QPoint(x, y + metrics.Ascent), FromUtf16(text));
  }
  if (turned) painter_->restore();
}

int TQtDrawSurface::DrawFormattedText(const TSurfaceFont& font, TColor color, TRect& r,
                                      unsigned flags, std::u16string_view utf16) {
  const QString text = FromUtf16(utf16);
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

  const auto* qtFont = dynamic_cast<const TQtFont*>(&font);
  const QFont qfont = QtFontOf(font);
  const QFontMetrics m = qtFont ? qtFont->QtMetrics() : QFontMetrics(qfont);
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
      if (flags & DT_EXPANDTABS) shown = ExpandTabs(shown);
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
  painter_->setFont(qfont);
  painter_->setPen(QPen(ToQColor(color)));
  painter_->setBrush(Qt::NoBrush);
  painter_->setLayoutDirection((flags & DT_RTLREADING) ? Qt::RightToLeft : Qt::LeftToRight);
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
  if (flags & DT_EXPANDTABS) shown = ExpandTabs(shown, &accel);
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
      // The access key's underline, under its character.
      const int k = accel - offset;
      const int ux = x + m.horizontalAdvance(line.left(k));
      const int uw = m.horizontalAdvance(line.mid(k, 1));
      painter_->fillRect(QRect(ux, top + m.ascent() + m.underlinePos(), uw, m.lineWidth()),
                         ToQColor(color));
    }
    offset += int(line.size()) + 1;
    top += m.height();
  }
  painter_->restore();
  return m.height() * int(lines.size());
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

void TQtDrawSurface::DrawShaped(const TShapedText& shaped, TColor color, double tx, double ty,
                                double sx, double sy) {
  const auto* qt = dynamic_cast<const TQtShapedText*>(&shaped);
  if (qt == nullptr)
    throw Exception("Shaped text is drawn only by a surface of the fonts that shaped it");
  if (color == clNone) return;
  painter_->save();
  painter_->setPen(ToQColor(color));
  painter_->translate(tx, ty);
  painter_->scale(sx, sy);
  qt->Draw(*painter_);
  painter_->restore();
}

void TQtDrawSurface::DrawImage(const TRect& dest, const TPixelView& image, const TRect& source) {
  if (image.Empty() || dest.IsEmpty() || source.IsEmpty()) return;
  // A read-only view of the pixels: nothing is copied.
  const QImage view(image.Bits, image.Width, image.Height, qsizetype(image.Stride),
                    ImageFormatOf(image.Alpha));
  painter_->drawImage(ToQRect(dest), view, ToQRect(source));
}

void TQtDrawSurface::PushClipRects(std::span<const TRect> rects) {
  painter_->save();
  ++clipDepth_;
  if (rects.size() == 1) {
    painter_->setClipRect(ToQRect(rects.front()), Qt::IntersectClip);
    return;
  }
  QRegion region;
  for (const TRect& r : rects)
    if (!r.IsEmpty()) region += ToQRect(r);
  painter_->setClipRegion(region, Qt::IntersectClip);
}

void TQtDrawSurface::PopClip() {
  if (clipDepth_ == 0) return;
  --clipDepth_;
  painter_->restore();
}

}  // namespace kv
