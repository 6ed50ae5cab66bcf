// The completion list's form: rows, filter, selection, keys and painting; the row writers.
#include "editor/CodeCompletionProposalForm.h"

#include <algorithm>
#include <array>

#include "platform/Cp1256.h"

namespace kv::editor {

namespace {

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
  const TSurfaceFont& Of(TFontStyles style) {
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
  const std::u16string shown = Cp1256ToUtf16(text);
  const int width = font.TextWidth(shown);
  const TFontMetrics metrics = font.Metrics();
  canvas.FillRect({x, y, x + width, y + metrics.Height}, background);
  canvas.DrawText(font, color, x, y + metrics.Ascent, shown);
  return width;
}

}  // namespace

// ---- the row writers ----

void PrettyTextOut(TDrawSurface& Canvas, const TFont& Font, TColor Background, int X, int Y,
                   const std::string& Text, bool Selected, const std::string& ColumnText,
                   bool Aligned) {
  TStyleFonts fonts(Canvas.Fonts(), Font);
  TColor color = Font.Color;
  TFontStyles style = Font.Style;
  bool firstTab = true;
  const std::size_t n = Text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c == 1 || c == 2) {
      if (i + 3 >= n) break;  // a colour code cut short ends the text
      if (!Selected) {
        const auto b = [&](std::size_t k) {
          return static_cast<TColor>(static_cast<unsigned char>(Text[k]));
        };
        color = b(i + 1) | (b(i + 2) << 8) | (b(i + 3) << 16);
      }
      i += 4;
      continue;
    }
    if (c == 3) {
      if (i + 1 >= n) break;
      switch (Text[i + 1]) {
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
      if (firstTab && Aligned) X = fonts.Of(style).TextWidth(Cp1256ToUtf16(ColumnText)) + 1;
      firstTab = false;
      ++i;
      continue;
    }
    // A run of plain characters in one style.
    std::size_t j = i;
    while (j < n) {
      const unsigned char d = static_cast<unsigned char>(Text[j]);
      if (d == 1 || d == 2 || d == 3 || d == '\t') break;
      ++j;
    }
    X += TextCell(Canvas, fonts.Of(style), color, Background, X, Y,
                  std::string_view(Text).substr(i, j - i));
    i = j;
  }
}

std::string FormatParamList(const std::string& S, int Index) {
  // The parts, split at commas outside quotes; blanks around a part are dropped.
  std::vector<std::string> parts;
  std::string part;
  char quote = '\0';
  bool any = false;
  for (char c : S) {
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
  if (any) parts.push_back(part);
  std::string result;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string p = parts[k];
    const std::size_t first = p.find_first_not_of(' ');
    p = first == std::string::npos ? std::string()
                                   : p.substr(first, p.find_last_not_of(' ') - first + 1);
    if (k > 0) result += ", ";
    if (static_cast<int>(k) == Index)
      result += "\t" + p + "\t";
    else
      result += p;
  }
  return result;
}

// ---- the form ----

TCodeBaseCompletionProposalForm::TCodeBaseCompletionProposalForm(
    const TCodeCompletionWindowMaker& makeWindow) {
  if (makeWindow) window_ = makeWindow(*this);
  titleFont_.Name = "MS Sans Serif";
  titleFont_.SetSize(8);
  titleFont_.Style = fsBold;
  titleFont_.Color = clBtnText;
  font_.Name = "MS Sans Serif";
  font_.SetSize(8);
  titleFontHeight_ = TextHeightOf(titleFont_);
  fontHeight_ = TextHeightOf(font_);
  SetBounds(0, 0, 262, fontHeight_ * nbLinesInWindow_ + 2);
  RecalcFormPlacement();
}

TCodeBaseCompletionProposalForm::~TCodeBaseCompletionProposalForm() {
  ReleaseEditor();
  // The window goes first: hiding it on its way must find a form that no longer has an editor.
  window_.reset();
}

int TCodeBaseCompletionProposalForm::TextHeightOf(const TFont& font) const {
  const TFontSystem& fonts = window_ ? window_->Fonts() : TMonospaceFonts::Instance();
  return fonts.MakeFont(font)->Metrics().Height;
}

int TCodeBaseCompletionProposalForm::RowSource(int Row) const {
  if (Row < 0 || Row >= itemList_.Count() || std::size_t(itemList_.Count()) != rowSource_.size())
    return -1;
  return rowSource_[std::size_t(Row)];
}

void TCodeBaseCompletionProposalForm::SetCurrentEditor(TCustomCodeEdit* Value) {
  if (Value == currentEditor_) return;
  ReleaseEditor();
  currentEditor_ = Value;
}

