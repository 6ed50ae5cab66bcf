// The gradient label: a caption over a gradient or plain background with 3D borders, text
// styles and hover changes.
#include "widgets/GradLabel.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QRawFont>
#include <QShortcutEvent>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/qt/EventGuard.h"
#include "platform/qt/QtText.h"
#include "widgets/GradientDraw.h"

namespace kv::widgets {

namespace {

// How far the ink of a single-line text reaches left of its origin, in whole pixels: an
// Arabic word ending in a letter with a leftward tail (reh, zain) draws past the start of its
// advance. Measured from the shaped glyphs, since the font's bounding rectangle of a string
// only looks at its first glyph in logical order.
int LeftOverhang(const QFont& font, const QString& text) {
  // An empty line has no ink, so it needs no room and no layout.
  if (text.isEmpty()) return 0;
  // The text is laid out as a real line so that shaping, bidi order and font fallback all match
  // what is drawn, rather than measuring characters one by one.
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return 0;
  }
  // A very wide line keeps the whole text on one line, so the measured glyphs are the ones a
  // single-line label shows.
  line.setLineWidth(1e6);
  layout.endLayout();
  // Starting at 0 means ink that stays right of the origin counts as no overhang, so the result is
  // never negative.
  qreal left = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont raw = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    // Each glyph's ink left edge is its pen position plus the glyph's own left bearing; only the
    // leftmost of these matters.
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
      const QRectF ink = raw.boundingRect(glyphs[i]);
      if (!ink.isEmpty()) left = std::min(left, positions[i].x() + ink.left());
    }
  }
  // Rounded up to whole pixels: a leftmost ink edge at -2.3 gives 3, at -2.0 gives 2.
  return int(std::ceil(-left));
}

// The text as it shows on one line: accelerator marks removed, as the label draws it.
QString ShownText(const QString& text, bool showAccelChar) {
  // Without accelerator display every ampersand is drawn literally, so the text is already as
  // shown.
  if (!showAccelChar) return text;
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An ampersand is dropped and the character after it kept: "A&b" becomes "Ab", "&&" becomes
    // "&". A trailing ampersand has no successor and stays.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

}  // namespace

TGradLabel::TGradLabel(QWidget* parent) : QWidget(parent) {
  // Starting size; with AutoSize the first caption change recomputes it.
  resize(65, 17);
  // Qt then repaints the widget when the pointer enters or leaves, which the hover changes of
  // MouseOptions rely on.
  setAttribute(Qt::WA_Hover);
}

void TGradLabel::SetCaption(const std::string& caption) {
  // An unchanged caption skips the shortcut regrab, resizing and repaint.
  if (caption_ == caption) return;
  caption_ = caption;
  // The accelerator letter may have changed with the caption, so the grabbed shortcut is redone
  // before sizing.
  UpdateShortcut();
  AdjustBounds();
  update();
}

// The last argument of Set says whether the value can change the needed size; only then
// AdjustBounds runs before the repaint.
void TGradLabel::SetAlignment(TAlignment a) { Set(alignment_, a, false); }
void TGradLabel::SetAlign(TAlign a) { Set(align_, a, true); }
void TGradLabel::SetAutoSize(bool on) { Set(autoSize_, on, true); }
void TGradLabel::SetLayout(TGradTextLayout l) { Set(layout_, l, false); }
void TGradLabel::SetWordWrap(bool on) { Set(wordWrap_, on, true); }

void TGradLabel::SetShowAccelChar(bool on) {
  // Accelerator display changes both the measured text (ampersands hidden or shown) and whether a
  // mnemonic shortcut exists.
  Set(showAccelChar_, on, true);
  // Runs even when the value did not change; it releases the old grab and grabs again from the
  // current caption.
  UpdateShortcut();
}

