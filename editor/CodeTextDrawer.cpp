// The text drawer and font stock: shared font records, style variants, fixed cells and the
// shaping of right-to-left stretches within them.
#include "editor/CodeTextDrawer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/Cp1256.h"

namespace kv::editor {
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

// The bidirectional class of a character as drawn: a tab is drawn as a blank.
TBidiClass ClassOf(char c) {
  return c == '\t' ? TBidiClass::WS : Cp1256BidiClass(static_cast<unsigned char>(c));
}

bool IsStrongRtl(char c) {
  const TBidiClass b = ClassOf(c);
  return b == TBidiClass::R || b == TBidiClass::AL;
}

bool IsMark(char c) { return ClassOf(c) == TBidiClass::NSM; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text for drawing: one UTF-16 unit per cp1256 byte (every character of the code page lies in
// the basic plane), so that character i keeps cell i. Tabs are drawn as blanks.
void ToDrawing(std::string_view text, std::u16string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = IsBlank(text[i]) ? u' ' : char16_t(Cp1256ToUnicode(std::uint8_t(text[i])));
}

// A clip that lets everything through.
constexpr TRect kNoClip{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};

}  // namespace

// ---- right-to-left pieces ----

bool CodeRtlContinues(char c) {
  if (IsStrongRtl(c) || IsBlank(c)) return true;
  switch (ClassOf(c)) {
    case TBidiClass::NSM:
    case TBidiClass::EN:
    case TBidiClass::AN:
    case TBidiClass::CS:
    case TBidiClass::BN:
      return true;
    default:
      return false;
  }
}

TCodeRtlUnit CodeRtlUnit(std::string_view line, std::size_t first, std::size_t end,
                         bool blanksShown) {
  const std::size_t n = line.size();
  first = std::min(first, n);
  end = std::clamp(end, first, n);
  const auto continues = [&](std::size_t i) {
    const char c = line[i];
    return IsBlank(c) ? !blanksShown : CodeRtlContinues(c);
  };
  // A stretch may hold both characters around the place before character I only when both
  // may stand in one.
  const auto joined = [&](std::size_t i) {
    return i > 0 && i < n && continues(i - 1) && continues(i);
  };
  constexpr std::size_t kLimit = kCodeRtlRunLimit, kHalf = kLimit / 2;
  // Out to the ends of the runs at both ends. A run followed this far has a cut on the way
  // (its window of a whole limit lies in what was walked), which stops the unit before it.
  TCodeRtlUnit unit{first, end, {}};
  while (unit.From > 0 && first - unit.From < 3 * kLimit && joined(unit.From)) --unit.From;
  while (unit.To < n && unit.To - end < 3 * kLimit && joined(unit.To)) ++unit.To;
  // The cuts of the line that may fall in what was walked, each found from its own
  // surroundings, so that every unit of the line sees the same ones.
  const std::size_t firstK = std::max<std::size_t>(1, unit.From / kLimit);
  for (std::size_t k = firstK; k * kLimit <= unit.To; ++k) {
    const std::size_t middle = k * kLimit;
    if (middle + kHalf > n) break;
    bool run = true;
    for (std::size_t i = middle - kHalf; i < middle + kHalf && run; ++i) run = continues(i);
    if (!run) continue;
    std::size_t cut = middle;
    while (cut < middle + kHalf && !IsBlank(line[cut])) ++cut;
    if (cut == middle + kHalf) cut = middle;
    if (cut <= first)
      unit.From = std::max(unit.From, cut);
    else if (cut >= end)
      unit.To = std::min(unit.To, cut);
    if (cut > first && cut < end) unit.Cuts.push_back(cut);
  }
  std::erase_if(unit.Cuts, [&](std::size_t c) { return c <= unit.From || c >= unit.To; });
  return unit;
}

std::vector<TCodeRtlPiece> CodeRtlPieces(std::string_view text,
                                         const std::vector<TFontStyles>& styles,
                                         const std::vector<int>& cuts) {
  const int n = int(text.size());
  const auto styleAt = [&](int k) { return size_t(k) < styles.size() ? styles[size_t(k)] : 0; };
  std::vector<TCodeRtlPiece> pieces;
  auto nextCut = cuts.begin();
  for (int i = 0; i < n;) {
    const char c = text[size_t(i)];
    if (IsStrongRtl(c)) {
      while (nextCut != cuts.end() && *nextCut <= i) ++nextCut;
      const int stop = nextCut != cuts.end() ? std::min(*nextCut, n) : n;
      int last = i;
      for (int k = i + 1; k < stop; ++k) {
        const char d = text[size_t(k)];
        // A blank shows nothing, so its style (a token of its own between two words) does not
        // part the words around it.
        if (!CodeRtlContinues(d) || (!IsBlank(d) && styleAt(k) != styleAt(i))) break;
        if (IsStrongRtl(d) || IsDigit(d) || (IsMark(d) && last == k - 1)) last = k;
      }
      pieces.push_back({i, last + 1});
      i = last + 1;
    } else if (IsMark(c)) {
      pieces.push_back({i, i + 1});
      ++i;
    } else {
      ++i;
    }
  }
  return pieces;
}

void CodeDrawnChars(std::string_view text, const std::vector<TCodeRtlPiece>& pieces,
                    std::vector<int>& cellChar, std::vector<bool>* forward) {
  cellChar.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) cellChar[i] = int(i);
  if (forward) forward->assign(text.size(), true);
  std::vector<TBidiClass> classes;
  for (const TCodeRtlPiece& p : pieces) {
    if (p.End - p.First < 2) continue;
    // The piece is a right-to-left run: its numbers (and a separator between two of one kind)
    // go left to right, everything else right to left. A mark or an invisible format character
    // goes with the character before it; a European digit after an Arabic letter is an Arabic
    // number.
    classes.assign(size_t(p.End - p.First), TBidiClass::R);
    TBidiClass strong = TBidiClass::R;
    for (int k = p.First; k < p.End; ++k) {
      TBidiClass b = ClassOf(text[size_t(k)]);
      if ((b == TBidiClass::NSM || b == TBidiClass::BN) && k > p.First)
        b = classes[size_t(k - 1 - p.First)];
      if (b == TBidiClass::R || b == TBidiClass::AL) strong = b;
      if (b == TBidiClass::EN && strong == TBidiClass::AL) b = TBidiClass::AN;
      classes[size_t(k - p.First)] = b;
    }
    const auto isNumber = [&](size_t k) {
      return classes[k] == TBidiClass::EN || classes[k] == TBidiClass::AN;
    };
    for (size_t k = 1; k + 1 < classes.size(); ++k)
      if (classes[k] == TBidiClass::CS && isNumber(k - 1) && classes[k - 1] == classes[k + 1])
        classes[k] = classes[k - 1];
    // Reading order into drawing order: each number reversed, then the whole piece.
    int* const cells = cellChar.data() + p.First;
    const size_t count = classes.size();
    for (size_t k = 0; k < count;) {
      if (!isNumber(k)) {
        ++k;
        continue;
      }
      size_t e = k + 1;
      while (e < count && isNumber(e)) ++e;
      std::reverse(cells + k, cells + e);
      k = e;
    }
    std::reverse(cells, cells + count);
    if (forward)
      for (size_t v = 0; v < count; ++v)
        (*forward)[size_t(p.First) + v] = isNumber(size_t(cells[v] - p.First));
  }
}

// ---- TFontsInfoManager ----

TCodeSharedFontsInfo* TFontsInfoManager::GetFontsInfo(const TFontSystem& fonts,
                                                      const TFont& baseFont) {
  TCodeLogFont lf = LogFontOf(baseFont);
  for (auto& info : list_) {
    if (info->Fonts == &fonts && info->BaseLF == lf) {
      ++info->RefCount;
      return info.get();
    }
  }
  auto info = std::make_unique<TCodeSharedFontsInfo>();
  info->Fonts = &fonts;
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

TFontStock::TFontStock(TFontsInfoManager& manager, const TFontSystem& fonts,
                       const TFont* initialFont)
    : manager_(manager), fonts_(fonts) {
  SetBaseFont(initialFont);
}

TFontStock::~TFontStock() {
  // A measuring device is only borrowed inside SetStyle, so none can be out here.
  if (crntFontsInfo_ != nullptr) {
    if (usingFontHandles_) manager_.UnlockFontsInfo(crntFontsInfo_);
    manager_.ReleaseFontsInfo(crntFontsInfo_);
  }
}

const TFontSystem& TFontStock::InternalGetDC() {
  ++dcRefCount_;
  return fonts_;
}

void TFontStock::InternalReleaseDC(const TFontSystem& dc) {
  Check(dcRefCount_ > 0 && &dc == &fonts_, "measuring device released without a borrow");
  --dcRefCount_;
}

std::unique_ptr<TSurfaceFont> TFontStock::InternalCreateFont(TFontStyles style) {
  TFont font = crntFontsInfo_->BaseFont;
  font.Style = TFontStyles(style & 0x0F);  // weight from the style alone, not from the base
  return crntFontsInfo_->Fonts->MakeFont(font);
}

int TFontStock::CalcFontAdvance(const TFontSystem&, int* charHeight, int* dbCharAdv) {
  // A monospaced font: the advance of "M" is every character's cell.
  const int advance = crntFont_->Advance(u'M');
  if (charHeight) *charHeight = std::abs(crntFont_->Metrics().Height);
  if (dbCharAdv) *dbCharAdv = INT_MAX;  // no double-byte fonts here
  return advance;
}

void TFontStock::UseFontHandles() {
  if (usingFontHandles_) return;
  manager_.LockFontsInfo(crntFontsInfo_);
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
    const TFontSystem& dc = InternalGetDC();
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
  TCodeSharedFontsInfo* info = manager_.GetFontsInfo(fonts_, *value);
  if (info == crntFontsInfo_) {
    manager_.ReleaseFontsInfo(info);  // the extra reference just taken
  } else {
    if (crntFontsInfo_ != nullptr) {
      if (usingFontHandles_) manager_.UnlockFontsInfo(crntFontsInfo_);
      usingFontHandles_ = false;
      manager_.ReleaseFontsInfo(crntFontsInfo_);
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
  manager_.UnlockFontsInfo(crntFontsInfo_);
}

TFont TFontStock::CurrentFont() const {
  TFont font = crntFontsInfo_->BaseFont;
  font.Style = crntStyle_;
  return font;
}

// ---- TTextDrawer ----

TTextDrawer::TTextDrawer(TFontsInfoManager& manager, const TFontSystem& fonts,
                         TFontStyles calcExtentBaseStyle, const TFont* baseFont)
    : calcExtentBaseStyle_(calcExtentBaseStyle) {
  // The stock is made first, so a missing font is refused by the stock's own check.
  fontStock_ = std::make_unique<TFontStock>(manager, fonts, baseFont);
  SetBaseFont(baseFont);
}

TTextDrawer::~TTextDrawer() = default;

void TTextDrawer::ReleaseETODist() { etoDist_.clear(); }

void TTextDrawer::AfterStyleSet() {
  // The surface keeps no selected font: every output names the current one.
}

void TTextDrawer::DoSetCharExtra(int) {
  // Every run is drawn with explicit advances that already include the extra, so there is
  // nothing to apply to the surface.
}

void TTextDrawer::BeginDrawing(TDrawSurface* dc) {
  if (dc_ == dc && dc != nullptr) {
    Check(drawingCount_ > 0, "drawing count lost");
    ++drawingCount_;
    return;
  }
  Check(dc_ == nullptr, "BeginDrawing while drawing on another surface");
  Check(dc != nullptr, "BeginDrawing without a surface");
  Check(drawingCount_ == 0, "drawing count lost");
  dc_ = dc;
  AfterStyleSet();
  DoSetCharExtra(charExtra_);
  ++drawingCount_;
}

void TTextDrawer::EndDrawing() {
  Check(drawingCount_ > 0, "EndDrawing without BeginDrawing");
  if (--drawingCount_ > 0) return;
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

void TTextDrawer::SetForeColor(TColor value) { color_ = value; }

void TTextDrawer::SetBackColor(TColor value) { bkColor_ = value; }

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
  const std::string_view shown = text.substr(0, size_t(length));
  std::vector<int> left(shown.size() + 1, x);
  for (size_t i = 0; i < shown.size(); ++i) {
    const char16_t c = IsBlank(shown[i]) ? u' ' : char16_t(Cp1256ToUnicode(std::uint8_t(shown[i])));
    left[i + 1] = left[i] + currentFont_->Advance(c) + charExtra_;
  }
  // As the platform's text output in opaque mode: the text's cells take the background first.
  const std::vector<TCodeCellRun> runs{{0, length, color_, bkColor_, fontStock_->Style()}};
  const int bottom = y + currentFont_->Metrics().Height;
  PaintCells(shown, left, y, bottom, TRect{x, y, left.back(), bottom}, {}, runs, true);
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
  if (rect != nullptr && (options & ETO_OPAQUE)) dc_->FillRect(*rect, bkColor_);
  std::vector<int> left(size_t(length) + 1, x);
  for (int i = 0; i < length; ++i) left[size_t(i) + 1] = left[size_t(i)] + etoDist_[size_t(i)];
  const TRect clip = rect != nullptr && (options & ETO_CLIPPED) ? *rect : kNoClip;
  const std::vector<TCodeCellRun> runs{{0, length, color_, bkColor_, fontStock_->Style()}};
  PaintCells(text.substr(0, size_t(length)), left, y, y + currentFont_->Metrics().Height, clip, {},
             runs, false);
}

void TTextDrawer::DrawRow(int x, const TRect& row, const TRect& clip, std::string_view text,
                          const std::vector<int>& cuts, const std::vector<TCodeCellRun>& runs) {
  Check(dc_ != nullptr, "DrawRow outside BeginDrawing");
  const TRect area = Intersection(clip, row);
  if (area.IsEmpty() || text.empty()) return;
  std::vector<int> left(text.size() + 1);
  const int cell = GetCharWidth();
  for (size_t i = 0; i <= text.size(); ++i) left[i] = x + int(i) * cell;
  PaintCells(text, left, row.Top, row.Bottom, area, cuts, runs, true);
}

const TSurfaceFont& TTextDrawer::GlyphFont(TFontStyles style) {
  // The variant without underline and strike-out: the same face, nothing drawn across it.
  fontStock_->SetStyle(TFontStyles(style & (fsBold | fsItalic)));
  return *fontStock_->FontHandle();
}

void TTextDrawer::PaintCells(std::string_view text, const std::vector<int>& left, int rowTop,
                             int rowBottom, const TRect& clip, const std::vector<int>& cuts,
                             const std::vector<TCodeCellRun>& runs, bool fill) {
  const int n = int(text.size());
  ToDrawing(text, drawn_);
  const TFontStyles savedStyle = fontStock_->Style();
  const auto cells = [&](int first, int end) {
    return TRect{left[size_t(first)], rowTop, left[size_t(end)], rowBottom};
  };
  std::vector<int> runOf(size_t(n), -1);
  for (size_t r = 0; r < runs.size(); ++r)
    for (int k = std::max(runs[r].First, 0); k < std::min(runs[r].First + runs[r].Count, n); ++k)
      runOf[size_t(k)] = int(r);
  std::vector<TFontStyles> styles(size_t(n), 0);
  for (int k = 0; k < n; ++k)
    if (runOf[size_t(k)] >= 0) styles[size_t(k)] = runs[size_t(runOf[size_t(k)])].Style;

  // Right-to-left pieces are drawn in their reading order: each cell takes the look (colours,
  // lines) of the character drawn in it, so that a selection or a token's colour falls on the
  // letters it holds.
  const std::vector<TCodeRtlPiece> pieces = CodeRtlPieces(text, styles, cuts);
  std::vector<bool> inPiece(size_t(n), false);
  for (const TCodeRtlPiece& p : pieces)
    for (int k = p.First; k < p.End; ++k) inPiece[size_t(k)] = true;
  std::vector<int> cellChar;
  CodeDrawnChars(text, pieces, cellChar);
  std::vector<int> lookOf(text.size());
  for (int c = 0; c < n; ++c) lookOf[size_t(c)] = runOf[size_t(cellChar[size_t(c)])];
  // Calls Paint(first, end, run) for each stretch of neighbouring cells of one look.
  const auto eachLook = [&](int from, int to, const auto& paint) {
    for (int c = from; c < to;) {
      const int r = lookOf[size_t(c)];
      int e = c + 1;
      while (e < to && lookOf[size_t(e)] == r) ++e;
      paint(c, e, r);
      c = e;
    }
  };

  if (fill)
    eachLook(0, n, [&](int first, int end, int r) {
      const TRect box = Intersection(cells(first, end), clip);
      if (r >= 0 && !box.IsEmpty()) dc_->FillRect(box, runs[size_t(r)].Back);
    });

  // Left-to-right characters, one per cell, each run's glyphs only inside its own cells.
  for (const TCodeCellRun& r : runs) {
    const int first = std::clamp(r.First, 0, n), end = std::clamp(r.First + r.Count, 0, n);
    const TRect box = Intersection(cells(first, end), clip);
    if (box.IsEmpty()) continue;
    placed_.clear();
    for (int k = first; k < end; ++k) {
      // A glyph may reach a little past its cell: the neighbours of the clip are drawn too.
      const int cellLeft = left[size_t(k)], cellRight = left[size_t(k) + 1];
      if (cellRight + (cellRight - cellLeft) < box.Left ||
          cellLeft - (cellRight - cellLeft) > box.Right - 1)
        continue;
      if (inPiece[size_t(k)] || drawn_[size_t(k)] == u' ') continue;
      placed_.push_back({cellLeft, drawn_[size_t(k)]});
    }
    if (placed_.empty()) continue;
    const TSurfaceFont& font = GlyphFont(r.Style);
    TClipScope scope(*dc_, box);
    dc_->DrawChars(font, r.Fore, rowTop + font.Metrics().Ascent, placed_);
  }
  for (const TCodeRtlPiece& p : pieces)
    if (!Intersection(cells(p.First, p.End), clip).IsEmpty())
      DrawPiece(text, p.First, p.End, left, rowTop, rowBottom, clip, styles[size_t(p.First)],
                lookOf, runs);

  // Underline and strike-out: one line through every cell of the look.
  eachLook(0, n, [&](int first, int end, int look) {
    if (look < 0) return;
    const TCodeCellRun& r = runs[size_t(look)];
    if (!(r.Style & (fsUnderline | fsStrikeOut))) return;
    const TRect box = Intersection(cells(first, end), clip);
    if (box.IsEmpty()) return;
    fontStock_->SetStyle(r.Style);
    const TFontMetrics metrics = fontStock_->FontHandle()->Metrics();
    const int baseline = rowTop + metrics.Ascent;
    const int thickness = std::max(1, metrics.LineWidth);
    const int x0 = left[size_t(first)], x1 = left[size_t(end)];
    TClipScope scope(*dc_, box);
    if (r.Style & fsUnderline) {
      const int top = baseline + metrics.UnderlinePos;
      dc_->FillRect({x0, top, x1, top + thickness}, r.Fore);
    }
    if (r.Style & fsStrikeOut) {
      const int top = baseline - metrics.StrikeOutPos;
      dc_->FillRect({x0, top, x1, top + thickness}, r.Fore);
    }
  });
  fontStock_->SetStyle(savedStyle);
  currentFont_ = fontStock_->FontHandle();
}

void TTextDrawer::DrawPiece(std::string_view text, int first, int end, const std::vector<int>& left,
                            int rowTop, int rowBottom, const TRect& clip, TFontStyles style,
                            const std::vector<int>& lookOf, const std::vector<TCodeCellRun>& runs) {
  const TSurfaceFont& font = GlyphFont(style);
  const std::u16string_view piece =
      std::u16string_view(drawn_).substr(size_t(first), size_t(end - first));
  const bool loneMark = end - first == 1 && IsMark(text[size_t(first)]);
  const std::unique_ptr<TShapedText> layout = dc_->ShapeText(
      font, piece, loneMark ? TTextDirection::LeftToRight : TTextDirection::RightToLeft);

  // The ink, in the layout's own coordinates (its baseline at the line's ascent).
  const TRectF ink = layout->Ink();
  if (ink.IsEmpty()) return;  // nothing to see (a format character)

  // Across: centred in the cells and moved inside them, or narrowed to fit when wider.
  const double span = left[size_t(end)] - left[size_t(first)];
  const double cellsLeft = left[size_t(first)];
  double sx = 1, tx = 0;
  if (ink.Width() > span) {
    sx = span / ink.Width();
    tx = cellsLeft - sx * ink.Left;
  } else {
    tx = cellsLeft + (span - layout->NaturalWidth()) / 2 - layout->LineLeft();
    tx = std::max(tx, cellsLeft - ink.Left);
    tx = std::min(tx, cellsLeft + span - ink.Right);
  }
  // Down: on the row's baseline, flattened where marks above or tails below would leave the row.
  const double baselineIn = layout->Baseline();
  const double baseline = rowTop + font.Metrics().Ascent;
  const double above = baselineIn - ink.Top, below = ink.Bottom - baselineIn;
  double sy = 1;
  if (above > 0 && baseline - rowTop < above) sy = std::min(sy, (baseline - rowTop) / above);
  if (below > 0 && rowBottom - baseline < below) sy = std::min(sy, (rowBottom - baseline) / below);
  const double ty = baseline - sy * baselineIn;

  for (int k = first; k < end;) {
    const int r = lookOf[size_t(k)];
    int stop = k + 1;
    while (stop < end && lookOf[size_t(stop)] == r) ++stop;
    const TRect box =
        Intersection(TRect{left[size_t(k)], rowTop, left[size_t(stop)], rowBottom}, clip);
    if (!box.IsEmpty()) {
      TClipScope scope(*dc_, box);
      dc_->DrawShaped(*layout, r < 0 ? color_ : runs[size_t(r)].Fore, tx, ty, sx, sy);
    }
    k = stop;
  }
}

}  // namespace kv::editor
