#include "editor/CodeTextDrawer.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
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

bool IsMark(QChar c) { return c.direction() == QChar::DirNSM; }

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
  std::vector<int> left(size_t(drawn.size()) + 1, x);
  for (qsizetype i = 0; i < drawn.size(); ++i)
    left[size_t(i) + 1] = left[size_t(i)] + metrics.horizontalAdvance(drawn[i]) + charExtra_;
  // As the platform's text output in opaque mode: the text's cells take the background first.
  const std::vector<TCodeCellRun> runs{
      {0, int(drawn.size()), color_, bkColor_, fontStock_->Style()}};
  const int bottom = y + metrics.height();
  PaintCells(drawn, left, y, bottom, QRect(QPoint(x, y), QPoint(left.back() - 1, bottom - 1)), 0,
             runs, true);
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
  if (rect != nullptr && (options & ETO_OPAQUE))
    dc_->ExtTextOut(x, y, ETO_OPAQUE, rect, QString(), nullptr);
  const QString drawn = ToDrawing(text.substr(0, size_t(length)));
  std::vector<int> left(size_t(length) + 1, x);
  for (int i = 0; i < length; ++i) left[size_t(i) + 1] = left[size_t(i)] + etoDist_[size_t(i)];
  const QRect clip =
      rect != nullptr && (options & ETO_CLIPPED)
          ? ToQRect(*rect)
          : QRect(QPoint(INT_MIN / 2, INT_MIN / 2), QPoint(INT_MAX / 2, INT_MAX / 2));
  const std::vector<TCodeCellRun> runs{{0, length, color_, bkColor_, fontStock_->Style()}};
  PaintCells(drawn, left, y, y + QFontMetrics(*currentFont_).height(), clip, 0, runs, false);
}

void TTextDrawer::DrawRow(int x, const TRect& row, const TRect& clip, std::string_view text,
                          std::int64_t firstColumn, const std::vector<TCodeCellRun>& runs) {
  Check(dc_ != nullptr, "DrawRow outside BeginDrawing");
  const QRect area = ToQRect(clip) & ToQRect(row);
  if (area.isEmpty() || text.empty()) return;
  const QString drawn = ToDrawing(text);
  std::vector<int> left(text.size() + 1);
  const int cell = GetCharWidth();
  for (size_t i = 0; i <= text.size(); ++i) left[i] = x + int(i) * cell;
  PaintCells(drawn, left, row.Top, row.Bottom, area, firstColumn, runs, true);
}

