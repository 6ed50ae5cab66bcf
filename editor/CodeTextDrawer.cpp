#include "editor/CodeTextDrawer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "platform/Cp1256.h"

namespace kv {
namespace {

void Check(bool condition, const char* rule) {
  if (!condition)
    throw ETextDrawerAssertion(std::string("Assertion failure (CodeTextDrawer): ") + rule);
}

TCodeLogFont LogFontOf(const TFont& font) {
  TCodeLogFont lf;
  lf.FaceName = font.Name;
  lf.Height = font.Height;
  lf.Weight = (font.Style & fsBold) ? 700 : 400;
  lf.Charset = font.Charset;
  lf.Escapement = font.Orientation;
  return lf;
}

bool IsStrongRtl(QChar c) {
  const QChar::Direction d = c.direction();
  return d == QChar::DirR || d == QChar::DirAL;
}

// Characters that stay inside a right-to-left stretch after an Arabic letter: blanks, digits,
// combining marks, separators and invisible format characters. Quotes, brackets and operators
// end the stretch, so that the code around Arabic text keeps its order.
bool ContinuesRtl(QChar c) {
  if (IsStrongRtl(c) || c == u' ') return true;
  switch (c.direction()) {
    case QChar::DirNSM:
    case QChar::DirEN:
    case QChar::DirAN:
    case QChar::DirCS:
    case QChar::DirBN:
      return true;
    default:
      return false;
  }
}

// Text for drawing: one UTF-16 unit per cp1256 byte (every character of the code page lies in
// the basic plane), so that character i keeps cell i. Tabs are drawn as blanks.
QString ToDrawing(std::string_view text) {
  QString out(qsizetype(text.size()), Qt::Uninitialized);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = Cp1256ToUnicode(std::uint8_t(text[i]));
    out[qsizetype(i)] = QChar(char16_t(cp == U'\t' ? U' ' : cp));
  }
  return out;
}

}  // namespace

// ---- TFontsInfoManager ----

TFontsInfoManager& TFontsInfoManager::Instance() {
  static TFontsInfoManager manager;
  return manager;
}

TCodeSharedFontsInfo* TFontsInfoManager::GetFontsInfo(const TFont& baseFont) {
  TCodeLogFont lf = LogFontOf(baseFont);
  for (auto& info : list_) {
    if (info->BaseLF == lf) {
      ++info->RefCount;
      return info.get();
    }
  }
  auto info = std::make_unique<TCodeSharedFontsInfo>();
  info->BaseFont = baseFont;
  info->BaseLF = lf;
  for (int i = 0; i < kFontStyleCount; ++i)
    info->FontsData[size_t(i)].Style = TFontStyles(i & 0x0F);
  info->RefCount = 1;
  list_.push_back(std::move(info));
  return list_.back().get();
}

void TFontsInfoManager::ReleaseFontsInfo(TCodeSharedFontsInfo* info) {
  Check(info != nullptr, "ReleaseFontsInfo needs a record");
  Check(info->LockCount < info->RefCount, "Call DeactivateFontsInfo before calling this.");
  if (--info->RefCount > 0) return;
  auto it =
      std::find_if(list_.begin(), list_.end(), [&](const auto& p) { return p.get() == info; });
  if (it != list_.end()) list_.erase(it);
}

void TFontsInfoManager::LockFontsInfo(TCodeSharedFontsInfo* info) { ++info->LockCount; }

void TFontsInfoManager::UnlockFontsInfo(TCodeSharedFontsInfo* info) {
  Check(info->LockCount > 0, "UnlockFontsInfo without a lock");
  if (--info->LockCount > 0) return;
  for (TCodeFontData& data : info->FontsData) data.Handle.reset();
}

// ---- TFontStock ----

TFontStock::TFontStock(const TFont* initialFont) { SetBaseFont(initialFont); }

TFontStock::~TFontStock() {
  // A measuring device is only borrowed inside SetStyle, so none can be out here.
  if (crntFontsInfo_ != nullptr) {
    if (usingFontHandles_) TFontsInfoManager::Instance().UnlockFontsInfo(crntFontsInfo_);
    TFontsInfoManager::Instance().ReleaseFontsInfo(crntFontsInfo_);
  }
}

QPaintDevice* TFontStock::InternalGetDC() {
  if (dcRefCount_ == 0) {
    Check(dc_ == nullptr, "measuring device borrowed twice");
    dc_ = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
  }
  ++dcRefCount_;
  return dc_.get();
}

