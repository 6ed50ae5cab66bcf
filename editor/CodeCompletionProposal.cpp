// The completion list: the popup window, its owner component, and the editor attachment.
#include "editor/CodeCompletionProposal.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/Cp1256.h"
#include "platform/qt/Canvas.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtKeys.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

constexpr const char* kSampleText = "CompletionProposal";
constexpr int kWheelNotch = 120;
constexpr int kWheelRows = 3;

bool Contains(const std::string& set, char c) {
  return c != '\0' && set.find(c) != std::string::npos;
}

int TextHeightOf(const TFont& font) { return QFontMetrics(ToQFont(font)).height(); }

// The screen point of an editor's client point.
QPoint EditorToScreen(TCustomCodeEdit* editor, TPoint p) {
  if (auto* area = dynamic_cast<QAbstractScrollArea*>(editor))
    return area->viewport()->mapToGlobal(QPoint(p.X, p.Y));
  if (auto* widget = dynamic_cast<QWidget*>(editor)) return widget->mapToGlobal(QPoint(p.X, p.Y));
  return {p.X, p.Y};
}

}  // namespace

// ---- the formatted-text writer ----

void PrettyTextOut(TCanvas& Canvas, int X, int Y, const std::string& Text, bool Selected,
                   const std::string& ColumnText, bool Aligned) {
  const TFont oldFont = Canvas.Font;
  const TBrush oldBrush = Canvas.Brush;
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
        Canvas.Font.Color = b(i + 1) | (b(i + 2) << 8) | (b(i + 3) << 16);
      }
      i += 4;
      continue;
    }
    if (c == 3) {
      if (i + 1 >= n) break;
      switch (Text[i + 1]) {
        case 'B':
          Canvas.Font.Style |= fsBold;
          break;
        case 'b':
          Canvas.Font.Style &= ~fsBold;
          break;
        case 'I':
          Canvas.Font.Style |= fsItalic;
          break;
        case 'i':
          Canvas.Font.Style &= ~fsItalic;
          break;
        case 'U':
          Canvas.Font.Style |= fsUnderline;
          break;
        case 'u':
          Canvas.Font.Style &= ~fsUnderline;
          break;
        default:
          break;
      }
      i += 2;
      continue;
    }
    if (c == '\t') {
      Canvas.Font.Style ^= fsBold;
      if (firstTab && Aligned) X = Canvas.TextWidth(ToQString(ColumnText)) + 1;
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
    const QString run = ToQString(std::string_view(Text).substr(i, j - i));
    Canvas.TextOut(X, Y, run);
    X += Canvas.TextWidth(run);
    i = j;
  }
  Canvas.Font = oldFont;
  Canvas.Brush = oldBrush;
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

// ---- the popup window ----

TCodeBaseCompletionProposalForm::TCodeBaseCompletionProposalForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("CompletionProposalForm");
  setLayoutDirection(Qt::LeftToRight);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(scroll_, &QScrollBar::valueChanged, this,
                   [this](int v) { GuardEvent([&] { ScrollChanged(v); }); });
  titleFont_.Name = "MS Sans Serif";
  titleFont_.SetSize(8);
  titleFont_.Style = fsBold;
  titleFont_.Color = clBtnText;
  font_.Name = "MS Sans Serif";
  font_.SetSize(8);
  titleFontHeight_ = TextHeightOf(titleFont_);
  fontHeight_ = TextHeightOf(font_);
  resize(262, fontHeight_ * nbLinesInWindow_ + 2);
  RecalcFormPlacement();
}

