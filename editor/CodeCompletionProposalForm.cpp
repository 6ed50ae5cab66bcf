// The completion list's form: rows, filter, selection, keys and painting; the row writers.
#include "editor/CodeCompletionProposalForm.h"

#include <algorithm>
#include <array>

#include "platform/Cp1256.h"

namespace kv::editor {

namespace {

// FormMouseWheel counts one notch per 120 units of delta and moves kWheelRows rows per notch.
constexpr int kWheelNotch = 120;
constexpr int kWheelRows = 3;
// The scroll bar's width when there is no window to ask.
constexpr int kScrollBarWidth = 16;

bool Contains(const std::string& set, char c) {
  return c != '\0' && set.find(c) != std::string::npos;
}

// The fonts of one drawing, one per style variant, made as they are first needed.
class TStyleFonts {
 public:
  TStyleFonts(const TFontSystem& fonts, const TFont& base) : fonts_(fonts), base_(base) {}
  // Each style combination is made once per drawing and reused by later runs.
  const TSurfaceFont& Of(TFontStyles style) {
    // Only the four low style bits index the 16 slots. Higher bits are dropped from both the index
    // and the font that is made.
    std::unique_ptr<TSurfaceFont>& font = made_[style & 0x0F];
    if (!font) {
      TFont description = base_;
      description.Style = TFontStyles(style & 0x0F);
      font = fonts_.MakeFont(description);
    }
    return *font;
  }

 private:
  const TFontSystem& fonts_;
  TFont base_;
  std::array<std::unique_ptr<TSurfaceFont>, 16> made_;
};

// Text at (X, Y) as the canvas's plain text output writes it: its cell (the text's advance by
// the font's height) filled with Background first, the text on the cell's baseline. Returns
// the advance.
int TextCell(TDrawSurface& canvas, const TSurfaceFont& font, TColor color, TColor background, int x,
             int y, std::string_view text) {
  // Row text is single-byte code-page text and is converted before it is measured and drawn.
  const std::u16string shown = Cp1256ToUtf16(text);
  const int width = font.TextWidth(shown);
  const TFontMetrics metrics = font.Metrics();
  // The background is filled first, so a selected row's colour shows behind the glyphs.
  canvas.FillRect({x, y, x + width, y + metrics.Height}, background);
  canvas.DrawText(font, color, x, y + metrics.Ascent, shown);
  return width;
}

}  // namespace

// ---- the row writers ----

void PrettyTextOut(TDrawSurface& canvas, const TFont& font, TColor background, int x, int y,
                   const std::string& text, bool selected, const std::string& columnText,
                   bool aligned) {
  // Codes 1 and 2 set a colour, code 3 with a letter sets or clears bold, italic or underline, and
  // a tab toggles bold. Every other character is drawn in runs.
  TStyleFonts fonts(canvas.Fonts(), font);
  TColor color = font.Color;
  TFontStyles style = font.Style;
  bool firstTab = true;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 1 || c == 2) {
      if (i + 3 >= n) break;  // a colour code cut short ends the text
      // Selected rows skip colour codes, so every run keeps the selected text colour.
      if (!selected) {
        const auto b = [&](std::size_t k) {
          return static_cast<TColor>(static_cast<unsigned char>(text[k]));
        };
        // The three bytes build the colour low byte first. Bytes 0x10, 0x20, 0x30 give 0x302010.
        color = b(i + 1) | (b(i + 2) << 8) | (b(i + 3) << 16);
      }
      i += 4;
      continue;
    }
    if (c == 3) {
      // A code 3 at the very end, with no letter after it, ends the text.
      if (i + 1 >= n) break;
      switch (text[i + 1]) {
        case 'B':
          style |= fsBold;
          break;
        case 'b':
          style &= ~fsBold;
          break;
        case 'I':
          style |= fsItalic;
          break;
        case 'i':
          style &= ~fsItalic;
          break;
        case 'U':
          style |= fsUnderline;
          break;
        case 'u':
          style &= ~fsUnderline;
          break;
        default:
          break;
      }
      i += 2;
      continue;
    }
    if (c == '\t') {
      style ^= fsBold;
      // With aligned set, the first tab sets x to the width of columnText in the new style plus 1.
      // This is measured from 0, not from the starting x, so the text after the tab starts at one
      // column in every row.
      if (firstTab && aligned) x = fonts.Of(style).TextWidth(Cp1256ToUtf16(columnText)) + 1;
      firstTab = false;
      ++i;
      continue;
    }
    // A run of plain characters in one style.
    std::size_t j = i;
    while (j < n) {
      const unsigned char d = static_cast<unsigned char>(text[j]);
      if (d == 1 || d == 2 || d == 3 || d == '\t') break;
      ++j;
    }
    x += TextCell(canvas, fonts.Of(style), color, background, x, y,
                  std::string_view(text).substr(i, j - i));
    i = j;
  }
}