void TGradLabel::SetTransparent(bool on) { Set(transparent_, on, false); }
void TGradLabel::SetDoubleBuffered(bool on) { Set(doubleBuffered_, on, false); }
void TGradLabel::SetBorderStyle(TGradBorderStyle s) { Set(borderStyle_, s, true); }
void TGradLabel::SetThickBorder(bool on) { Set(thickBorder_, on, true); }
void TGradLabel::SetTextStyle(TGradTextStyle s) { Set(textStyle_, s, true); }
void TGradLabel::SetUseGradient(bool on) { Set(useGradient_, on, false); }
void TGradLabel::SetGradientTLColor(TColor c) { Set(gradientTLColor_, c, false); }
void TGradLabel::SetGradientBRColor(TColor c) { Set(gradientBRColor_, c, false); }
void TGradLabel::SetGradientDirection(TGradDirection d) { Set(gradientDirection_, d, false); }
void TGradLabel::Setshadowcolor(TColor c) { Set(shadowColor_, c, false); }
void TGradLabel::Setshadowdepth(int d) { Set(shadowDepth_, d, false); }
void TGradLabel::SetColor(TColor c) { Set(color_, c, false); }
void TGradLabel::SetFont(const TFont& f) { Set(font_, f, true); }

int TGradLabel::BorderWidth() const {
  int w = 0;
  switch (borderStyle_) {
    case rmbsNone:
      w = 0;
      break;
    case rmbsSingle:
    case rmbsSunken:
    case rmbsRaised:
      w = 1;
      break;
    case rmbsSunkenEdge:
    case rmbsRaisedEdge:
      w = 2;
      break;
  }
  // Only the one-pixel styles grow; the edge styles stay 2 with or without a thick border.
  if (thickBorder_ && w == 1) w = 2;
  return w;
}

TAlignment TGradLabel::DrawnAlignment() const {
  // Centre is the same in both directions; only left and right are swapped.
  if (!isRightToLeft() || alignment_ == taCenter) return alignment_;
  return alignment_ == taLeftJustify ? taRightJustify : taLeftJustify;
}

unsigned TGradLabel::TextFlags() const {
  // Tabs are always expanded. Left alignment adds no flag, being the default of the flag set.
  unsigned flags = DT_EXPANDTABS;
  if (wordWrap_) flags |= DT_WORDBREAK;
  const TAlignment drawn = DrawnAlignment();
  if (drawn == taRightJustify)
    flags |= DT_RIGHT;
  else if (drawn == taCenter)
    flags |= DT_CENTER;
  // Without this flag the drawing would treat ampersands as accelerator marks even though showing
  // them was turned off.
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  // Right-to-left reading order is requested whenever the widget's own direction is right to left,
  // independent of the alignment.
  if (isRightToLeft()) flags |= DT_RTLREADING;
  return flags;
}

bool TGradLabel::PlacedByLayout() const {
  // Only the direct parent's layout is searched, including layouts nested inside it.
  const QWidget* parent = parentWidget();
  if (!parent || !parent->layout()) return false;
  // A std::function rather than a plain lambda, so the lambda can call itself for nested layouts.
  const std::function<bool(const QLayout*)> holds = [&](const QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* item = layout->itemAt(i);
      if (item->widget() == this || (item->layout() && holds(item->layout()))) return true;
    }
    return false;
  };
  return holds(parent->layout());
}

QSize TGradLabel::sizeHint() const { return autoSize_ ? NeededSize() : QWidget::sizeHint(); }

QSize TGradLabel::minimumSizeHint() const {
  // The caption may be cut in width, never in height.
  if (!autoSize_) return QWidget::minimumSizeHint();
  return {2 * BorderWidth(), NeededSize().height()};
}

