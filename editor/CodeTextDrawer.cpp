// The text drawer and font stock: shared font records, style variants, fixed cells and the
// shaping of right-to-left stretches within them.
#include "editor/CodeTextDrawer.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

namespace {

// Which characters of a right-to-left piece [First, End) of Text read left to right: its
// numbers (and a separator between two of one kind). A mark or an invisible format character
// goes with the character before it; a European digit after an Arabic letter is an Arabic
// number, which reads left to right all the same.
std::vector<bool> PieceNumbers(std::string_view text, int first, int end) {
  std::vector<TBidiClass> classes(size_t(end - first), TBidiClass::R);
  TBidiClass strong = TBidiClass::R;
  for (int k = first; k < end; ++k) {
    TBidiClass b = ClassOf(text[size_t(k)]);
    if ((b == TBidiClass::NSM || b == TBidiClass::BN) && k > first)
      b = classes[size_t(k - 1 - first)];
    if (b == TBidiClass::R || b == TBidiClass::AL) strong = b;
    if (b == TBidiClass::EN && strong == TBidiClass::AL) b = TBidiClass::AN;
    classes[size_t(k - first)] = b;
  }
  const auto isNumber = [&](size_t k) {
    return classes[k] == TBidiClass::EN || classes[k] == TBidiClass::AN;
  };
  for (size_t k = 1; k + 1 < classes.size(); ++k)
    if (classes[k] == TBidiClass::CS && isNumber(k - 1) && classes[k - 1] == classes[k + 1])
      classes[k] = classes[k - 1];
  std::vector<bool> numbers(classes.size());
  for (size_t k = 0; k < classes.size(); ++k) numbers[k] = isNumber(k);
  return numbers;
}

// A stretch may be widened by up to this much to fill its cells (a face its style falls back
// to may be much narrower than the cells); beyond that it is centred in them.
constexpr double kMaxStretch = 2.0;

// How many pieces the drawer keeps laid out; more than a window shows many times over.
constexpr std::size_t kPieceStore = 1024;

}  // namespace

// A right-to-left piece shaped and fitted into its cells: its runs of one reading direction
// (the words, read right to left, and the numbers among them, left to right), each shaped
// whole, and where each of its characters is drawn.
struct TCodePieceLayout {
  struct TRun {
    std::unique_ptr<TShapedText> Shaped;
    double X = 0;   // where the run's own 0 goes across, before scaling
    double Ty = 0;  // where the run's own 0 goes down, from the row's top
  };
  std::vector<TRun> Runs;
  double Tx = 0;  // the piece's left edge (its cells' left at 0) ...
  double Sx = 1;  // ... and its scale across
  double Sy = 1;
  bool Visible = false;    // some glyph has ink
  std::vector<int> Left;   // per character, pixels from the piece's first cell
  std::vector<int> Right;  // (see TCodeRowLayout)
  std::vector<bool> Rtl;
};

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
  pieces_.clear();  // shaped in the old face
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
  std::vector<int>& cells = ownLayout_.cells_;
  cells.assign(shown.size() + 1, 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    const char16_t c = IsBlank(shown[i]) ? u' ' : char16_t(Cp1256ToUnicode(std::uint8_t(shown[i])));
    cells[i + 1] = cells[i] + currentFont_->Advance(c) + charExtra_;
  }
  // As the platform's text output in opaque mode: the text's cells take the background first.
  const TFontStyles style = fontStock_->Style();
  const std::vector<TCodeCellRun> runs{{0, length, color_, bkColor_, style}};
  const int height = currentFont_->Metrics().Height;
  LayOut(shown, std::vector<TFontStyles>(shown.size(), style), {}, height, ownLayout_);
  PaintCells(x, shown, ownLayout_, y, y + height, TRect{x, y, x + cells.back(), y + height}, runs,
             true);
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
  std::vector<int>& cells = ownLayout_.cells_;
  cells.assign(size_t(length) + 1, 0);
  for (int i = 0; i < length; ++i) cells[size_t(i) + 1] = cells[size_t(i)] + etoDist_[size_t(i)];
  const TRect clip = rect != nullptr && (options & ETO_CLIPPED) ? *rect : kNoClip;
  const TFontStyles style = fontStock_->Style();
  const std::vector<TCodeCellRun> runs{{0, length, color_, bkColor_, style}};
  const std::string_view shown = text.substr(0, size_t(length));
  const int height = currentFont_->Metrics().Height;
  LayOut(shown, std::vector<TFontStyles>(shown.size(), style), {}, height, ownLayout_);
  PaintCells(x, shown, ownLayout_, y, y + height, clip, runs, false);
}