QFont TTextDrawer::GlyphFont(TFontStyles style) {
  fontStock_->SetStyle(style);
  QFont font = *fontStock_->FontHandle();
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

void TTextDrawer::PaintCells(const QString& text, const std::vector<int>& left, int rowTop,
                             int rowBottom, const QRect& clip, std::int64_t firstColumn,
                             const std::vector<TCodeCellRun>& runs, bool fill) {
  QPainter& painter = dc_->Painter();
  const int n = int(text.size());
  const TFontStyles savedStyle = fontStock_->Style();
  const auto cells = [&](int first, int end) {
    return QRect(QPoint(left[size_t(first)], rowTop), QPoint(left[size_t(end)] - 1, rowBottom - 1));
  };
  std::vector<int> runOf(size_t(n), -1);
  for (size_t r = 0; r < runs.size(); ++r)
    for (int k = std::max(runs[r].First, 0); k < std::min(runs[r].First + runs[r].Count, n); ++k)
      runOf[size_t(k)] = int(r);
  const auto styleAt = [&](int k) {
    return runOf[size_t(k)] < 0 ? 0 : runs[size_t(runOf[size_t(k)])].Style;
  };

  if (fill)
    for (const TCodeCellRun& r : runs) {
      const int first = std::clamp(r.First, 0, n), end = std::clamp(r.First + r.Count, 0, n);
      const QRect box = cells(first, end) & clip;
      if (!box.isEmpty()) painter.fillRect(box, ToQColor(r.Back));
    }

  // Right-to-left pieces: from an Arabic letter through blanks, digits, marks and separators to
  // the last Arabic letter or number (a number after Arabic text is read as part of it), with
  // the marks that follow it; never across a change of style or a chunk boundary. A mark with
  // no letter before it is a piece of its own, so that it shows in its cell.
  std::vector<std::pair<int, int>> pieces;
  std::vector<bool> inPiece(size_t(n), false);
  for (int i = 0; i < n;) {
    const QChar c = text[i];
    if (IsStrongRtl(c)) {
      const std::int64_t column = firstColumn + i;
      const int chunkEnd =
          int(std::min<std::int64_t>(n, i + (kCodeBidiChunk - column % kCodeBidiChunk)));
      int last = i;
      for (int k = i + 1; k < chunkEnd && ContinuesRtl(text[k]) && styleAt(k) == styleAt(i); ++k)
        if (IsStrongRtl(text[k]) || text[k].isDigit() || (IsMark(text[k]) && last == k - 1))
          last = k;
      pieces.emplace_back(i, last + 1);
      i = last + 1;
    } else if (IsMark(c)) {
      pieces.emplace_back(i, i + 1);
      ++i;
    } else {
      ++i;
    }
  }
  for (const auto& [first, end] : pieces)
    for (int k = first; k < end; ++k) inPiece[size_t(k)] = true;

  // Left-to-right characters, one per cell, each run's glyphs only inside its own cells.
  for (const TCodeCellRun& r : runs) {
    const int first = std::clamp(r.First, 0, n), end = std::clamp(r.First + r.Count, 0, n);
    const QRect box = cells(first, end) & clip;
    if (box.isEmpty()) continue;
    const QFont font = GlyphFont(r.Style);
    const int baseline = rowTop + QFontMetrics(font).ascent();
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setFont(font);
    painter.setPen(ToQColor(r.Fore));
    painter.setLayoutDirection(Qt::LeftToRight);
    for (int k = first; k < end; ++k) {
      // A glyph may reach a little past its cell: the neighbours of the clip are drawn too.
      if (left[size_t(k) + 1] + (left[size_t(k) + 1] - left[size_t(k)]) < box.left() ||
          left[size_t(k)] - (left[size_t(k) + 1] - left[size_t(k)]) > box.right())
        continue;
      if (inPiece[size_t(k)] || text[k] == u' ') continue;
      painter.drawText(QPoint(left[size_t(k)], baseline), QString(text[k]));
    }
    painter.restore();
  }
  for (const auto& [first, end] : pieces)
    if (!(cells(first, end) & clip).isEmpty())
      DrawPiece(text, first, end, left, rowTop, rowBottom, clip, runOf, runs);

  // Underline and strike-out: one line through every cell of the run.
  for (const TCodeCellRun& r : runs) {
    if (!(r.Style & (fsUnderline | fsStrikeOut))) continue;
    const int first = std::clamp(r.First, 0, n), end = std::clamp(r.First + r.Count, 0, n);
    const QRect box = cells(first, end) & clip;
    if (box.isEmpty()) continue;
    fontStock_->SetStyle(r.Style);
    const QFontMetrics metrics(*fontStock_->FontHandle());
    const int baseline = rowTop + metrics.ascent();
    const int thickness = std::max(1, metrics.lineWidth());
    const QColor color = ToQColor(r.Fore);
    const int x0 = left[size_t(first)], width = left[size_t(end)] - x0;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    if (r.Style & fsUnderline)
      painter.fillRect(QRect(x0, baseline + metrics.underlinePos(), width, thickness), color);
    if (r.Style & fsStrikeOut)
      painter.fillRect(QRect(x0, baseline - metrics.strikeOutPos(), width, thickness), color);
    painter.restore();
  }
  fontStock_->SetStyle(savedStyle);
  currentFont_ = fontStock_->FontHandle();
}

void TTextDrawer::DrawPiece(const QString& text, int first, int end, const std::vector<int>& left,
                            int rowTop, int rowBottom, const QRect& clip,
                            const std::vector<int>& runOf, const std::vector<TCodeCellRun>& runs) {
  QPainter& painter = dc_->Painter();
  const int run = runOf[size_t(first)];
  const QFont font = GlyphFont(run < 0 ? 0 : runs[size_t(run)].Style);
  const QString piece = text.mid(first, end - first);
  QTextLayout layout(piece, font, painter.device());
  QTextOption option;
  option.setTextDirection(IsMark(piece[0]) && piece.size() == 1 ? Qt::LeftToRight
                                                                : Qt::RightToLeft);
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setNumColumns(int(piece.size()));
  layout.endLayout();

  // The ink, in the layout's own coordinates (its baseline at the line's ascent).
  QRectF ink;
  for (const QGlyphRun& glyphs : layout.glyphRuns()) {
    const QRawFont raw = glyphs.rawFont();
    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
      const QRectF box = raw.boundingRect(indexes[g]);
      if (!box.isEmpty()) ink |= box.translated(positions[g]);
    }
  }
  if (ink.isEmpty()) return;  // nothing to see (a format character)

  // Across: centred in the cells and moved inside them, or narrowed to fit when wider.
  const qreal span = left[size_t(end)] - left[size_t(first)];
  const qreal cellsLeft = left[size_t(first)];
  qreal sx = 1, tx = 0;
  if (ink.width() > span) {
    sx = span / ink.width();
    tx = cellsLeft - sx * ink.left();
  } else {
    tx = cellsLeft + (span - line.naturalTextWidth()) / 2 - line.x();
    tx = std::max(tx, cellsLeft - ink.left());
    tx = std::min(tx, cellsLeft + span - ink.right());
  }
  // Down: on the row's baseline, flattened where marks above or tails below would leave the row.
  const qreal baselineIn = line.y() + line.ascent();
  const qreal baseline = rowTop + QFontMetrics(font).ascent();
  const qreal above = baselineIn - ink.top(), below = ink.bottom() - baselineIn;
  qreal sy = 1;
  if (above > 0 && baseline - rowTop < above) sy = std::min(sy, (baseline - rowTop) / above);
  if (below > 0 && rowBottom - baseline < below) sy = std::min(sy, (rowBottom - baseline) / below);
  const qreal ty = baseline - sy * baselineIn;

  for (int k = first; k < end;) {
    const int r = runOf[size_t(k)];
    int stop = k + 1;
    while (stop < end && runOf[size_t(stop)] == r) ++stop;
    const QRect box =
        QRect(QPoint(left[size_t(k)], rowTop), QPoint(left[size_t(stop)] - 1, rowBottom - 1)) &
        clip;
    if (!box.isEmpty()) {
      painter.save();
      painter.setClipRect(box, Qt::IntersectClip);
      painter.setPen(ToQColor(r < 0 ? color_ : runs[size_t(r)].Fore));
      painter.translate(tx, ty);
      painter.scale(sx, sy);
      layout.draw(&painter, QPointF(0, 0));
      painter.restore();
    }
    k = stop;
  }
}

}  // namespace kv