void TFontStock::InternalReleaseDC(QPaintDevice* dc) {
  Check(dcRefCount_ > 0 && dc == dc_.get(), "measuring device released without a borrow");
  if (--dcRefCount_ == 0) dc_.reset();
}

std::unique_ptr<QFont> TFontStock::InternalCreateFont(TFontStyles style) {
  TFont font = crntFontsInfo_->BaseFont;
  font.Style = TFontStyles(style & 0x0F);  // weight from the style alone, not from the base
  return std::make_unique<QFont>(ToQFont(font));
}

int TFontStock::CalcFontAdvance(QPaintDevice* dc, int* charHeight, int* dbCharAdv) {
  const QFontMetrics metrics(*crntFont_, dc);
  // A monospaced font: the advance of "M" is every character's cell.
  const int advance = metrics.horizontalAdvance(QChar(u'M'));
  if (charHeight) *charHeight = std::abs(metrics.height());
  if (dbCharAdv) *dbCharAdv = INT_MAX;  // no double-byte fonts here
  return advance;
}

void TFontStock::UseFontHandles() {
  if (usingFontHandles_) return;
  TFontsInfoManager::Instance().LockFontsInfo(crntFontsInfo_);
  usingFontHandles_ = true;
}

void TFontStock::SetStyle(TFontStyles style) {
  Check(style < kFontStyleCount, "style index above 16");
  UseFontHandles();
  TCodeFontData* data = &crntFontsInfo_->FontsData[style];
  if (data == crntFontData_) return;
  crntFontData_ = data;
  if (!data->Handle) {
    data->Handle = InternalCreateFont(data->Style);
    crntFont_ = data->Handle.get();
    QPaintDevice* dc = InternalGetDC();
    int height = 0, dbAdvance = 0;
    data->CharAdv = CalcFontAdvance(dc, &height, crntFontsInfo_->IsDBCSFont ? &dbAdvance : nullptr);
    data->CharHeight = height;
    data->DBCharAdv = crntFontsInfo_->IsDBCSFont ? dbAdvance : INT_MAX;
    InternalReleaseDC(dc);
  }
  crntFont_ = data->Handle.get();
  crntStyle_ = data->Style;
}

void TFontStock::SetBaseFont(const TFont* value) {
  if (value == nullptr) throw EFontStockException("SetBaseFont: 'Value' must be specified.");
  TFontsInfoManager& manager = TFontsInfoManager::Instance();
  TCodeSharedFontsInfo* info = manager.GetFontsInfo(*value);
  if (info == crntFontsInfo_) {
    manager.ReleaseFontsInfo(info);  // the extra reference just taken
  } else {
    if (crntFontsInfo_ != nullptr) {
      if (usingFontHandles_) manager.UnlockFontsInfo(crntFontsInfo_);
      usingFontHandles_ = false;
      manager.ReleaseFontsInfo(crntFontsInfo_);
    }
    crntFontsInfo_ = info;
    baseLF_ = info->BaseLF;
    crntFont_ = nullptr;
    crntFontData_ = nullptr;
  }
  SetStyle(TFontStyles(value->Style & 0x0F));
}

int TFontStock::GetCharAdvance() const { return crntFontData_ ? crntFontData_->CharAdv : 0; }
int TFontStock::GetCharHeight() const { return crntFontData_ ? crntFontData_->CharHeight : 0; }
int TFontStock::GetDBCharAdvance() const { return crntFontData_ ? crntFontData_->DBCharAdv : 0; }

TCodeFontData* TFontStock::GetFontData(int index) {
  Check(index >= 0 && index < kFontStyleCount, "style index above 16");
  return &crntFontsInfo_->FontsData[size_t(index)];
}

void TFontStock::ReleaseFontHandles() {
  if (!usingFontHandles_) return;
  usingFontHandles_ = false;
  // The handles may go with the lock: forget them so the next SetStyle makes them again.
  crntFont_ = nullptr;
  crntFontData_ = nullptr;
  TFontsInfoManager::Instance().UnlockFontsInfo(crntFontsInfo_);
}

TFont TFontStock::CurrentFont() const {
  TFont font = crntFontsInfo_->BaseFont;
  font.Style = crntStyle_;
  return font;
}

// ---- TTextDrawer ----

TTextDrawer::TTextDrawer(TFontStyles calcExtentBaseStyle, const TFont* baseFont)
    : calcExtentBaseStyle_(calcExtentBaseStyle) {
  // The stock is made first, so a missing font is refused by the stock's own check.
  fontStock_ = std::make_unique<TFontStock>(baseFont);
  SetBaseFont(baseFont);
}