QSize TGradLabel::NeededSize() const {
  QString text = ToQString(caption_);
  // An empty caption, or a lone ampersand that shows as nothing, is measured as a space so the
  // label keeps the height of one line.
  if (text.isEmpty() || (showAccelChar_ && text == QStringLiteral("&"))) text = QStringLiteral(" ");
  int qtFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
  if (wordWrap_) qtFlags |= Qt::TextWordWrap;
  if (showAccelChar_) qtFlags |= Qt::TextShowMnemonic;
  const QFontMetrics fm(ToQFont(font_));
  // With word wrap the current width (at least 1) is the wrap width; otherwise the 2^20 width lets
  // the text run on one line.
  const QRect measured = fm.boundingRect(
      QRect(0, 0, wordWrap_ ? std::max(1, width()) : 1 << 20, 1 << 20), qtFlags, text);
  // The border lies on both sides of the caption.
  const int border = 2 * BorderWidth();
  // The overhang widens the label only; it adds nothing to the height.
  return {border + measured.width() + TextOverhang(), border + measured.height()};
}

void TGradLabel::AdjustBounds() {
  if (!autoSize_) return;
  if (PlacedByLayout()) {
    updateGeometry();
    return;
  }
  const QSize needed = NeededSize();
  // The needed size is overridden on the axes the Align value pins: top, bottom and client keep
  // the current width, left, right and client the current height.
  int needW = needed.width();
  int needH = needed.height();
  if (align_ == alTop || align_ == alBottom || align_ == alClient) needW = width();
  if (align_ == alLeft || align_ == alRight || align_ == alClient) needH = height();
  // The label is left alone only when it is bigger than needed in both directions: 100x30 needing
  // 60x20 stays, while 100x17 needing 60x20 becomes 60x20, shrinking its width too.
  if (needH < height() && needW < width()) return;
  int left = x();
  // A right-justified label keeps its right edge: at x 10 and width 100, a needed width of 60
  // moves it to x 50, still ending at 110.
  if (DrawnAlignment() == taRightJustify) left += width() - needW;
  setGeometry(left, y(), needW, needH);
}

int TGradLabel::TextOverhang() const {
  // Wrapped text is broken by the drawing code, so no single line can be measured ahead.
  if (wordWrap_) return 0;
  const QFont font = ToQFont(font_);
  int overhang = 0;
  // Each line of the shown text is measured on its own; the widest overhang of any line sets the
  // room.
  for (const QString& line : ShownText(ToQString(caption_), showAccelChar_).split(u'\n'))
    overhang = std::max(overhang, LeftOverhang(font, line));
  return overhang;
}

void TGradLabel::DrawBorder(TCanvas& c, TRect& r) const {
  switch (borderStyle_) {
    case rmbsNone:
      break;
    case rmbsSingle:
      // One black frame, thick or not (a thick single border only counts as two wide).
      Frame3D(c, r, clBlack, clBlack);
      break;
    case rmbsSunken:
      Frame3D(c, r, clBtnShadow, clBtnHighlight);
      if (thickBorder_) Frame3D(c, r, cl3DDkShadow, cl3DLight);
      break;
    case rmbsRaised:
      if (thickBorder_) {
        Frame3D(c, r, cl3DLight, cl3DDkShadow);
        Frame3D(c, r, clBtnHighlight, clBtnShadow);
      } else {
        Frame3D(c, r, clBtnHighlight, clBtnShadow);
      }
      break;
    case rmbsSunkenEdge:
      Frame3D(c, r, clBtnShadow, clBtnHighlight);
      Frame3D(c, r, clBtnHighlight, clBtnShadow);
      break;
    case rmbsRaisedEdge:
      Frame3D(c, r, clBtnHighlight, clBtnShadow);
      Frame3D(c, r, clBtnShadow, clBtnHighlight);
      break;
  }
}