TCodeBaseCompletionProposalForm::~TCodeBaseCompletionProposalForm() { ReleaseEditor(); }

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
  if (isVisible()) hide();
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
  const int top = scroll_->value();
  if (Value < top)
    scroll_->setValue(Value);
  else if (Value > top + nbLinesInWindow_ - 1)
    scroll_->setValue(Value - nbLinesInWindow_ + 1);
  if (isVisible()) OnChangePosition(this, Value);
  if (isVisible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::MoveLine(int Delta) {
  const int count = itemList_.Count();
  if (Delta > 0)
    SetPosition(position_ + Delta < count ? position_ + Delta : count - 1);
  else
    SetPosition(position_ + Delta > 0 ? position_ + Delta : 0);
}

int TCodeBaseCompletionProposalForm::TopRow() const { return scroll_->value(); }

void TCodeBaseCompletionProposalForm::UpdateScrollRange() {
  const int max = std::max(0, itemList_.Count() - nbLinesInWindow_);
  const QSignalBlocker block(scroll_);
  scroll_->setRange(0, max);
  scroll_->setPageStep(std::max(1, nbLinesInWindow_));
  scroll_->setSingleStep(1);
}

void TCodeBaseCompletionProposalForm::ScrollChanged(int Value) {
  // Keeps the selection among the visible rows.
  if (position_ < Value)
    SetPosition(Value);
  else if (position_ > Value + nbLinesInWindow_ - 1)
    SetPosition(Value + nbLinesInWindow_ - 1);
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
  resize(width(), h);
  const int barWidth = scroll_->sizeHint().width();
  scroll_->setGeometry(width() - barWidth - 1, titleHeight_ + 1, barWidth, h - 2 - titleHeight_);
  const int bw = std::max(1, scroll_->x() - 1);
  const int bh = std::max(1, h - 2 - titleHeight_);
  if (bitmap_.width() != bw || bitmap_.height() != bh) {
    bitmap_ = QImage(bw, bh, QImage::Format_RGB32);
    rowsDirty_ = true;
  }
}

void TCodeBaseCompletionProposalForm::SetBitmapSize(int Width, int Height) {
  Width = std::max(1, Width);
  Height = std::max(1, Height);
  if (bitmap_.width() != Width || bitmap_.height() != Height) {
    bitmap_ = QImage(Width, Height, QImage::Format_RGB32);
    rowsDirty_ = true;
  }
}

void TCodeBaseCompletionProposalForm::AdjustToScreen() {
  const QScreen* screen = QGuiApplication::screenAt(pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  int left = x();
  int top = y();
  if (left + width() > area.left() + area.width()) left = std::max(area.left(), left - width());
  if (top + height() > area.top() + area.height()) {
    // Flips above the caret line (the anchor is one line below the caret).
    const int lineHeight = currentEditor_ ? currentEditor_->LineHeight() : 0;
    top = top - height() - lineHeight;
  }
  move(left, top);
}

void TCodeBaseCompletionProposalForm::PaintRows() {
  rowsDirty_ = true;
  // Only the rows' surface changes: the frame, the title and the scroll bar keep their pixels.
  update(1, (displayType_ == ctCode ? titleHeight_ : 0) + 1, bitmap_.width(), bitmap_.height());
}

void TCodeBaseCompletionProposalForm::RenderRows() {
  rowsDirty_ = false;
  if (bitmap_.isNull()) return;
  {
    TCanvas canvas(bitmap_);
    canvas.Brush.Color = ClBackground;
    canvas.Brush.Style = bsSolid;
    canvas.FillRect({0, 0, bitmap_.width(), bitmap_.height()});
    const int count = itemList_.Count();
    if (displayType_ == ctCode) {
      UpdateScrollRange();
      const int top = scroll_->value();
      const int rows = std::min(nbLinesInWindow_, count);
      for (int i = 0; i < rows; ++i) {
        const int r = top + i;
        if (r >= count) break;
        const TRect band{0, fontHeight_ * i, bitmap_.width(), fontHeight_ * (i + 1)};
        const bool selected = r == position_;
        canvas.Font = font_;
        if (selected) {
          canvas.Brush.Color = ClSelect;
          canvas.FillRect(band);
          canvas.Font.Color = ClSelectedText;
        } else {
          canvas.Brush.Color = ClBackground;
        }
        bool customDraw = false;
        OnPaintItem(r, canvas, band, customDraw);
        if (!customDraw) {
          const std::string row = itemList_.Get(r);
          if (UsePrettyText)
            PrettyTextOut(canvas, 1, fontHeight_ * i, row, selected, BiggestWord, true);
          else
            canvas.TextOut(2, fontHeight_ * i, ToQString(row));
        }
      }
    } else {
      canvas.Font = font_;
      for (int i = 0; i < count; ++i) {
        const std::string row = displayType_ == ctParams
                                    ? FormatParamList(itemList_.Get(i), CurrentIndex)
                                    : itemList_.Get(i);
        PrettyTextOut(canvas, 3, fontHeight_ * i + 1, row, false, std::string(), false);
      }
    }
  }
}

void TCodeBaseCompletionProposalForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  GuardEvent([&] {
    if (rowsDirty_) RenderRows();
    TCanvas canvas(painter);
    canvas.Pen.Color = clBlack;
    canvas.MoveTo(0, 0);
    canvas.LineTo(width() - 1, 0);
    canvas.LineTo(width() - 1, height() - 1);
    canvas.LineTo(0, height() - 1);
    canvas.LineTo(0, 0);
    if (displayType_ != ctCode) {
      canvas.Draw(1, 1, bitmap_);
      return;
    }
    canvas.Draw(1, titleHeight_ + 1, bitmap_);
    if (title_.empty()) return;
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = ClTitleBackground;
    canvas.Brush.Style = bsSolid;
    const TRect band{1, 1, width() - 1, titleHeight_ + 1};
    canvas.FillRect(band);
    canvas.Pen.Color = clBtnHighlight;
    canvas.MoveTo(band.Left, band.Bottom - 1);
    canvas.LineTo(band.Left, band.Top);
    canvas.LineTo(band.Right - 1, band.Top);
    canvas.Pen.Color = clBtnShadow;
    canvas.LineTo(band.Right - 1, band.Bottom - 1);
    canvas.LineTo(band.Left, band.Bottom - 1);
    canvas.Font = titleFont_;
    canvas.Brush.Style = bsClear;
    const QString text = ToQString(title_);
    int x = 2;
    if (CenterTitle) x = std::max(2, (width() - canvas.TextWidth(text)) / 2);
    canvas.SetClipRect({band.Left + 1, band.Top + 1, band.Right - 1, band.Bottom - 1});
    canvas.TextOut(x, band.Top + 1, text);
  });
}

void TCodeBaseCompletionProposalForm::ShowPopup(bool activate) {
  setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  wasActive_ = false;
  if (displayType_ == ctCode && currentEditor_ && !editorHooked_) {
    // The editor keeps its focused look and its caret while the list has the keys.
    currentEditor_->AddFocusControl(this);
    savedAlwaysShowCaret_ = currentEditor_->AlwaysShowCaret();
    currentEditor_->SetAlwaysShowCaret(true);
    editorHooked_ = true;
  }
  // The list stays above the window of the editor it serves.
  if (auto* widget = dynamic_cast<QWidget*>(currentEditor_)) {
    if (!windowHandle()) create();
    QWindow* owner = widget->window()->windowHandle();
    if (windowHandle() && owner && windowHandle()->transientParent() != owner)
      windowHandle()->setTransientParent(owner);
  }
  show();
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  if (activate) {
    activateWindow();
    setFocus(Qt::PopupFocusReason);
  }
  PaintRows();
}

void TCodeBaseCompletionProposalForm::HidePopup() {
  if (isVisible()) hide();
  ReleaseEditor();
}

void TCodeBaseCompletionProposalForm::showEvent(QShowEvent* e) { QWidget::showEvent(e); }

void TCodeBaseCompletionProposalForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  GuardEvent([&] { ReleaseEditor(); });
}

bool TCodeBaseCompletionProposalForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) {
    wasActive_ = true;
  } else if (e->type() == QEvent::WindowDeactivate) {
    // A list that loses the activation (a click elsewhere) goes away.
    if (wasActive_ && isVisible() && displayType_ != ctParams) GuardEvent([&] { HidePopup(); });
    wasActive_ = false;
  }
  return QWidget::event(e);
}

void TCodeBaseCompletionProposalForm::FormKeyDown(TVirtualKey& Key, TShiftState Shift) {
  const bool wasVisible = isVisible();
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
  closedByKeyDown_ = wasVisible && !isVisible();
  if (isVisible()) PaintRows();
}

void TCodeBaseCompletionProposalForm::FormKeyPress(char& Key) {
  const unsigned char c = static_cast<unsigned char>(Key);
  if (!isVisible()) {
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
  if (isVisible()) PaintRows();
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

void TCodeBaseCompletionProposalForm::TypeCharacters(const QString& Text) {
  for (const QChar ch : Text) {
    const char32_t cp = ch.unicode();
    const unsigned char b = UnicodeToCp1256(cp);
    if (b == '?' && cp != U'?') continue;  // not in the code page
    char c = static_cast<char>(b);
    FormKeyPress(c);
  }
}

void TCodeBaseCompletionProposalForm::keyPressEvent(QKeyEvent* e) {
  e->accept();
  GuardEvent([&] {
    const TShiftState shift = ShiftStateOf(e->modifiers());
    TVirtualKey key = VirtualKeyOf(*e);
    closedByKeyDown_ = false;
    if (key != 0) FormKeyDown(key, shift);
    const bool alt = shift & ssAlt;
    const bool ctrl = shift & ssCtrl;
    if (alt != ctrl) return;  // Alt or Ctrl combinations type nothing
    TypeCharacters(e->text());
  });
}

void TCodeBaseCompletionProposalForm::inputMethodEvent(QInputMethodEvent* e) {
  GuardEvent([&] {
    closedByKeyDown_ = false;
    TypeCharacters(e->commitString());
  });
  e->accept();
}

void TCodeBaseCompletionProposalForm::mousePressEvent(QMouseEvent* e) {
  GuardEvent([&] {
    const QPoint p = e->position().toPoint();
    FormMouseDown(p.x(), p.y());
  });
}

void TCodeBaseCompletionProposalForm::mouseDoubleClickEvent(QMouseEvent*) {
  GuardEvent([&] { FormDblClick(); });
}

void TCodeBaseCompletionProposalForm::wheelEvent(QWheelEvent* e) {
  GuardEvent([&] { FormMouseWheel(ShiftStateOf(e->modifiers()), e->angleDelta().y()); });
  e->accept();
}

// ---- the component ----

TCodeBaseCompletionProposal::TCodeBaseCompletionProposal(TComponent* owner)
    : TComponent(owner), form_(std::make_unique<TCodeBaseCompletionProposalForm>()) {
  form_->resize(width_, form_->height());
  form_->RecalcFormPlacement();
  form_->BiggestWord = biggestWord_;
  form_->EndOfTokenChr = "()[]. ";
}

TCodeBaseCompletionProposal::~TCodeBaseCompletionProposal() { form_.reset(); }

void TCodeBaseCompletionProposal::SetOptions(TCodeCompletionOptions Value) {
  options_ = Value;
  form_->Ansi = Value & scoAnsiStrings;
  form_->CaseSensitive = Value & scoCaseSensitive;
  form_->UsePrettyText = Value & scoUsePrettyText;
  form_->MatchText = Value & scoLimitToMatchedText;
  form_->UseInsertList = Value & scoUseInsertList;
  form_->CenterTitle = Value & scoTitleIsCentered;
}

void TCodeBaseCompletionProposal::SetDefaultType(CodeCompletionType Value) {
  form_->SetDefaultType(Value);
  form_->SetDisplayType(Value);
}

void TCodeBaseCompletionProposal::SetWidth(int Value) {
  width_ = Value;
  form_->resize(Value, form_->height());
  form_->RecalcFormPlacement();
}

void TCodeBaseCompletionProposal::SetBiggestWord(const std::string& Value) {
  biggestWord_ = Value;
  form_->BiggestWord = Value;
}

void TCodeBaseCompletionProposal::AddItem(const std::string& ADisplayText,
                                          const std::string& AInsertText) {
  InsertList().Add(AInsertText);
  ItemList().Add(ADisplayText);
}

void TCodeBaseCompletionProposal::AddItemAt(int Where, const std::string& ADisplayText,
                                            const std::string& AInsertText) {
  if (Where < 0 || Where > ItemList().Count() || Where > InsertList().Count())
    throw ECompletionProposalError("Cannot insert item at position " + std::to_string(Where) + ".");
  InsertList().Insert(Where, AInsertText);
  ItemList().Insert(Where, ADisplayText);
}

void TCodeBaseCompletionProposal::ClearList() {
  InsertList().Clear();
  ItemList().Clear();
}

std::string TCodeBaseCompletionProposal::DisplayItem(int AIndex) const {
  return form_->ItemList().Get(AIndex);
}

std::string TCodeBaseCompletionProposal::InsertItem(int AIndex) const {
  return form_->InsertList().Get(AIndex);
}

void TCodeBaseCompletionProposal::ResetAssignedList() {
  form_->AssignedList().Assign(&form_->ItemList());
}

void TCodeBaseCompletionProposal::Loaded() {
  TComponent::Loaded();
  ResetAssignedList();
}

void TCodeBaseCompletionProposal::Execute(const std::string& S, int X, int Y,
                                          CodeCompletionType Kind) {
  TCodeBaseCompletionProposalForm& form = *form_;
  form.SetDisplayType(Kind);
  bool canExecute = true;
  std::string s = S;
  OnExecute(Kind, this, s, X, Y, canExecute);
  if (!canExecute) {
    if (form.isVisible() && Kind == ctParams) form.HidePopup();
    haveLastHint_ = false;
    return;
  }
  form.setWindowFlag(Qt::WindowStaysOnTopHint, Kind == ctParams);
  if (Kind != ctParams) lastParamWidth_ = -1;
  switch (Kind) {
    case ctCode:
      form.SetCurrentString(s);
      form.move(X, Y);
      form.resize(width_, form.height());
      form.RecalcFormPlacement();
      form.Scroll()->show();
      form.AdjustToScreen();
      form.ShowPopup(true);
      break;
    case ctHint: {
      if (form.ItemList().Count() == 0) return;
      TFont bold = form.Font();
      bold.Style |= fsBold;
      const QFontMetrics fm(ToQFont(bold));
      int w = 0;
      for (int i = 0; i < form.ItemList().Count(); ++i)
        w = std::max(w, fm.horizontalAdvance(ToQString(form.ItemList().Get(i))));
      const int h = (fm.height() + 4) * form.ItemList().Count();
      form.setGeometry(X, Y, std::max(3, w), std::max(3, h));
      form.SetBitmapSize(form.width() - 2, form.height() - 2);
      form.Scroll()->hide();
      form.AdjustToScreen();
      form.ShowPopup(false);
      break;
    }
    case ctParams: {
      const std::string text = form.ItemList().Text();
      form.SetCurrentString(text);
      if (!haveLastHint_ || text != lastHint_) {
        form.setGeometry(X, Y, 0, 0);
        lastHint_ = text;
        haveLastHint_ = true;
      }
      TFont bold = form.Font();
      bold.Style |= fsBold;
      const int w = QFontMetrics(ToQFont(bold)).horizontalAdvance(ToQString(text));
      const std::size_t tab = text.find('\t');
      const int before =
          QFontMetrics(ToQFont(form.Font())).horizontalAdvance(ToQString(text.substr(0, tab)));
      int left = lastParamLeft_;
      if (before != lastParamWidth_) {
        left = X - before;
        lastParamWidth_ = before;
        lastParamLeft_ = left;
      }
      const int h = form.FontHeight() + 4;
      if (w - 2 >= 1 && h - 2 >= 1) {
        form.setGeometry(left, Y, w, h);
        form.SetBitmapSize(w - 2, h - 2);
        form.Scroll()->hide();
        form.AdjustToScreen();
        form.ShowPopup(false);
        if (TCustomCodeEdit* editor = form.CurrentEditor()) editor->SetFocus();
      }
      break;
    }
  }
}

// ---- the editor attachment ----

TCodeCompletionProposal::TCodeCompletionProposal(TComponent* owner)
    : TCodeBaseCompletionProposal(owner), shortCut_(kv::ShortCut(VK_SPACE, ssCtrl)) {
  form_->EndOfTokenChr = "()[]. ";
  form_->TriggerChars = ".";
  SetOptions(scoLimitToMatchedText | scoEndCharCompletion);
  form_->OnKeyPress = TCompletionKeyPress(this, &TCodeCompletionProposal::FormKeyPress);
  form_->OnKeyDelete = TNotifyEvent(this, &TCodeCompletionProposal::FormKeyDelete);
  form_->OnValidate = TCompletionValidate(this, &TCodeCompletionProposal::FormValidate);
  form_->OnCancel = TNotifyEvent(this, &TCodeCompletionProposal::FormCancel);
  form_->OnDblClick = TNotifyEvent(this, &TCodeCompletionProposal::FormDblClick);
}

TCodeCompletionProposal::~TCodeCompletionProposal() {
  form_.reset();
  timer_.reset();
  while (!editors_.empty()) RemoveEditor(editors_.back());
}

void TCodeCompletionProposal::SetOptions(TCodeCompletionOptions Value) {
  TCodeBaseCompletionProposal::SetOptions(Value);
  if (Value & scoUseBuiltInTimer) {
    if (!timer_) {
      timer_ = std::make_unique<QTimer>();
      timer_->setSingleShot(false);
      timer_->setInterval(timerInterval_);
      QObject::connect(timer_.get(), &QTimer::timeout,
                       [this] { GuardEvent([&] { TimerExecute(); }); });
    }
  } else {
    timer_.reset();
  }
}

void TCodeCompletionProposal::SetTimerInterval(int Value) {
  timerInterval_ = Value;
  if (timer_) timer_->setInterval(Value);
}

TCustomCodeEdit* TCodeCompletionProposal::Editor() const {
  if (editorIndex_ < 0 || editorIndex_ >= static_cast<int>(editors_.size())) return nullptr;
  return editors_[std::size_t(editorIndex_)];
}

void TCodeCompletionProposal::SetEditor(TCustomCodeEdit* Value) {
  if (TCustomCodeEdit* old = Editor(); old && old != Value) RemoveEditor(old);
  if (Value) AddEditor(Value);
}

void TCodeCompletionProposal::AddEditor(TCustomCodeEdit* Editor) {
  if (!Editor) return;
  auto it = std::find(editors_.begin(), editors_.end(), Editor);
  if (it == editors_.end()) {
    editors_.push_back(Editor);
    Editor->AddKeyDownHandler(KeyDownHandler());
    Editor->AddKeyPressHandler(KeyPressHandler());
    Editor->FreeNotification(this);
    Editor->RegisterCommandHandler(CommandHandler(), nullptr);
    it = editors_.end() - 1;
  }
  editorIndex_ = static_cast<int>(it - editors_.begin());
}

bool TCodeCompletionProposal::RemoveEditor(TCustomCodeEdit* Editor) {
  const auto it = std::find(editors_.begin(), editors_.end(), Editor);
  if (!Editor || it == editors_.end()) return false;
  const int index = static_cast<int>(it - editors_.begin());
  if (form_ && form_->CurrentEditor() == Editor) {
    if (timer_) timer_->stop();
    form_->HidePopup();
    form_->SetCurrentEditor(nullptr);
  }
  Editor->RemoveKeyDownHandler(KeyDownHandler());
  Editor->RemoveKeyPressHandler(KeyPressHandler());
  Editor->UnregisterCommandHandler(CommandHandler());
  Editor->RemoveFreeNotification(this);
  editors_.erase(it);
  if (editorIndex_ == index)
    editorIndex_ = -1;
  else if (index < editorIndex_)
    --editorIndex_;
  return true;
}

void TCodeCompletionProposal::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove) {
    // An editor being destroyed: its key chains and command handlers go with it.
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
      if (static_cast<TComponent*>(*it) != component) continue;
      const int index = static_cast<int>(it - editors_.begin());
      if (form_ && form_->CurrentEditor() == *it) {
        if (timer_) timer_->stop();
        form_->ForgetEditor();
      }
      editors_.erase(it);
      if (editorIndex_ == index)
        editorIndex_ = -1;
      else if (index < editorIndex_)
        --editorIndex_;
      break;
    }
  }
  TCodeBaseCompletionProposal::Notification(component, operation);
}