// FormatParamList splits at commas outside quotes. For "int a,  'x,y' ,b" with index 1, the result
// is "int a, \t'x,y'\t, b", so PrettyTextOut draws the current parameter in bold.
std::string FormatParamList(const std::string& s, int index) {
  // The parts, split at commas outside quotes; blanks around a part are dropped.
  std::vector<std::string> parts;
  std::string part;
  char quote = '\0';
  bool any = false;
  // An unmatched quote keeps every remaining comma inside the last part.
  for (char c : s) {
    any = true;
    if (quote) {
      if (c == quote) quote = '\0';
      part += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      part += c;
    } else if (c == ',') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Empty input gives no parts and an empty result. "," gives two empty parts.
  if (any) parts.push_back(part);
  std::string result;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string p = parts[k];
    const std::size_t first = p.find_first_not_of(' ');
    p = first == std::string::npos ? std::string()
                                   : p.substr(first, p.find_last_not_of(' ') - first + 1);
    if (k > 0) result += ", ";
    // A negative index or one past the last part marks nothing.
    if (static_cast<int>(k) == index)
      result += "\t" + p + "\t";
    else
      result += p;
  }
  return result;
}

// ---- the form ----

TCodeBaseCompletionProposalForm::TCodeBaseCompletionProposalForm(
    const TCodeCompletionWindowMaker& makeWindow) {
  // The window is made before the fonts are measured, so TextHeightOf uses the window's font
  // system.
  if (makeWindow) window_ = makeWindow(*this);
  titleFont_.Name = "MS Sans Serif";
  titleFont_.SetSize(8);
  titleFont_.Style = fsBold;
  titleFont_.Color = clBtnText;
  font_.Name = "MS Sans Serif";
  font_.SetSize(8);
  titleFontHeight_ = TextHeightOf(titleFont_);
  fontHeight_ = TextHeightOf(font_);
  // The height is the rows plus one frame pixel at the top and one at the bottom;
  // RecalcFormPlacement then adds the title.
  SetBounds(0, 0, 262, fontHeight_ * nbLinesInWindow_ + 2);
  RecalcFormPlacement();
}

TCodeBaseCompletionProposalForm::~TCodeBaseCompletionProposalForm() {
  ReleaseEditor();
  // The window goes first: hiding it on its way must find a form that no longer has an editor.
  window_.reset();
}

// Without a window, heights come from the shared monospace font system.
int TCodeBaseCompletionProposalForm::TextHeightOf(const TFont& font) const {
  const TFontSystem& fonts = window_ ? window_->Fonts() : TMonospaceFonts::Instance();
  return fonts.MakeFont(font)->Metrics().Height;
}

// rowSource_ is filled only by SetCurrentString's filter. If its size no longer matches the rows,
// or the row is out of range, the result is -1.
int TCodeBaseCompletionProposalForm::RowSource(int row) const {
  if (row < 0 || row >= itemList_.Count() || std::size_t(itemList_.Count()) != rowSource_.size())
    return -1;
  return rowSource_[std::size_t(row)];
}