void TGradLabel::Paint(TCanvas& c) {
  TRect r = Rect(0, 0, width(), height());
  // The border is drawn first because each frame shrinks r, leaving r as the inside that the fill
  // and text use.
  DrawBorder(c, r);
  // A transparent label draws no background, so the parent or the cleared buffer shows through.
  if (!transparent_) {
    if (!useGradient_) {
      c.Brush.Style = bsSolid;
      c.Brush.Color = color_;
      c.FillRect(r);
    } else {
      // System colours are resolved to plain RGB before their channels are split.
      const TColor tl = ColorToRGB(gradientTLColor_), br = ColorToRGB(gradientBRColor_);
      const bool across = gradientDirection_ == rmglLeftRight;
      const int extent = across ? r.Width() : r.Height();
      c.Brush.Style = bsSolid;
      // Always 63 bands: band i takes the colour i/62 of the way from the top-left colour to the
      // bottom-right one, so band 0 and band 62 have exactly the end colours.
      for (int i = 0; i < 63; ++i) {
        // Integer channel step, truncated: from 0 to 255, band 31 gets 31*255/62 = 127.
        auto ch = [i](int a, int b) { return a + i * (b - a) / 62; };
        c.Brush.Color = RGB(ch(GetRValue(tl), GetRValue(br)), ch(GetGValue(tl), GetGValue(br)),
                            ch(GetBValue(tl), GetBValue(br)));
        // Band edges are spread by integer division so the bands cover exactly the extent; with an
        // extent under 63 some bands are empty, e.g. extent 30 gives bands 0 to 2 all from 0 to 0.
        const int from = i * extent / 63, to = (i + 1) * extent / 63;
        if (across)
          c.FillRect(Rect(r.Left + from, r.Top, r.Left + to, r.Bottom));
        else
          c.FillRect(Rect(r.Left, r.Top + from, r.Right, r.Top + to));
      }
    }
  }

  const QString text = ToQString(caption_);
  const unsigned flags = TextFlags();
  c.Font = font_;
  c.Brush.Style = bsClear;
  // Text area starts as the inside of the border.
  TRect textRect = r;
  // Room for a final letter's tail left of the text; a right-aligned text has it already.
  if (DrawnAlignment() != taRightJustify) textRect.Left += TextOverhang();
  // For centre and bottom layouts the text's real height is measured with the same flags, then the
  // top is pushed down by all or half of the free height: a 40-pixel area with 16-pixel text moves
  // down 12 (centre) or 24 (bottom).
  if (layout_ != rmtlTop) {
    TRect measured = textRect;
    c.DrawText(text, measured, flags | DT_CALCRECT);
    const int free = textRect.Height() - measured.Height();
    textRect.Top += layout_ == rmtlCenter ? free / 2 : free;
  }
  // The text is clipped to the inside of the border, not to its own (shifted) rectangle, so
  // that an overhang keeps its pixels.
  c.SetClipRect(r);
  // Each pass draws the whole text offset by dx, dy in one colour; passes drawn later lie on top.
  auto draw = [&](int dx, int dy, TColor color) {
    TRect t =
        Rect(textRect.Left + dx, textRect.Top + dy, textRect.Right + dx, textRect.Bottom + dy);
    c.Font.Color = color;
    // No clipping to the shifted rectangle, so offsets and overhang are limited only by the clip
    // set above.
    c.DrawText(text, t, flags | DT_NOCLIP);
  };
  // A disabled label always looks engraved, a highlight copy one pixel down-right under a shadow
  // copy, whatever TextStyle is; the clip is cleared before the early return.
  if (!isEnabled()) {
    draw(1, 1, clBtnHighlight);
    draw(0, 0, clBtnShadow);
    c.ClearClip();
    return;
  }
  // The style passes go first so the main text drawn last covers them, leaving only their offset
  // edges visible.
  switch (textStyle_) {
    case rmtsNormal:
      break;
    case rmtsRaised:
      draw(1, 1, clBtnShadow);
      draw(-1, -1, clBtnHighlight);
      break;
    case rmtsLowered:
      draw(1, 1, clBtnHighlight);
      draw(-1, -1, clBtnShadow);
      break;
    case rmtsShadow:
      // The shadow is offset right and down by shadowDepth_ in both axes; a depth of 0 puts it
      // fully under the text.
      draw(shadowDepth_, shadowDepth_, shadowColor_);
      break;
  }
  // Main pass, in the font's colour, which hover may have replaced.
  draw(0, 0, font_.Color);
  c.ClearClip();
}