std::string TCodeCompletionProposal::GetPreviousToken(TCustomCodeEdit* Editor) const {
  if (!Editor) return {};
  const std::string line = Editor->LineText(Editor->CaretY());
  const int x = Editor->CaretX();
  if (x > static_cast<int>(line.size()) + 1) return {};
  const int end = x - 1;
  int start = end;
  while (start > 0) {
    const char c = line[std::size_t(start - 1)];
    if (static_cast<unsigned char>(c) <= ' ' || Contains(form_->EndOfTokenChr, c)) break;
    --start;
  }
  return line.substr(std::size_t(start), std::size_t(end - start));
}

void TCodeCompletionProposal::ActivateCompletion(TCustomCodeEdit* Editor) {
  if (!Editor || Editor->ReadOnly() ||
      std::find(editors_.begin(), editors_.end(), Editor) == editors_.end())
    return;
  TPoint p = Editor->RowColumnToPixels(Editor->CaretXY());
  p.Y += Editor->LineHeight();
  const QPoint screen = EditorToScreen(Editor, p);
  form_->SetCurrentEditor(Editor);
  Execute(GetPreviousToken(Editor), screen.x(), screen.y(), form_->DefaultType());
  noNextKey_ = form_->DefaultType() == ctCode;
}

void TCodeCompletionProposal::Execute(const std::string& S, int X, int Y, CodeCompletionType Kind) {
  const bool timerRunning = timer_ && timer_->isActive();
  TCodeBaseCompletionProposal::Execute(S, X, Y, Kind);
  if (timer_ && !(timerRunning && Kind == ctCode)) timer_->stop();
}