void TTextDrawer::LayOutRow(std::string_view text, const std::vector<TFontStyles>& styles,
                            const std::vector<int>& cuts, int rowHeight, TCodeRowLayout& out) {
  out.cells_.resize(text.size() + 1);
  const int cell = GetCharWidth();
  for (size_t i = 0; i <= text.size(); ++i) out.cells_[i] = int(i) * cell;
  LayOut(text, styles, cuts, rowHeight, out);
}

void TTextDrawer::DrawRow(int x, const TRect& row, const TRect& clip, std::string_view text,
                          const TCodeRowLayout& layout, const std::vector<TCodeCellRun>& runs) {
  Check(dc_ != nullptr, "DrawRow outside BeginDrawing");
  Check(layout.Count() == int(text.size()), "DrawRow with the layout of another text");
  const TRect area = Intersection(clip, row);
  if (area.IsEmpty() || text.empty()) return;
  PaintCells(x, text, layout, row.Top, row.Bottom, area, runs, true);
}

const TSurfaceFont& TTextDrawer::GlyphFont(TFontStyles style) {
  // The variant without underline and strike-out: the same face, nothing drawn across it.
  fontStock_->SetStyle(TFontStyles(style & (fsBold | fsItalic)));
  return *fontStock_->FontHandle();
}

void TTextDrawer::LayOut(std::string_view text, const std::vector<TFontStyles>& styles,
                         const std::vector<int>& cuts, int rowHeight, TCodeRowLayout& out) {
  const int n = int(text.size());
  const std::vector<int>& cells = out.cells_;
  out.left_.assign(cells.begin(), cells.end() - 1);
  out.right_.assign(cells.begin() + 1, cells.end());
  out.rtl_.assign(size_t(n), false);
  out.inPiece_.assign(size_t(n), false);
  out.pieces_.clear();
  const TFontStyles savedStyle = fontStock_->Style();
  for (const TCodeRtlPiece& p : CodeRtlPieces(text, styles, cuts)) {
    const TFontStyles style = size_t(p.First) < styles.size() ? styles[size_t(p.First)] : 0;
    const int x0 = cells[size_t(p.First)];
    std::shared_ptr<const TCodePieceLayout> shape =
        PieceLayout(text.substr(size_t(p.First), size_t(p.End - p.First)), style,
                    cells[size_t(p.End)] - x0, rowHeight);
    for (int k = p.First; k < p.End; ++k) {
      const size_t i = size_t(k - p.First);
      out.left_[size_t(k)] = x0 + shape->Left[i];
      out.right_[size_t(k)] = x0 + shape->Right[i];
      out.rtl_[size_t(k)] = shape->Rtl[i];
      out.inPiece_[size_t(k)] = true;
    }
    out.pieces_.push_back({p.First, p.End, std::move(shape)});
  }
  fontStock_->SetStyle(savedStyle);
  currentFont_ = fontStock_->FontHandle();
}