void TGradLabel::paintEvent(QPaintEvent*) {
  GuardEvent([&] {
    // Without double buffering the label paints straight onto itself.
    if (!doubleBuffered_) {
      QPainter painter(this);
      TCanvas canvas(painter);
      Paint(canvas);
      return;
    }
    // Drawn off screen first; a transparent label starts from a clear image so that the
    // parent shows through where nothing is drawn.
    QImage buffer(size(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied ARGB starts fully transparent, so a transparent label's unpainted pixels leave
    // the parent visible when the buffer is drawn.
    buffer.fill(Qt::transparent);
    {
      // The canvas on the buffer lives only in this block, so it is finished with the image before
      // the image is drawn onto the widget.
      TCanvas canvas(buffer);
      Paint(canvas);
    }
    QPainter painter(this);
    // One blit of the finished image at the widget's origin.
    TCanvas(painter).Draw(0, 0, buffer);
  });
}

void TGradLabel::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  GuardEvent([&] {
    // entered_ keeps the saved values from being overwritten by the hover values if an enter
    // arrives twice without a leave.
    if (mouseOptions_.Enabled && !entered_) {
      entered_ = true;
      // The current look is saved before the hover look replaces it; leave puts these back.
      savedBorder_ = borderStyle_;
      savedFontColor_ = font_.Color;
      savedTextStyle_ = textStyle_;
      borderStyle_ = mouseOptions_.EnterBorder;
      font_.Color = mouseOptions_.EnterColor;
      textStyle_ = mouseOptions_.EnterTextStyle;
      update();
    }
    // The handler is called on every enter, whether or not MouseOptions are enabled.
    OnMouseEnter(this);
  });
}

void TGradLabel::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  GuardEvent([&] {
    // Restores only what enter changed; with hover changes off, nothing was saved and nothing is
    // restored.
    if (entered_) {
      entered_ = false;
      borderStyle_ = savedBorder_;
      font_.Color = savedFontColor_;
      textStyle_ = savedTextStyle_;
      update();
    }
    // Called on every leave, matching OnMouseEnter.
    OnMouseLeave(this);
  });
}

void TGradLabel::UpdateShortcut() {
  // Id 0 stands for no grabbed shortcut; any earlier grab is released so a caption change does not
  // leave an old letter active.
  if (shortcutId_ != 0) {
    releaseShortcut(shortcutId_);
    shortcutId_ = 0;
  }
  if (!showAccelChar_) return;
  // The mnemonic of a caption with an ampersand-marked letter; a caption with no such letter gives
  // an empty sequence and no grab.
  const QKeySequence key = QKeySequence::mnemonic(ToQString(caption_));
  if (!key.isEmpty()) shortcutId_ = grabShortcut(key);
}

bool TGradLabel::event(QEvent* e) {
  // Only the shortcut this label grabbed is handled; a zero id never matches a real grab.
  if (e->type() == QEvent::Shortcut &&
      static_cast<QShortcutEvent*>(e)->shortcutId() == shortcutId_ && shortcutId_ != 0) {
    GuardEvent([&] {
      // focusControl_ is a QPointer, so a deleted target reads as null and nothing is focused.
      QWidget* target = focusControl_;
      // Focus moves only to a target that can take it: enabled, visible and with a focus policy.
      if (target && target->isEnabled() && target->isVisible() &&
          target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::ShortcutFocusReason);
    });
    // The shortcut is consumed even when there is no target to focus.
    return true;
  }
  return QWidget::event(e);
}

void TGradLabel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  GuardEvent([&] {
    // A change of enabled state switches to or from the engraved look, and a change of direction
    // mirrors the alignment and reading order, so both need a repaint.
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::LayoutDirectionChange) update();
  });
}

}  // namespace kv::widgets