void TCodeCompletionProposal::EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift) {
  auto* editor = dynamic_cast<TCustomCodeEdit*>(Sender);
  forwardChar_ = false;
  if (!editor) return;
  const TShiftState mods = Shift & (ssShift | ssCtrl | ssAlt);
  if (!editor->ReadOnly() && Key != 0 && kv::ShortCut(Key, mods) == shortCut_) {
    form_->SetCurrentEditor(editor);
    ActivateCompletion(editor);
    Key = 0;
    return;
  }
  // Only the shortcut's own character is swallowed.
  noNextKey_ = false;
  if (form_->isVisible() && form_->DisplayType() == ctCode && form_->CurrentEditor() == editor) {
    // The list is open but the key reached the editor (its window kept the activation): the
    // list takes the key and, next, its character.
    form_->FormKeyDown(Key, Shift);
    Key = 0;
    forwardChar_ = true;
  }
}

void TCodeCompletionProposal::EditorKeyPress(TObject* Sender, char& Key) {
  auto* editor = dynamic_cast<TCustomCodeEdit*>(Sender);
  if (!editor) return;
  if (forwardChar_) {
    forwardChar_ = false;
    form_->FormKeyPress(Key);
    Key = '\0';
    return;
  }
  if (form_->isVisible() && noNextKey_) {
    noNextKey_ = false;
    Key = '\0';
    return;
  }
  if (!timer_) return;
  if (Contains(form_->TriggerChars, Key)) {
    form_->SetCurrentEditor(editor);
    timer_->start();
  } else if (!form_->isVisible()) {
    timer_->stop();
  }
}