std::shared_ptr<const TCodePieceLayout> TTextDrawer::PieceLayout(std::string_view text,
                                                                 TFontStyles style, int span,
                                                                 int rowHeight) {
  std::string key;
  key.reserve(text.size() + 9);
  key += char(style);
  key.append(reinterpret_cast<const char*>(&span), sizeof span);
  key.append(reinterpret_cast<const char*>(&rowHeight), sizeof rowHeight);
  key += text;
  if (const auto found = pieces_.find(key); found != pieces_.end()) return found->second;

  const int n = int(text.size());
  auto piece = std::make_shared<TCodePieceLayout>();
  const TSurfaceFont& font = GlyphFont(style);
  std::u16string drawn;
  ToDrawing(text, drawn);
  // A lone mark stands in its cell as it is; a piece reads right to left, its numbers left to
  // right, each run of one direction shaped whole (joining never crosses a digit).
  const bool loneMark = n == 1 && IsMark(text[0]);
  const std::vector<bool> numbers = loneMark ? std::vector<bool>{true} : PieceNumbers(text, 0, n);
  struct TSpan {
    int First, End;
    bool Forward;
    double Lo, Hi;  // the run's extent across in its own coordinates
  };
  std::vector<TSpan> spans;
  for (int k = 0; k < n;) {
    int e = k + 1;
    while (e < n && numbers[size_t(e)] == numbers[size_t(k)]) ++e;
    spans.push_back({k, e, numbers[size_t(k)], 0, 0});
    k = e;
  }
  double width = 0;
  for (TSpan& r : spans) {
    TCodePieceLayout::TRun run;
    run.Shaped =
        font.Shape(std::u16string_view(drawn).substr(size_t(r.First), size_t(r.End - r.First)),
                   r.Forward ? TTextDirection::LeftToRight : TTextDirection::RightToLeft);
    const double a = run.Shaped->CursorX(0), b = run.Shaped->CursorX(r.End - r.First);
    r.Lo = std::min(a, b);
    r.Hi = std::max(a, b);
    width += r.Hi - r.Lo;
    piece->Runs.push_back(std::move(run));
  }
  // Side by side from the right end, in reading order (a lone mark: its only run at 0).
  {
    double right = width;
    for (size_t r = 0; r < spans.size(); ++r) {
      right -= spans[r].Hi - spans[r].Lo;
      piece->Runs[r].X = right - spans[r].Lo;
    }
  }

  // The ink of all runs, across in the piece's coordinates and down from each run's baseline.
  const double ascent = font.Metrics().Ascent;
  TRectF ink;
  double above = 0, below = 0;
  for (const TCodePieceLayout::TRun& run : piece->Runs) {
    const TRectF own = run.Shaped->Ink();
    if (own.IsEmpty()) continue;
    const double baseline = run.Shaped->Baseline();
    ink = ink.United({own.Left + run.X, own.Top, own.Right + run.X, own.Bottom});
    above = std::max(above, baseline - own.Top);
    below = std::max(below, own.Bottom - baseline);
  }
  piece->Visible = !ink.IsEmpty();

  // Across: the ink fills the piece's cells, narrowed when it is wider, so that no glyph
  // leaves them, or widened up to kMaxStretch (a single character never) and centred beyond
  // that, so that the letters stand where their cells are and the edges of the piece, where
  // the caret stands before and after it, are the edges of its ink.
  double sx = 1, tx = (span - width) / 2;
  if (piece->Visible) {
    sx = std::min(span / ink.Width(), n == 1 ? 1.0 : kMaxStretch);
    tx = (span - sx * ink.Width()) / 2 - sx * ink.Left;
  }
  piece->Tx = tx;
  piece->Sx = sx;
  // Down: on the row's baseline, flattened where marks above or tails below would leave the row.
  double sy = 1;
  if (above > 0 && ascent < above) sy = std::min(sy, ascent / above);
  if (below > 0 && rowHeight - ascent < below) sy = std::min(sy, (rowHeight - ascent) / below);
  piece->Sy = sy;
  for (TCodePieceLayout::TRun& run : piece->Runs) run.Ty = ascent - sy * run.Shaped->Baseline();

  // Where each character is drawn: its share of its run, the runs side by side and the
  // outermost ones out to the piece's edges, on whole pixels that two neighbours share.
  piece->Left.assign(size_t(n), 0);
  piece->Right.assign(size_t(n), 0);
  piece->Rtl.assign(size_t(n), false);
  const auto at = [&](double x) {
    return int(std::clamp(std::lround(tx + sx * x), 0L, long(span)));
  };
  double right = width;
  for (size_t r = 0; r < spans.size(); ++r) {
    const TSpan& sp = spans[r];
    const TCodePieceLayout::TRun& run = piece->Runs[r];
    const double runRight = right, runLeft = right - (sp.Hi - sp.Lo);
    right = runLeft;
    const int lo = r + 1 == spans.size() ? 0 : at(runLeft);
    const int hi = r == 0 ? span : std::max(lo, at(runRight));
    // The places between the run's characters, kept in order and inside the run.
    const int count = sp.End - sp.First;
    std::vector<int> place(size_t(count) + 1);
    for (int k = 0; k <= count; ++k) {
      const int x = std::clamp(at(run.X + run.Shaped->CursorX(k)), lo, hi);
      place[size_t(k)] = k == 0       ? x
                         : sp.Forward ? std::max(x, place[size_t(k) - 1])
                                      : std::min(x, place[size_t(k) - 1]);
    }
    place.front() = sp.Forward ? lo : hi;
    place.back() = sp.Forward ? hi : lo;
    for (int k = 0; k < count; ++k) {
      const size_t c = size_t(sp.First + k);
      piece->Left[c] = std::min(place[size_t(k)], place[size_t(k) + 1]);
      piece->Right[c] = std::max(place[size_t(k)], place[size_t(k) + 1]);
      piece->Rtl[c] = !sp.Forward;
    }
  }
  if (pieces_.size() >= kPieceStore) pieces_.clear();
  pieces_.emplace(std::move(key), piece);
  return piece;
}