// Setting the same editor again keeps its hook. Switching to another editor releases the old one
// first.
void TCodeBaseCompletionProposalForm::SetCurrentEditor(TCustomCodeEdit* value) {
  if (value == currentEditor_) return;
  ReleaseEditor();
  currentEditor_ = value;
}

// editorHooked_ makes repeated calls harmless. The editor gets its saved caret setting back and
// repaints without the list's focus.
void TCodeBaseCompletionProposalForm::ReleaseEditor() {
  if (!editorHooked_) return;
  editorHooked_ = false;
  if (currentEditor_) {
    currentEditor_->RemoveFocusControl(this);
    currentEditor_->SetAlwaysShowCaret(savedAlwaysShowCaret_);
    currentEditor_->Invalidate();
  }
}

// This is for an editor being destroyed: nothing calls into it. editorHooked_ is cleared first, so
// the ReleaseEditor inside HidePopup leaves it alone.
void TCodeBaseCompletionProposalForm::ForgetEditor() {
  editorHooked_ = false;
  currentEditor_ = nullptr;
  if (Visible()) HidePopup();
}

bool TCodeBaseCompletionProposalForm::Visible() const {
  return window_ ? window_->Visible() : visible_;
}

void TCodeBaseCompletionProposalForm::SetBounds(int left, int top, int width, int height) {
  bounds_ = {left, top, left + width, top + height};
  if (window_) window_->SetBounds(bounds_);
}

void TCodeBaseCompletionProposalForm::SetStaysOnTop(bool value) {
  if (window_) window_->SetStaysOnTop(value);
}

// An empty typed prefix matches every row.
bool TCodeBaseCompletionProposalForm::RowMatches(const std::string& row,
                                                 const std::string& key) const {
  if (currentString_.empty()) return true;
  std::string_view text = row;
  // A pretty-text row is matched from the text after its first tab, not from the column before it.
  if (UsePrettyText) {
    const std::size_t tab = text.find('\t');
    if (tab != std::string_view::npos) text = text.substr(tab + 1);
  }
  if (text.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(text[i]);
    const unsigned char b = static_cast<unsigned char>(key[i]);
    // Both sides are upper-cased before comparing, with the code page's table when Ansi is set and
    // ASCII otherwise.
    const bool same = Ansi ? Cp1256Upper(a) == Cp1256Upper(b)
                           : AsciiUpper(static_cast<char>(a)) == AsciiUpper(static_cast<char>(b));
    if (!same) return false;
  }
  return true;
}

// For a hint display only the text is stored; its rows are not filtered.
void TCodeBaseCompletionProposalForm::SetCurrentString(const std::string& value) {
  currentString_ = value;
  if (displayType_ == ctHint) return;
  const std::string key = CaseSensitive ? value : AsciiLowerCase(value);
  if (MatchText) {
    // Rows put in itemList_ that outnumber the saved source are taken as the new full list before
    // filtering. For example, 40 rows over an empty source are copied.
    if (itemList_.Count() > assignedList_.Count()) assignedList_.Assign(&itemList_);
    itemList_.BeginUpdate();
    try {
      itemList_.Clear();
      rowSource_.clear();
      for (int i = 0; i < assignedList_.Count(); ++i) {
        std::string row = assignedList_.Get(i);
        if (RowMatches(row, key)) {
          itemList_.Add(row);
          rowSource_.push_back(i);
        }
      }
    } catch (...) {
      itemList_.EndUpdate();
      throw;
    }
    itemList_.EndUpdate();
  }
  // Without MatchText the rows stay unfiltered, and the first matching row is selected, or row 0
  // when none matches.
  int first = 0;
  for (int i = 0; i < itemList_.Count(); ++i) {
    if (RowMatches(itemList_.Get(i), key)) {
      first = i;
      break;
    }
  }
  UpdateScrollRange();
  position_ = -1;  // the rows changed: select again whatever was selected
  SetPosition(first);
}