void TCodeBaseCompletionProposalForm::ReleaseEditor() {
  if (!editorHooked_) return;
  editorHooked_ = false;
  if (currentEditor_) {
    currentEditor_->RemoveFocusControl(this);
    currentEditor_->SetAlwaysShowCaret(savedAlwaysShowCaret_);
    currentEditor_->Invalidate();
  }
}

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

void TCodeBaseCompletionProposalForm::SetStaysOnTop(bool Value) {
  if (window_) window_->SetStaysOnTop(Value);
}

bool TCodeBaseCompletionProposalForm::RowMatches(const std::string& Row,
                                                 const std::string& Key) const {
  if (currentString_.empty()) return true;
  std::string_view text = Row;
  if (UsePrettyText) {
    const std::size_t tab = text.find('\t');
    if (tab != std::string_view::npos) text = text.substr(tab + 1);
  }
  if (text.size() < Key.size()) return false;
  for (std::size_t i = 0; i < Key.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(text[i]);
    const unsigned char b = static_cast<unsigned char>(Key[i]);
    const bool same = Ansi ? Cp1256Upper(a) == Cp1256Upper(b)
                           : AsciiUpper(static_cast<char>(a)) == AsciiUpper(static_cast<char>(b));
    if (!same) return false;
  }
  return true;
}