TTextDrawer::~TTextDrawer() = default;

void TTextDrawer::ReleaseETODist() { etoDist_.clear(); }

void TTextDrawer::AfterStyleSet() {
  if (dc_ != nullptr) {
    dc_->Font = fontStock_->CurrentFont();
    dc_->Font.Color = ColorToRGB(color_);
  }
}

void TTextDrawer::DoSetCharExtra(int) {
  // The canvas has no spacing setting of its own: every run is drawn with explicit advances
  // that already include the extra, so there is nothing to apply to the canvas.
}

void TTextDrawer::ApplyColors() {
  dc_->Font.Color = ColorToRGB(color_);
  dc_->Brush.Color = ColorToRGB(bkColor_);
  dc_->Brush.Style = bsSolid;
}

void TTextDrawer::BeginDrawing(TCanvas* dc) {
  if (dc_ == dc && dc != nullptr) {
    Check(drawingCount_ > 0, "drawing count lost");
    ++drawingCount_;
    return;
  }
  Check(dc_ == nullptr, "BeginDrawing while drawing on another canvas");
  Check(dc != nullptr, "BeginDrawing without a canvas");
  Check(drawingCount_ == 0, "drawing count lost");
  dc_ = dc;
  savedDC_ = {dc->Font, dc->Brush};
  AfterStyleSet();
  ApplyColors();
  DoSetCharExtra(charExtra_);
  ++drawingCount_;
}

void TTextDrawer::EndDrawing() {
  Check(drawingCount_ > 0, "EndDrawing without BeginDrawing");
  if (--drawingCount_ > 0) return;
  dc_->Font = savedDC_.Font;
  dc_->Brush = savedDC_.Brush;
  dc_ = nullptr;
}

void TTextDrawer::SetBaseFont(const TFont* value) {
  if (value == nullptr) throw ETextDrawerException("SetBaseFont: 'Value' must be specified.");
  ReleaseETODist();
  fontStock_->SetBaseFont(value);
  fontStock_->SetStyle(calcExtentBaseStyle_);
  baseCharWidth_ = fontStock_->GetCharAdvance();
  baseCharHeight_ = fontStock_->GetCharHeight();
  SetStyle(TFontStyles(value->Style & 0x0F));
}

void TTextDrawer::SetBaseStyle(TFontStyles value) {
  if (value == calcExtentBaseStyle_) return;
  calcExtentBaseStyle_ = value;
  ReleaseETODist();
  TFontStyles current = fontStock_->Style();
  fontStock_->SetStyle(value);
  baseCharWidth_ = fontStock_->GetCharAdvance();
  baseCharHeight_ = fontStock_->GetCharHeight();
  SetStyle(current);
}

void TTextDrawer::SetStyle(TFontStyles value) {
  fontStock_->SetStyle(value);
  currentFont_ = fontStock_->FontHandle();
  AfterStyleSet();
}

void TTextDrawer::SetForeColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  if (dc_ != nullptr) dc_->Font.Color = ColorToRGB(color_);
}

void TTextDrawer::SetBackColor(TColor value) {
  if (value == bkColor_) return;
  bkColor_ = value;
  if (dc_ != nullptr) dc_->Brush.Color = ColorToRGB(bkColor_);
}

void TTextDrawer::SetCharExtra(int value) {
  if (value == charExtra_) return;
  charExtra_ = value;
  // Every advance is the cell width; with a new spacing all of them change, not just the ones
  // added later.
  std::fill(etoDist_.begin(), etoDist_.end(), GetCharWidth());
  DoSetCharExtra(value);
}

void TTextDrawer::ReleaseTemporaryResources() {
  fontStock_->ReleaseFontHandles();
  currentFont_ = nullptr;
}

void TTextDrawer::TextOut(int x, int y, std::string_view text, int length) {
  Check(dc_ != nullptr, "TextOut outside BeginDrawing");
  length = std::clamp(length, 0, int(text.size()));
  if (currentFont_ == nullptr) SetStyle(fontStock_->Style());
  const QString drawn = ToDrawing(text.substr(0, size_t(length)));
  const QFontMetrics metrics(*currentFont_);
  std::vector<int> advances(size_t(drawn.size()));
  int width = 0;
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    advances[size_t(i)] = metrics.horizontalAdvance(drawn[i]) + charExtra_;
    width += advances[size_t(i)];
  }
  // As the platform's text output in opaque mode: the text's cells take the background first.
  const TRect cells = Rect(x, y, x + width, y + metrics.height());
  DrawCells(x, y, ETO_OPAQUE, &cells, drawn, advances.data());
}