// An empty list pins position_ at 0 and paints nothing. Any other value is clamped to the rows.
void TCodeBaseCompletionProposalForm::SetPosition(int value) {
  const int count = itemList_.Count();
  if (count == 0) {
    position_ = 0;
    return;
  }
  value = std::clamp(value, 0, count - 1);
  if (value == position_) return;
  position_ = value;
  UpdateScrollRange();
  // The view scrolls just far enough to show the row. With 8 visible lines, top row 0 and row 10,
  // the top row becomes 3, showing rows 3 to 10.
  if (value < topRow_)
    SetTopRow(value);
  else if (value > topRow_ + nbLinesInWindow_ - 1)
    SetTopRow(value - nbLinesInWindow_ + 1);
  if (Visible()) OnChangePosition(this, value);
  if (Visible()) PaintRows();
}

// The move stops at either end. With 5 rows at row 3, a page down of 8 lands on row 4.
void TCodeBaseCompletionProposalForm::MoveLine(int delta) {
  const int count = itemList_.Count();
  if (delta > 0)
    SetPosition(position_ + delta < count ? position_ + delta : count - 1);
  else
    SetPosition(position_ + delta > 0 ? position_ + delta : 0);
}

// With 20 rows and 8 lines, the last top row is 12. Fewer rows than lines gives 0.
void TCodeBaseCompletionProposalForm::UpdateScrollRange() {
  scrollMax_ = std::max(0, itemList_.Count() - nbLinesInWindow_);
  topRow_ = std::clamp(topRow_, 0, scrollMax_);
  ShowScrollBar();
}

// The bar sits inside the frame's right edge, below any title. Its page size is never below 1.
void TCodeBaseCompletionProposalForm::ShowScrollBar() {
  if (!window_) return;
  const int barWidth = window_->ScrollBarWidth();
  const TRect place{Width() - barWidth - 1, titleHeight_ + 1, Width() - 1, Height() - 1};
  window_->SetScrollBar(place, scrollVisible_, scrollMax_, std::max(1, nbLinesInWindow_), topRow_);
}

void TCodeBaseCompletionProposalForm::SetScrollBarVisible(bool value) {
  scrollVisible_ = value;
  ShowScrollBar();
}

void TCodeBaseCompletionProposalForm::SetTopRow(int value) {
  value = std::clamp(value, 0, scrollMax_);
  if (value == topRow_) return;
  topRow_ = value;
  ShowScrollBar();
  ScrollChanged(value);
}

// The value is clamped again here because it can come straight from the scroll bar.
void TCodeBaseCompletionProposalForm::ScrollChanged(int value) {
  topRow_ = std::clamp(value, 0, scrollMax_);
  // Keeps the selection among the visible rows.
  if (position_ < topRow_)
    SetPosition(topRow_);
  else if (position_ > topRow_ + nbLinesInWindow_ - 1)
    SetPosition(topRow_ + nbLinesInWindow_ - 1);
  PaintRows();
}