void TCodeBaseCompletionProposalForm::SetCurrentString(const std::string& Value) {
  currentString_ = Value;
  if (displayType_ == ctHint) return;
  const std::string key = CaseSensitive ? Value : AsciiLowerCase(Value);
  if (MatchText) {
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

void TCodeBaseCompletionProposalForm::SetPosition(int Value) {
  const int count = itemList_.Count();
  if (count == 0) {
    position_ = 0;
    return;
  }
  Value = std::clamp(Value, 0, count - 1);
  if (Value == position_) return;
  position_ = Value;
  UpdateScrollRange();
  if (Value < topRow_)
    SetTopRow(Value);
  else if (Value > topRow_ + nbLinesInWindow_ - 1)
    SetTopRow(Value - nbLinesInWindow_ + 1);
  if (Visible()) OnChangePosition(this, Value);
  if (Visible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::MoveLine(int Delta) {
  const int count = itemList_.Count();
  if (Delta > 0)
    SetPosition(position_ + Delta < count ? position_ + Delta : count - 1);
  else
    SetPosition(position_ + Delta > 0 ? position_ + Delta : 0);
}

void TCodeBaseCompletionProposalForm::UpdateScrollRange() {
  scrollMax_ = std::max(0, itemList_.Count() - nbLinesInWindow_);
  topRow_ = std::clamp(topRow_, 0, scrollMax_);
  ShowScrollBar();
}

void TCodeBaseCompletionProposalForm::ShowScrollBar() {
  if (!window_) return;
  const int barWidth = window_->ScrollBarWidth();
  const TRect place{Width() - barWidth - 1, titleHeight_ + 1, Width() - 1, Height() - 1};
  window_->SetScrollBar(place, scrollVisible_, scrollMax_, std::max(1, nbLinesInWindow_), topRow_);
}

void TCodeBaseCompletionProposalForm::SetScrollBarVisible(bool Value) {
  scrollVisible_ = Value;
  ShowScrollBar();
}

void TCodeBaseCompletionProposalForm::SetTopRow(int Value) {
  Value = std::clamp(Value, 0, scrollMax_);
  if (Value == topRow_) return;
  topRow_ = Value;
  ShowScrollBar();
  ScrollChanged(Value);
}

void TCodeBaseCompletionProposalForm::ScrollChanged(int Value) {
  topRow_ = std::clamp(Value, 0, scrollMax_);
  // Keeps the selection among the visible rows.
  if (position_ < topRow_)
    SetPosition(topRow_);
  else if (position_ > topRow_ + nbLinesInWindow_ - 1)
    SetPosition(topRow_ + nbLinesInWindow_ - 1);
  PaintRows();
}

void TCodeBaseCompletionProposalForm::SetNbLinesInWindow(int Value) {
  nbLinesInWindow_ = std::max(1, Value);
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetTitle(const std::string& Value) {
  title_ = Value;
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetFont(const TFont& Value) {
  font_ = Value;
  fontHeight_ = std::max(1, TextHeightOf(font_));
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::SetTitleFont(const TFont& Value) {
  titleFont_ = Value;
  titleFontHeight_ = TextHeightOf(titleFont_);
  RecalcFormPlacement();
}

void TCodeBaseCompletionProposalForm::RecalcFormPlacement() {
  titleHeight_ = title_.empty() ? 0 : titleFontHeight_ + 2;
  const int h = fontHeight_ * nbLinesInWindow_ + 2 + titleHeight_;
  Resize(Width(), h);
  UpdateScrollRange();
  const int barWidth = window_ ? window_->ScrollBarWidth() : kScrollBarWidth;
  SetBitmapSize(Width() - barWidth - 2, h - 2 - titleHeight_);
}

void TCodeBaseCompletionProposalForm::SetBitmapSize(int Width, int Height) {
  bitmapWidth_ = std::max(1, Width);
  bitmapHeight_ = std::max(1, Height);
}

void TCodeBaseCompletionProposalForm::AdjustToScreen() {
  if (!window_) return;  // no screen to fit
  const TRect area = window_->WorkArea({Left(), Top()});
  if (area.IsEmpty()) return;
  int left = Left();
  int top = Top();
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

void TCodeBaseCompletionProposalForm::RenderRows(TDrawSurface& Canvas, const TRect& Area) {
  TClipScope clip(Canvas, Area);
  const int x0 = Area.Left, y0 = Area.Top;
  Canvas.FillRect(Area, ClBackground);
  const int count = itemList_.Count();
  TStyleFonts fonts(Canvas.Fonts(), font_);
  if (displayType_ == ctCode) {
    UpdateScrollRange();
    const int rows = std::min(nbLinesInWindow_, count);
    for (int i = 0; i < rows; ++i) {
      const int r = topRow_ + i;
      if (r >= count) break;
      const TRect band{x0, y0 + fontHeight_ * i, Area.Right, y0 + fontHeight_ * (i + 1)};
      const bool selected = r == position_;
      TFont font = font_;
      TColor background = ClBackground;
      if (selected) {
        background = ClSelect;
        Canvas.FillRect(band, background);
        font.Color = ClSelectedText;
      }
      bool customDraw = false;
      OnPaintItem(r, Canvas, band, customDraw);
      if (customDraw) continue;
      const std::string row = itemList_.Get(r);
      if (UsePrettyText)
        PrettyTextOut(Canvas, font, background, x0 + 1, band.Top, row, selected, BiggestWord, true);
      else
        TextCell(Canvas, fonts.Of(font.Style), font.Color, background, x0 + 2, band.Top, row);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const std::string row = displayType_ == ctParams
                                  ? FormatParamList(itemList_.Get(i), CurrentIndex)
                                  : itemList_.Get(i);
      PrettyTextOut(Canvas, font_, ClBackground, x0 + 3, y0 + fontHeight_ * i + 1, row, false,
                    std::string(), false);
    }
  }
}

void TCodeBaseCompletionProposalForm::Paint(TDrawSurface& Canvas, const TRect& Clip) {
  TClipScope clip(Canvas, Clip);
  const int w = Width(), h = Height();
  // The frame: one black line along each edge.
  Canvas.Line({0, 0}, {w - 1, 0}, clBlack);
  Canvas.Line({w - 1, 0}, {w - 1, h - 1}, clBlack);
  Canvas.Line({w - 1, h - 1}, {0, h - 1}, clBlack);
  Canvas.Line({0, h - 1}, {0, 0}, clBlack);
  const int rowsTop = (displayType_ == ctCode ? titleHeight_ : 0) + 1;
  RenderRows(Canvas, {1, rowsTop, 1 + bitmapWidth_, rowsTop + bitmapHeight_});
  if (displayType_ != ctCode || title_.empty()) return;
  const TRect band{1, 1, w - 1, titleHeight_ + 1};
  Canvas.FillRect(band, ClTitleBackground);
  Canvas.Line({band.Left, band.Bottom - 1}, {band.Left, band.Top}, clBtnHighlight);
  Canvas.Line({band.Left, band.Top}, {band.Right - 1, band.Top}, clBtnHighlight);
  Canvas.Line({band.Right - 1, band.Top}, {band.Right - 1, band.Bottom - 1}, clBtnShadow);
  Canvas.Line({band.Right - 1, band.Bottom - 1}, {band.Left, band.Bottom - 1}, clBtnShadow);
  const std::unique_ptr<TSurfaceFont> font = Canvas.Fonts().MakeFont(titleFont_);
  const std::u16string text = Cp1256ToUtf16(title_);
  int x = 2;
  if (CenterTitle) x = std::max(2, (w - font->TextWidth(text)) / 2);
  TClipScope inBand(Canvas, {band.Left + 1, band.Top + 1, band.Right - 1, band.Bottom - 1});
  Canvas.DrawText(*font, titleFont_.Color, x, band.Top + 1 + font->Metrics().Ascent, text);
}

void TCodeBaseCompletionProposalForm::ShowPopup(bool activate) {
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

void TCodeBaseCompletionProposalForm::WindowDeactivated() {
  // A list that loses the activation (a click elsewhere) goes away.
  if (wasActive_ && Visible() && displayType_ != ctParams) HidePopup();
  wasActive_ = false;
}

void TCodeBaseCompletionProposalForm::TimerTick() { OnTimer(this); }

void TCodeBaseCompletionProposalForm::StartTimer(int Interval) {
  if (window_)
    window_->SetTimer(std::max(1, Interval));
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

void TCodeBaseCompletionProposalForm::FormKeyDown(TVirtualKey& Key, TShiftState Shift) {
  const bool wasVisible = Visible();
  closedByKeyDown_ = false;
  const TShiftState mods = Shift & (ssShift | ssCtrl | ssAlt);
  switch (displayType_) {
    case ctCode:
      switch (Key) {
        case VK_BACK:
          if (mods != ssNone) break;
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
          OnValidate(this, Shift, '\0');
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
          TCustomCodeEdit* editor = currentEditor_;
          OnCancel(this);
          if (editor) editor->CommandProcessor(Key == VK_LEFT ? ecLeft : ecRight, '\0', nullptr);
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
      switch (Key) {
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
  closedByKeyDown_ = wasVisible && !Visible();
  if (Visible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::FormKeyPress(char& Key) {
  const unsigned char c = static_cast<unsigned char>(Key);
  if (!Visible()) {
    // The key-down has closed the list (Space accepting, say): its character, when it is one,
    // is typed into the editor once.
    if (closedByKeyDown_ && c >= 32 && c != 127) OnKeyPress(this, Key);
    closedByKeyDown_ = false;
    return;
  }
  closedByKeyDown_ = false;
  switch (displayType_) {
    case ctCode:
      if (c == 8) {
        OnKeyPress(this, Key);
      } else if (c >= 32 && c <= 122) {
        if (Contains(EndOfTokenChr, Key)) OnValidate(this, ssNone, Key);
        SetCurrentString(currentString_ + Key);
        OnKeyPress(this, Key);
      } else {
        OnCancel(this);
        // A character the list does not take (an Arabic letter, "{") still reaches the text.
        if (c >= 123 && c != 127) OnKeyPress(this, Key);
      }
      break;
    case ctHint:
      OnKeyPress(this, Key);
      OnCancel(this);
      HidePopup();
      break;
    case ctParams:
      if (c == 8) {
        OnKeyPress(this, Key);
      } else if (c == 27) {
        HidePopup();
        OnCancel(this);
      } else if (c >= 32 && c <= 122 && Contains(TriggerChars, Key) && OnParameterToken) {
        int level = CurrentLevel;
        int index = CurrentIndex;
        std::string display = currentString_;
        OnParameterToken(this, CurrentIndex, level, index, Key, display);
        CurrentLevel = level;
        CurrentIndex = index;
        SetCurrentString(display);
      }
      break;
  }
  if (Visible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::WindowKeyPress(TVirtualKey Key, TShiftState Shift,
                                                     std::u16string_view Text) {
  closedByKeyDown_ = false;
  if (Key != 0) FormKeyDown(Key, Shift);
  const bool alt = Shift & ssAlt;
  const bool ctrl = Shift & ssCtrl;
  if (alt != ctrl) return;  // Alt or Ctrl combinations type nothing
  TypeCharacters(Text);
}

void TCodeBaseCompletionProposalForm::WindowInput(std::u16string_view Text) {
  closedByKeyDown_ = false;
  TypeCharacters(Text);
}

void TCodeBaseCompletionProposalForm::TypeCharacters(std::u16string_view Text) {
  for (const char16_t ch : Text) {
    const unsigned char b = UnicodeToCp1256(ch);
    if (b == '?' && ch != u'?') continue;  // not in the code page
    char c = static_cast<char>(b);
    FormKeyPress(c);
  }
}

void TCodeBaseCompletionProposalForm::FormMouseDown(int X, int Y) {
  if (displayType_ != ctCode || fontHeight_ <= 0) return;
  const int dy = Y - titleHeight_ - 1;
  // A click in the title band selects the first visible row.
  const int row = TopRow() + (dy < 0 ? 0 : dy / fontHeight_);
  SetPosition(row);
  if (currentEditor_) currentEditor_->Invalidate();
  PaintRows();
}

void TCodeBaseCompletionProposalForm::FormDblClick() { OnDblClick(this); }

void TCodeBaseCompletionProposalForm::FormMouseWheel(TShiftState Shift, int Delta) {
  WheelAccumulator += Delta;
  const int notches = WheelAccumulator / kWheelNotch;
  WheelAccumulator -= notches * kWheelNotch;
  if (notches == 0) return;
  int step = (Shift & ssCtrl) ? nbLinesInWindow_ : kWheelRows;
  step = std::min(step, nbLinesInWindow_);
  SetPosition(position_ - step * notches);
  PaintRows();
}

}  // namespace kv::editor