void TTextDrawer::ExtTextOut(int x, int y, unsigned options, const TRect* rect,
                             std::string_view text, int length) {
  Check(dc_ != nullptr, "ExtTextOut outside BeginDrawing");
  length = std::clamp(length, 0, int(text.size()));
  if (currentFont_ == nullptr) SetStyle(fontStock_->Style());
  if (length > ETOSizeInChar()) {
    // Grow to the next multiple of 64 above the run; only the new entries need filling, since
    // every entry is kept at the current cell width.
    const size_t size = size_t((length & ~63) + 64);
    etoDist_.resize(size, GetCharWidth());
  }
  DrawCells(x, y, options, rect, ToDrawing(text.substr(0, size_t(length))), etoDist_.data());
}

void TTextDrawer::DrawCells(int x, int y, unsigned options, const TRect* rect, const QString& text,
                            const int* dx) {
  if (rect != nullptr && (options & ETO_OPAQUE))
    dc_->ExtTextOut(x, y, ETO_OPAQUE, rect, QString(), nullptr);
  const unsigned clip = rect != nullptr ? (options & ETO_CLIPPED) : 0;
  QPainter& painter = dc_->Painter();
  const QFontMetrics metrics(*currentFont_);
  const int baseline = y + metrics.ascent();

  // Underline and strike-out are drawn once across the whole run, as one line through every
  // cell; the glyphs are drawn without them.
  const TFont withLines = dc_->Font;
  const bool underline = (withLines.Style & fsUnderline) != 0;
  const bool strikeOut = (withLines.Style & fsStrikeOut) != 0;
  dc_->Font.Style = TFontStyles(withLines.Style & ~(fsUnderline | fsStrikeOut));
  QFont glyphFont = *currentFont_;
  glyphFont.setUnderline(false);
  glyphFont.setStrikeOut(false);

  int pos = x;
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype end = i + 1;
    int span = dx[i];
    if (!IsStrongRtl(text[i])) {
      while (end < text.size() && !IsStrongRtl(text[end])) span += dx[end++];
      dc_->ExtTextOut(pos, y, clip, rect, text.mid(i, end - i), dx + i);
    } else {
      // A right-to-left stretch: from this Arabic letter through blanks, digits and marks to
      // the last Arabic letter or number (a number after Arabic text is read as part of it).
      qsizetype last = i;
      for (qsizetype k = i + 1; k < text.size() && ContinuesRtl(text[k]); ++k)
        if (IsStrongRtl(text[k]) || text[k].isDigit()) last = k;
      end = last + 1;
      for (qsizetype k = i + 1; k < end; ++k) span += dx[k];
      DrawRightToLeft(pos, baseline, span, clip ? rect : nullptr, text.mid(i, end - i), glyphFont);
    }
    pos += span;
    i = end;
  }
  dc_->Font = withLines;

  if ((underline || strikeOut) && pos > x) {
    painter.save();
    if (clip) painter.setClipRect(ToQRect(*rect), Qt::IntersectClip);
    const int thickness = std::max(1, metrics.lineWidth());
    const QColor color = ToQColor(color_);
    if (underline)
      painter.fillRect(QRect(x, baseline + metrics.underlinePos(), pos - x, thickness), color);
    if (strikeOut)
      painter.fillRect(QRect(x, baseline - metrics.strikeOutPos(), pos - x, thickness), color);
    painter.restore();
  }
}

void TTextDrawer::DrawRightToLeft(int left, int baseline, int span, const TRect* clip,
                                  const QString& text, const QFont& font) {
  QPainter& painter = dc_->Painter();
  QTextLayout layout(text, font, painter.device());
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setNumColumns(int(text.size()));
  layout.endLayout();
  const qreal width = line.naturalTextWidth();

  painter.save();
  if (clip != nullptr) painter.setClipRect(ToQRect(*clip), Qt::IntersectClip);
  painter.setPen(ToQColor(color_));
  qreal origin = left;
  if (width > span && width > 0) {
    // Wider than its cells (a proportional Arabic face): narrowed to fit, so that the cells
    // after it stay where they are.
    painter.translate(left, 0);
    painter.scale(span / width, 1.0);
    origin = 0;
  } else {
    origin = left + (span - width) / 2;
  }
  layout.draw(&painter, QPointF(origin - line.x(), baseline - line.ascent()));
  painter.restore();
}

}  // namespace kv