void TCodeBaseCompletionProposalForm::SetNbLinesInWindow(int value) {
  // At least one line keeps the height and the paging steps above zero.
  nbLinesInWindow_ = std::max(1, value);
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetTitle(const std::string& value) {
  title_ = value;
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetFont(const TFont& value) {
  font_ = value;
  // A minimum height of 1 keeps FormMouseDown's division by the row height valid.
  fontHeight_ = std::max(1, TextHeightOf(font_));
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetTitleFont(const TFont& value) {
  titleFont_ = value;
  titleFontHeight_ = TextHeightOf(titleFont_);
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::RecalcFormPlacement() {
  // A title adds its font height plus 2. With no title, no band is added.
  titleHeight_ = title_.empty() ? 0 : titleFontHeight_ + 2;
  const int h = fontHeight_ * nbLinesInWindow_ + 2 + titleHeight_;
  Resize(Width(), h);
  UpdateScrollRange();
  const int barWidth = window_ ? window_->ScrollBarWidth() : kScrollBarWidth;
  // The rows area is the inside of the frame minus the scroll bar. A width of 262 with a 16-pixel
  // bar gives 244.
  SetBitmapSize(Width() - barWidth - 2, h - 2 - titleHeight_);
}

void TCodeBaseCompletionProposalForm::SetBitmapSize(int width, int height) {
  bitmapWidth_ = std::max(1, width);
  bitmapHeight_ = std::max(1, height);
}

// With no window there is no screen to fit.
void TCodeBaseCompletionProposalForm::AdjustToScreen() {
  if (!window_) return;  // no screen to fit
  const TRect area = window_->WorkArea({Left(), Top()});
  if (area.IsEmpty()) return;
  int left = Left();
  int top = Top();
  // A list that would cross the right edge moves to the left of the anchor, but not past the work
  // area's left edge.
  if (left + Width() > area.Right) left = std::max(area.Left, left - Width());
  if (top + Height() > area.Bottom) {
    // Flips above the caret line (the anchor is one line below the caret).
    const int lineHeight = currentEditor_ ? currentEditor_->LineHeight() : 0;
    top = top - Height() - lineHeight;
  }
  MoveTo(left, top);
}

void TCodeBaseCompletionProposalForm::PaintRows() {
  // Only the rows' area changes: the frame, the title and the scroll bar keep their pixels.
  if (!window_) return;
  const int top = (displayType_ == ctCode ? titleHeight_ : 0) + 1;
  window_->Invalidate({1, top, 1 + bitmapWidth_, top + bitmapHeight_});
}

// Each row fills one fontHeight_ band from the area's top.
void TCodeBaseCompletionProposalForm::RenderRows(TDrawSurface& canvas, const TRect& area) {
  TClipScope clip(canvas, area);
  const int x0 = area.Left, y0 = area.Top;
  canvas.FillRect(area, ClBackground);
  const int count = itemList_.Count();
  TStyleFonts fonts(canvas.Fonts(), font_);
  if (displayType_ == ctCode) {
    // The scroll range is rechecked against the current row count before the top row is used.
    UpdateScrollRange();
    const int rows = std::min(nbLinesInWindow_, count);
    for (int i = 0; i < rows; ++i) {
      const int r = topRow_ + i;
      if (r >= count) break;
      const TRect band{x0, y0 + fontHeight_ * i, area.Right, y0 + fontHeight_ * (i + 1)};
      const bool selected = r == position_;
      TFont font = font_;
      TColor background = ClBackground;
      if (selected) {
        background = ClSelect;
        canvas.FillRect(band, background);
        font.Color = ClSelectedText;
      }
      // An OnPaintItem handler that sets customDraw keeps its own drawing of the band.
      bool customDraw = false;
      OnPaintItem(r, canvas, band, customDraw);
      if (customDraw) continue;
      const std::string row = itemList_.Get(r);
      // Pretty rows line up after the width of BiggestWord.
      if (UsePrettyText)
        PrettyTextOut(canvas, font, background, x0 + 1, band.Top, row, selected, BiggestWord, true);
      else
        TextCell(canvas, fonts.Of(font.Style), font.Color, background, x0 + 2, band.Top, row);
    }
  } else {
    // Hint and parameter displays draw every row with no selection or scrolling. Parameter rows
    // have the current index in bold.
    for (int i = 0; i < count; ++i) {
      const std::string row = displayType_ == ctParams
                                  ? FormatParamList(itemList_.Get(i), CurrentIndex)
                                  : itemList_.Get(i);
      PrettyTextOut(canvas, font_, ClBackground, x0 + 3, y0 + fontHeight_ * i + 1, row, false,
                    std::string(), false);
    }
  }
}

void TCodeBaseCompletionProposalForm::Paint(TDrawSurface& canvas, const TRect& clipRect) {
  TClipScope clip(canvas, clipRect);
  const int w = Width(), h = Height();
  // The frame: one black line along each edge.
  canvas.Line({0, 0}, {w - 1, 0}, clBlack);
  canvas.Line({w - 1, 0}, {w - 1, h - 1}, clBlack);
  canvas.Line({w - 1, h - 1}, {0, h - 1}, clBlack);
  canvas.Line({0, h - 1}, {0, 0}, clBlack);
  const int rowsTop = (displayType_ == ctCode ? titleHeight_ : 0) + 1;
  RenderRows(canvas, {1, rowsTop, 1 + bitmapWidth_, rowsTop + bitmapHeight_});
  // Only a code list with a title gets the title band.
  if (displayType_ != ctCode || title_.empty()) return;
  const TRect band{1, 1, w - 1, titleHeight_ + 1};
  canvas.FillRect(band, ClTitleBackground);
  // The band gets a raised bevel: light on the top and left edges, shadow on the bottom and right
  // edges.
  canvas.Line({band.Left, band.Bottom - 1}, {band.Left, band.Top}, clBtnHighlight);
  canvas.Line({band.Left, band.Top}, {band.Right - 1, band.Top}, clBtnHighlight);
  canvas.Line({band.Right - 1, band.Top}, {band.Right - 1, band.Bottom - 1}, clBtnShadow);
  canvas.Line({band.Right - 1, band.Bottom - 1}, {band.Left, band.Bottom - 1}, clBtnShadow);
  const std::unique_ptr<TSurfaceFont> font = canvas.Fonts().MakeFont(titleFont_);
  const std::u16string text = Cp1256ToUtf16(title_);
  int x = 2;
  // A centred title never starts left of x = 2.
  if (CenterTitle) x = std::max(2, (w - font->TextWidth(text)) / 2);
  TClipScope inBand(canvas, {band.Left + 1, band.Top + 1, band.Right - 1, band.Bottom - 1});
  canvas.DrawText(*font, titleFont_.Color, x, band.Top + 1 + font->Metrics().Ascent, text);
}

void TCodeBaseCompletionProposalForm::ShowPopup(bool activate) {
  // This is cleared so that a deactivation arriving before this list was ever activated does not
  // close it.
  wasActive_ = false;
  if (displayType_ == ctCode && currentEditor_ && !editorHooked_) {
    // The editor keeps its focused look and its caret while the list has the keys.
    currentEditor_->AddFocusControl(this);
    savedAlwaysShowCaret_ = currentEditor_->AlwaysShowCaret();
    currentEditor_->SetAlwaysShowCaret(true);
    editorHooked_ = true;
  }
  if (window_)
    window_->Show(activate);
  else
    visible_ = true;
  PaintRows();
}

// With no window, WindowHidden is called directly. The closing ReleaseEditor still runs when the
// list was already hidden.
void TCodeBaseCompletionProposalForm::HidePopup() {
  if (Visible()) {
    if (window_) {
      window_->Hide();
    } else {
      visible_ = false;
      WindowHidden();
    }
  }
  ReleaseEditor();
}

void TCodeBaseCompletionProposalForm::WindowHidden() { ReleaseEditor(); }

void TCodeBaseCompletionProposalForm::WindowActivated() { wasActive_ = true; }

// Only a list that was activated after it was shown closes here. A parameter hint stays open.
void TCodeBaseCompletionProposalForm::WindowDeactivated() {
  // A list that loses the activation (a click elsewhere) goes away.
  if (wasActive_ && Visible() && displayType_ != ctParams) HidePopup();
  wasActive_ = false;
}

void TCodeBaseCompletionProposalForm::TimerTick() { OnTimer(this); }

// An interval of 0 would stop the window's timer, so at least 1 is used. A windowless form only
// sets the flag, and no tick follows.
void TCodeBaseCompletionProposalForm::StartTimer(int interval) {
  if (window_)
    window_->SetTimer(std::max(1, interval));
  else
    timerActive_ = true;
}

void TCodeBaseCompletionProposalForm::StopTimer() {
  if (window_)
    window_->SetTimer(0);
  else
    timerActive_ = false;
}

bool TCodeBaseCompletionProposalForm::TimerActive() const {
  return window_ ? window_->TimerActive() : timerActive_;
}

bool TCodeBaseCompletionProposalForm::ProgramActive() const {
  return window_ && window_->ProgramActive();
}

void TCodeBaseCompletionProposalForm::Flush() {
  if (window_) window_->Flush();
}

// closedByKeyDown_ records whether this key-down closed the list, for the character that follows.
void TCodeBaseCompletionProposalForm::FormKeyDown(TVirtualKey& key, TShiftState shift) {
  const bool wasVisible = Visible();
  closedByKeyDown_ = false;
  const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
  switch (displayType_) {
    case ctCode:
      switch (key) {
        case VK_BACK:
          if (mods != ssNone) break;
          // Backspace on an empty prefix closes the list and deletes the editor's character.
          // Otherwise the prefix loses its last character, and OnKeyDelete removes the same
          // character from the text.
          if (currentString_.empty()) {
            OnCancel(this);
            if (currentEditor_) currentEditor_->CommandProcessor(ecDeleteLastChar, '\0', nullptr);
          } else {
            std::string s = currentString_;
            s.pop_back();
            SetCurrentString(s);
            OnKeyDelete(this);
          }
          break;
        case VK_TAB:
        case VK_RETURN:
        case VK_SPACE:
          OnValidate(this, shift, '\0');
          break;
        case VK_ESCAPE:
          OnCancel(this);
          break;
        case VK_PRIOR:
          MoveLine(-nbLinesInWindow_);
          break;
        case VK_NEXT:
          MoveLine(nbLinesInWindow_);
          break;
        case VK_END:
          SetPosition(itemList_.Count() - 1);
          break;
        case VK_HOME:
          SetPosition(0);
          break;
        case VK_LEFT:
        case VK_RIGHT: {
          // The editor is kept in a local before OnCancel runs, and then receives the caret move.
          TCustomCodeEdit* editor = currentEditor_;
          OnCancel(this);
          if (editor) editor->CommandProcessor(key == VK_LEFT ? ecLeft : ecRight, '\0', nullptr);
          break;
        }
        case VK_UP:
          if (mods & ssCtrl)
            SetPosition(0);
          else
            MoveLine(-1);
          break;
        case VK_DOWN:
          if (mods & ssCtrl)
            SetPosition(itemList_.Count() - 1);
          else
            MoveLine(1);
          break;
        default:
          break;
      }
      break;
    case ctHint:
      break;
    case ctParams:
      switch (key) {
        case VK_BACK:
          OnKeyDelete(this);
          break;
        case VK_ESCAPE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
          OnCancel(this);
          HidePopup();
          break;
        default:
          break;
      }
      break;
  }
  // Space accepting closes the list; the space character that follows is then typed once by
  // FormKeyPress.
  closedByKeyDown_ = wasVisible && !Visible();
  if (Visible()) PaintRows();
}

// Visible() is read before any handler runs, so a list closed by its own key-down goes to the
// first branch.
void TCodeBaseCompletionProposalForm::FormKeyPress(char& key) {
  const unsigned char c = static_cast<unsigned char>(key);
  if (!Visible()) {
    // The key-down has closed the list (Space accepting, say): its character, when it is one,
    // is typed into the editor once.
    if (closedByKeyDown_ && c >= 32 && c != 127) OnKeyPress(this, key);
    closedByKeyDown_ = false;
    return;
  }
  closedByKeyDown_ = false;
  switch (displayType_) {
    case ctCode:
      if (c == 8) {
        OnKeyPress(this, key);
      } else if (c >= 32 && c <= 122) {
        // An end-of-token character accepts first, with the character as endToken. It is still
        // added to the prefix and typed.
        if (Contains(EndOfTokenChr, key)) OnValidate(this, ssNone, key);
        SetCurrentString(currentString_ + key);
        OnKeyPress(this, key);
      } else {
        // Control characters other than 8 cancel the list and are not typed.
        OnCancel(this);
        // A character the list does not take (an Arabic letter, "{") still reaches the text.
        if (c >= 123 && c != 127) OnKeyPress(this, key);
      }
      break;
    case ctHint:
      OnKeyPress(this, key);
      OnCancel(this);
      HidePopup();
      break;
    case ctParams:
      if (c == 8) {
        OnKeyPress(this, key);
      } else if (c == 27) {
        HidePopup();
        OnCancel(this);
      } else if (c >= 32 && c <= 122 && Contains(TriggerChars, key) && OnParameterToken) {
        int level = CurrentLevel;
        int index = CurrentIndex;
        std::string display = currentString_;
        OnParameterToken(this, CurrentIndex, level, index, key, display);
        CurrentLevel = level;
        CurrentIndex = index;
        SetCurrentString(display);
      }
      break;
  }
  if (Visible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::WindowKeyPress(TVirtualKey key, TShiftState shift,
                                                     std::u16string_view text) {
  closedByKeyDown_ = false;
  if (key != 0) FormKeyDown(key, shift);
  const bool alt = shift & ssAlt;
  const bool ctrl = shift & ssCtrl;
  // Exactly one of Alt and Ctrl suppresses the text. With both or neither held, the text is typed.
  if (alt != ctrl) return;  // Alt or Ctrl combinations type nothing
  TypeCharacters(text);
}

// Input-method text has no key-down, so only the characters are handled.
void TCodeBaseCompletionProposalForm::WindowInput(std::u16string_view text) {
  closedByKeyDown_ = false;
  TypeCharacters(text);
}

// Each UTF-16 unit becomes one code-page byte and is handled as a typed character. A '?' that did
// not come from '?' is dropped.
void TCodeBaseCompletionProposalForm::TypeCharacters(std::u16string_view text) {
  for (const char16_t ch : text) {
    const unsigned char b = UnicodeToCp1256(ch);
    if (b == '?' && ch != u'?') continue;  // not in the code page
    char c = static_cast<char>(b);
    FormKeyPress(c);
  }
}

void TCodeBaseCompletionProposalForm::FormMouseDown(int x, int y) {
  if (displayType_ != ctCode || fontHeight_ <= 0) return;
  // The title band and the top frame pixel are subtracted before dividing by the row height. With
  // no title, a row height of 13 and y = 30, the click selects the second row below the top row;
  // SetPosition clamps clicks below the last row.
  const int dy = y - titleHeight_ - 1;
  // A click in the title band selects the first visible row.
  const int row = TopRow() + (dy < 0 ? 0 : dy / fontHeight_);
  SetPosition(row);
  if (currentEditor_) currentEditor_->Invalidate();
  PaintRows();
}

void TCodeBaseCompletionProposalForm::FormDblClick() { OnDblClick(this); }

void TCodeBaseCompletionProposalForm::FormMouseWheel(TShiftState shift, int delta) {
  WheelAccumulator += delta;
  // Partial deltas build up across calls. Two deltas of 60 make one notch, and integer division
  // keeps the remainder's sign.
  const int notches = WheelAccumulator / kWheelNotch;
  WheelAccumulator -= notches * kWheelNotch;
  if (notches == 0) return;
  // Ctrl pages by the window's lines; otherwise kWheelRows rows, never more than one window. A
  // positive delta moves up, so -240 moves down 6 rows.
  int step = (shift & ssCtrl) ? nbLinesInWindow_ : kWheelRows;
  step = std::min(step, nbLinesInWindow_);
  SetPosition(position_ - step * notches);
  PaintRows();
}

}  // namespace kv::editor