void TCodeCompletionProposal::TimerExecute() {
  if (timer_) timer_->stop();
  if (QApplication::activeWindow())
    ActivateCompletion(form_->CurrentEditor());
  else if (form_->isVisible())
    form_->HidePopup();
}

void TCodeCompletionProposal::EditorCancelMode(TObject*) {
  if (form_->isVisible() && form_->DisplayType() == ctParams) {
    form_->HidePopup();
    OnCancelled(this);
  }
}

void TCodeCompletionProposal::HookedEditorCommand(TObject* Sender, bool AfterProcessing, bool&,
                                                  TCodeEditorCommand& Command, char& AChar, void*,
                                                  void*) {
  if (!AfterProcessing || form_->DisplayType() != ctParams) return;
  if (Command == ecLostFocus || (Command == ecChar && AChar == 27)) {
    EditorCancelMode(Sender);
  } else if (form_->isVisible()) {
    if (auto* editor = dynamic_cast<TCustomCodeEdit*>(Sender)) ActivateCompletion(editor);
  }
}

void TCodeCompletionProposal::FormKeyPress(TObject*, char& Key) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  if (!editor) return;
  editor->CommandProcessor(ecChar, Key, nullptr);
  if (inKeyPress_ == 0) {
    // Lets the editor repaint; keys wait for their turn (no re-entry into key handling).
    ++inKeyPress_;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --inKeyPress_;
  }
  if (form_->CurrentEditor() == editor && Contains(form_->TriggerChars, Key) && !form_->isVisible())
    ActivateCompletion(editor);
}