void TTextDrawer::PaintCells(int x, std::string_view text, const TCodeRowLayout& layout, int rowTop,
                             int rowBottom, const TRect& clip,
                             const std::vector<TCodeCellRun>& runs, bool fill) {
  const int n = int(text.size());
  ToDrawing(text, drawn_);
  const TFontStyles savedStyle = fontStock_->Style();
  std::vector<int> runOf(size_t(n), -1);
  for (size_t r = 0; r < runs.size(); ++r)
    for (int k = std::max(runs[r].First, 0); k < std::min(runs[r].First + runs[r].Count, n); ++k)
      runOf[size_t(k)] = int(r);

  // Each character shows its own run's look where it is drawn: stretches of one look from left
  // to right, so that a selection or a token's colour falls on the letters it holds.
  struct TStretch {
    int Left, Right, Look;
  };
  std::vector<TStretch> looks;
  const auto add = [&](int left, int right, int look) {
    if (right <= left) return;
    if (!looks.empty() && looks.back().Look == look && looks.back().Right == left)
      looks.back().Right = right;
    else
      looks.push_back({left, right, look});
  };
  std::vector<std::pair<int, int>> order;  // (left, character) of a piece's characters
  for (int k = 0; k < n;) {
    if (!layout.InStretch(k)) {
      add(x + layout.Left(k), x + layout.Right(k), runOf[size_t(k)]);
      ++k;
      continue;
    }
    int e = k + 1;
    while (e < n && layout.InStretch(e)) ++e;
    order.clear();
    for (int c = k; c < e; ++c) order.emplace_back(layout.Left(c), c);
    std::sort(order.begin(), order.end());
    for (const auto& [left, c] : order) add(x + left, x + layout.Right(c), runOf[size_t(c)]);
    k = e;
  }

  if (fill)
    for (const TStretch& l : looks) {
      const TRect box = Intersection(TRect{l.Left, rowTop, l.Right, rowBottom}, clip);
      if (l.Look >= 0 && !box.IsEmpty()) dc_->FillRect(box, runs[size_t(l.Look)].Back);
    }

  // Left-to-right characters, one per cell, each run's glyphs only inside its own cells.
  for (const TCodeCellRun& r : runs) {
    const int first = std::clamp(r.First, 0, n), end = std::clamp(r.First + r.Count, 0, n);
    const TRect box = Intersection(
        TRect{x + layout.CellLeft(first), rowTop, x + layout.CellLeft(end), rowBottom}, clip);
    if (box.IsEmpty()) continue;
    placed_.clear();
    for (int k = first; k < end; ++k) {
      // A glyph may reach a little past its cell: the neighbours of the clip are drawn too.
      const int cellLeft = x + layout.CellLeft(k), cellRight = x + layout.CellLeft(k + 1);
      if (cellRight + (cellRight - cellLeft) < box.Left ||
          cellLeft - (cellRight - cellLeft) > box.Right - 1)
        continue;
      if (layout.InStretch(k) || drawn_[size_t(k)] == u' ') continue;
      placed_.push_back({cellLeft, drawn_[size_t(k)]});
    }
    if (placed_.empty()) continue;
    const TSurfaceFont& font = GlyphFont(r.Style);
    TClipScope scope(*dc_, box);
    dc_->DrawChars(font, r.Fore, rowTop + font.Metrics().Ascent, placed_);
  }

  // Right-to-left pieces: each drawn once per look that colours part of it, only where the
  // characters of that look are drawn.
  std::vector<TRect> where;
  for (const TCodeRowLayout::TPiece& p : layout.pieces_) {
    const TCodePieceLayout& shape = *p.Shape;
    const int x0 = x + layout.CellLeft(p.First);
    if (!shape.Visible ||
        Intersection(TRect{x0, rowTop, x + layout.CellLeft(p.End), rowBottom}, clip).IsEmpty())
      continue;
    std::vector<int> done;
    for (int c = p.First; c < p.End; ++c) {
      const int look = runOf[size_t(c)];
      if (std::find(done.begin(), done.end(), look) != done.end()) continue;
      done.push_back(look);
      where.clear();
      for (int k = c; k < p.End; ++k)
        if (runOf[size_t(k)] == look) {
          const TRect box =
              Intersection(TRect{x + layout.Left(k), rowTop, x + layout.Right(k), rowBottom}, clip);
          if (!box.IsEmpty()) where.push_back(box);
        }
      if (where.empty()) continue;
      const TColor color = look < 0 ? color_ : runs[size_t(look)].Fore;
      TClipScope scope(*dc_, where);
      for (const TCodePieceLayout::TRun& run : shape.Runs)
        dc_->DrawShaped(*run.Shaped, color, x0 + shape.Tx + shape.Sx * run.X, rowTop + run.Ty,
                        shape.Sx, shape.Sy);
    }
  }

  // Underline and strike-out: one line through every stretch of the look.
  for (const TStretch& l : looks) {
    if (l.Look < 0) continue;
    const TCodeCellRun& r = runs[size_t(l.Look)];
    if (!(r.Style & (fsUnderline | fsStrikeOut))) continue;
    const TRect box = Intersection(TRect{l.Left, rowTop, l.Right, rowBottom}, clip);
    if (box.IsEmpty()) continue;
    fontStock_->SetStyle(r.Style);
    const TFontMetrics metrics = fontStock_->FontHandle()->Metrics();
    const int baseline = rowTop + metrics.Ascent;
    const int thickness = std::max(1, metrics.LineWidth);
    TClipScope scope(*dc_, box);
    if (r.Style & fsUnderline) {
      const int top = baseline + metrics.UnderlinePos;
      dc_->FillRect({l.Left, top, l.Right, top + thickness}, r.Fore);
    }
    if (r.Style & fsStrikeOut) {
      const int top = baseline - metrics.StrikeOutPos;
      dc_->FillRect({l.Left, top, l.Right, top + thickness}, r.Fore);
    }
  }
  fontStock_->SetStyle(savedStyle);
  currentFont_ = fontStock_->FontHandle();
}

}  // namespace kv::editor