void TCodeCompletionProposal::FormKeyDelete(TObject*) {
  if (TCustomCodeEdit* editor = form_->CurrentEditor())
    editor->CommandProcessor(ecDeleteLastChar, '\0', nullptr);
}

void TCodeCompletionProposal::FocusEditor(TCustomCodeEdit* Editor) {
  if (auto* widget = dynamic_cast<QWidget*>(Editor)) {
    if (widget->window() && widget->window()->isVisible()) widget->window()->activateWindow();
  }
  Editor->SetFocus();
}

void TCodeCompletionProposal::FormCancel(TObject*) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  if (timer_) timer_->stop();
  // The list goes first, so that the editor's focus request no longer names it.
  form_->HidePopup();
  if (editor) FocusEditor(editor);
  OnCancelled(this);
}

void TCodeCompletionProposal::FormDblClick(TObject*) { FormValidate(form_.get(), ssNone, '\0'); }

void TCodeCompletionProposal::FormValidate(TObject*, TShiftState Shift, char EndToken) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  if (!editor) return;
  TCodeBaseCompletionProposalForm& form = *form_;
  std::string value;
  const int position = form.Position();
  editor->BeginUndoBlock();
  editor->BeginUpdate();
  try {
    if (!editor->SelAvail()) {
      // Exactly the typed prefix is replaced.
      const TPoint caret = editor->CaretXY();
      const int length = static_cast<int>(form.CurrentString().size());
      editor->SetBlockBegin({std::max(1, caret.X - length), caret.Y});
      editor->SetBlockEnd(caret);
    }
    const bool allowed = (options_ & scoEndCharCompletion) || EndToken == '\0';
    const bool validRow = position >= 0 && position < form.ItemList().Count();
    bool have = false;
    if (allowed && form.UseInsertList && form.MatchText) {
      const int source = form.RowSource(position);
      if (validRow && source >= 0 && source < form.InsertList().Count()) {
        value = form.InsertList().Get(source);
        have = true;
      }
    } else if (allowed && form.UseInsertList) {
      if (position >= 0 && position < form.InsertList().Count()) {
        value = form.InsertList().Get(position);
        have = true;
      }
    } else if (allowed && validRow) {
      value = form.ItemList().Get(position);
      have = true;
    }
    if (!have) value = editor->SelText();
    OnCodeCompletion(value, Shift, position, EndToken);
    if (editor->SelText() != value) {
      const TCodeSelectionMode oldMode = editor->SelectionMode();
      editor->SetSelectionMode(smNormal);
      editor->SetSelTextExternal(value);
      editor->SetSelectionMode(oldMode);
    }
    if (timer_) timer_->stop();
    if (form.DisplayType() != ctHint) form.HidePopup();
    FocusEditor(editor);
    editor->EnsureCursorPosVisible();
    const TPoint caret = editor->CaretXY();
    editor->SetBlockBegin(caret);
    editor->SetBlockEnd(caret);
  } catch (...) {
    editor->EndUpdate();
    editor->EndUndoBlock();
    throw;
  }
  editor->EndUpdate();
  editor->EndUndoBlock();
  OnAfterCodeCompletion(value, Shift, position, EndToken);
}

}  // namespace kv
