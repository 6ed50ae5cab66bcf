// The editor control's model: construction and destruction, properties, the paint lock and
// status changes, the line store handlers, the modified rule and the highlighter attachment.
#include "editor/CodeEdit.h"

#include <algorithm>
#include <exception>

#include "platform/Exceptions.h"

namespace kv::editor {

TCustomCodeEdit::TCustomCodeEdit(TComponent* owner, const TFontSystem& fonts)
    : TComponent(owner),
      fonts_(fonts),
      lines_(std::make_unique<TCodeEditStringList>()),
      bookMarkOpt_(this),
      keystrokes_(this) {
  lines_->OnChange = TNotifyEvent(this, &TCustomCodeEdit::LinesChanged);
  lines_->OnChanging = TNotifyEvent(this, &TCustomCodeEdit::LinesChanging);
  lines_->OnAdded = TStringListChangeEvent(this, &TCustomCodeEdit::ListAdded);
  lines_->OnCleared = TNotifyEvent(this, &TCustomCodeEdit::ListCleared);
  lines_->OnDeleted = TStringListIndexEvent(this, &TCustomCodeEdit::ListDeleted);
  lines_->OnInserted = TStringListChangeEvent(this, &TCustomCodeEdit::ListInserted);
  lines_->OnPutted = TStringListChangeEvent(this, &TCustomCodeEdit::ListPutted);

  undoList_.OnAddedUndo = TNotifyEvent(this, &TCustomCodeEdit::UndoRedoAdded);
  redoList_.OnAddedUndo = TNotifyEvent(this, &TCustomCodeEdit::UndoRedoAdded);
  selectedColor_.OnChange = TNotifyEvent(this, &TCustomCodeEdit::SelectedColorChanged);
  bookMarkOpt_.OnChange = TNotifyEvent(this, &TCustomCodeEdit::BookmarkOptionsChanged);
  gutter_.OnChange = TNotifyEvent(this, &TCustomCodeEdit::GutterChanged);
  gutterWidth_ = gutter_.Width();
  textOffset_ = gutterWidth_ + 2;

  font_.Name = "Courier New";
  font_.SetSize(10);
  font_.Color = clWindowText;
  textDrawer_ = std::make_unique<TTextDrawer>(fonts_, 0, &font_);

  kbdHandler_ = std::make_unique<TCodeEditKbdHandler>(this, keyDownSlot_, keyPressSlot_);
  marks_ = std::make_unique<TCodeEditMarkList>(this);
  marks_->OnChange = TNotifyEvent(this, &TCustomCodeEdit::MarksChanged);
  SetDefaultKeystrokes();
  lines_->SetTabWidth(tabWidth_);
  FontChanged();
}

TCustomCodeEdit::~TCustomCodeEdit() {
  destroying_ = true;
  if (highlighter_) {
    highlighter_->UnhookAttrChangeEvent(
        TNotifyEvent(this, &TCustomCodeEdit::HighlighterAttrChanged));
    highlighter_->RemoveFreeNotification(this);
    highlighter_ = nullptr;
  }
  // The line store must not call back into a half-destroyed editor.
  lines_->OnChange = nullptr;
  lines_->OnChanging = nullptr;
  lines_->OnAdded = nullptr;
  lines_->OnCleared = nullptr;
  lines_->OnDeleted = nullptr;
  lines_->OnInserted = nullptr;
  lines_->OnPutted = nullptr;
  undoList_.OnAddedUndo = nullptr;
  redoList_.OnAddedUndo = nullptr;
  marks_->OnChange = nullptr;
  host_ = nullptr;
}

void TCustomCodeEdit::AttachHost(TCodeEditHost* host) {
  host_ = host;
  if (!host_) return;
  host_->SetAcceptDrops(true);
  FontChanged();
  GutterChanged(nullptr);
  UpdateScrollBars();
}

void TCustomCodeEdit::DetachHost() {
  if (host_) host_->SetScrollTimer(false);
  host_ = nullptr;
}

std::string TCustomCodeEdit::LineText(int Y) const {
  if (Y < 1 || Y > lines_->GetCount()) return {};
  return lines_->Get(Y - 1);
}

// ---- paint lock and status ----

void TCustomCodeEdit::DecPaintLock() {
  if (paintLock_ > 0) --paintLock_;
  if (paintLock_ != 0 || !HandleAllocated()) return;
  if (stateFlags_ & sfScrollbarChanged) UpdateScrollBars();
  if (stateFlags_ & sfCaretChanged) UpdateCaret();
  if (statusChanges_ != 0) DoOnStatusChange(statusChanges_);
}

void TCustomCodeEdit::ReportFailure(std::exception_ptr failure) noexcept {
  try {
    std::string message = "unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    if (host_ != nullptr) host_->ReportFailure(message);
  } catch (...) {
    // Reporting failed too: nothing more can be done without raising.
  }
}

void TCustomCodeEdit::StatusChanged(TCodeStatusChanges Changes) {
  statusChanges_ |= Changes;
  if (paintLock_ == 0) DoOnStatusChange(statusChanges_);
}

void TCustomCodeEdit::DoOnStatusChange(TCodeStatusChanges Changes) {
  statusChanges_ = 0;
  if (OnStatusChange) OnStatusChange(this, Changes);
}

// ---- properties ----

void TCustomCodeEdit::SetFont(const TFont& Value) {
  if (fonts_.MakeFont(Value)->FixedPitch()) {
    font_ = Value;
  } else {
    // A proportional font would break the fixed cells: keep our face.
    font_.Color = Value.Color;
    font_.Height = Value.Height;
    font_.Style = Value.Style;
  }
  FontChanged();
  if (gutter_.ShowLineNumbers()) GutterChanged(nullptr);
}

void TCustomCodeEdit::FontChanged() {
  RecalcCharExtent();
  SizeOrFontChanged(true);
}

void TCustomCodeEdit::RecalcCharExtent() {
  TFontStyles used = 0;
  if (highlighter_) {
    for (int i = 0; i < highlighter_->GetAttribCount(); ++i)
      if (const auto* attr = highlighter_->GetAttribute(i)) used |= attr->Style();
  }
  textDrawer_->SetBaseFont(&font_);
  textDrawer_->SetBaseStyle(static_cast<TFontStyles>(font_.Style | (used & (fsBold | fsItalic))));
  charWidth_ = textDrawer_->GetCharWidth();
  lineHeight_ = textDrawer_->GetCharHeight() + extraLineSpacing_;
  if (lineHeight_ < 1) lineHeight_ = 1;
}

void TCustomCodeEdit::SizeOrFontChanged(bool FontChangedFlag) {
  if (HandleAllocated() && charWidth_ != 0) {
    charsInWindow_ = std::max(0, (host_->ClientWidth() - gutterWidth_ - 2) / charWidth_);
    linesInWindow_ = std::max(0, host_->ClientHeight() / lineHeight_);
    if (FontChangedFlag) {
      if (gutter_.ShowLineNumbers())
        GutterChanged(nullptr);
      else
        UpdateScrollBars();
      InitializeCaret();
      stateFlags_ &= ~sfCaretChanged;
      Invalidate();
    } else {
      UpdateScrollBars();
    }
    stateFlags_ &= ~sfScrollbarChanged;
    if (!(options_ & eoScrollPastEol)) SetLeftChar(leftChar_);
    if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
  }
}

void TCustomCodeEdit::GutterChanged(TObject*) {
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize())
    gutter_.AutoSizeDigitCount(lines_->GetCount());
  const int newWidth = std::max(gutter_.RealGutterWidth(charWidth_), 0);
  if (newWidth != gutterWidth_) {
    gutterWidth_ = newWidth;
    textOffset_ = TextOffsetFor(leftChar_);
    if (HandleAllocated()) {
      if (charWidth_ != 0)
        charsInWindow_ = std::max(0, (host_->ClientWidth() - gutterWidth_ - 2) / charWidth_);
      UpdateScrollBars();
      Invalidate();
    }
  } else {
    InvalidateGutter();
  }
}

void TCustomCodeEdit::SetBorderStyle(TBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  if (host_) host_->StyleChanged();
}

void TCustomCodeEdit::SetExtraLineSpacing(int Value) {
  extraLineSpacing_ = Value;
  FontChanged();
}

void TCustomCodeEdit::SetHideSelection(bool Value) {
  if (hideSelection_ == Value) return;
  hideSelection_ = Value;
  Invalidate();
}

void TCustomCodeEdit::SetInsertCaret(TCodeEditCaretType Value) {
  if (insertCaret_ == Value) return;
  insertCaret_ = Value;
  InitializeCaret();
}

void TCustomCodeEdit::SetOverwriteCaret(TCodeEditCaretType Value) {
  if (overwriteCaret_ == Value) return;
  overwriteCaret_ = Value;
  InitializeCaret();
}

void TCustomCodeEdit::SetInsertMode(bool Value) {
  if (insertMode_ == Value) return;
  insertMode_ = Value;
  InitializeCaret();
  StatusChanged(scInsertMode);
}

void TCustomCodeEdit::SetKeystrokes(const TCodeEditKeyStrokes* Value) {
  if (!Value)
    keystrokes_.Clear();
  else
    keystrokes_.Assign(Value);
}

void TCustomCodeEdit::SetMaxLeftChar(int Value) {
  Value = MinMax(Value, 1, 32767);
  if (maxLeftChar_ == Value) return;
  maxLeftChar_ = Value;
  mayHaveLongLine_ = true;
  Invalidate();
}

void TCustomCodeEdit::SetMaxUndo(int Value) {
  if (Value < 0) return;
  undoList_.SetMaxUndoActions(Value);
  redoList_.SetMaxUndoActions(Value);
}

void TCustomCodeEdit::SetOptions(TCodeEditorOptions Value) {
  if (Value == options_) return;
  const bool dropFilesChanged = ((Value ^ options_) & eoDropFiles) != 0;
  if (!(options_ & eoScrollPastEol)) SetLeftChar(leftChar_);
  if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
  options_ = Value;
  if (!(options_ & eoScrollPastEol)) SetCaretX(caretX_);
  if (dropFilesChanged && HandleAllocated()) host_->SetAcceptDrops(true);
  const bool special = (options_ & eoShowSpecialChars) != 0;
  if (special != showSpecialChars_) {
    showSpecialChars_ = special;
    Invalidate();
  }
}

void TCustomCodeEdit::SetReadOnly(bool Value) {
  if (readOnly_ == Value) return;
  readOnly_ = Value;
  StatusChanged(scReadOnly);
}

void TCustomCodeEdit::SetRightEdge(int Value) {
  if (rightEdge_ == Value) return;
  rightEdge_ = Value;
  Invalidate();
}

void TCustomCodeEdit::SetRightEdgeColor(TColor Value) {
  if (rightEdgeColor_ == Value) return;
  rightEdgeColor_ = Value;
  if (HandleAllocated()) {
    const int x = textOffset_ + rightEdge_ * charWidth_;
    InvalidateArea({x - 1, 0, x + 2, host_->ClientHeight()});
  }
}

void TCustomCodeEdit::SetScrollBars(TScrollStyle Value) {
  if (scrollBars_ == Value) return;
  scrollBars_ = Value;
  if (host_) host_->StyleChanged();
  UpdateScrollBars();
  Invalidate();
}

void TCustomCodeEdit::SetSelectionMode(TCodeSelectionMode Value) {
  if (selectionMode_ == Value) return;
  selectionMode_ = Value;
  if (SelAvail()) Invalidate();
  StatusChanged(scSelection);
}

void TCustomCodeEdit::SetTabWidth(int Value) {
  Value = MinMax(Value, 1, 256);
  if (tabWidth_ == Value) return;
  tabWidth_ = Value;
  lines_->SetTabWidth(Value);
  mayHaveLongLine_ = true;
  Invalidate();
}

void TCustomCodeEdit::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  Invalidate();
}

void TCustomCodeEdit::SetModified(bool Value) {
  if (modified_ == Value) return;
  modified_ = Value;
  StatusChanged(scModified);
}

void TCustomCodeEdit::SetAlwaysShowCaret(bool Value) {
  if (alwaysShowCaret_ == Value) return;
  alwaysShowCaret_ = Value;
  if (destroying_ || !HandleAllocated() || host_->Focused()) return;
  if (Value) {
    InitializeCaret();
  } else {
    host_->HideCaret();
    host_->DestroyCaret();
    stateFlags_ &= ~sfCaretVisible;
  }
}

void TCustomCodeEdit::SetWordWrap(bool Value) {
  if (wordWrap_ == Value) return;
  TPaintLockGuard lock(*this);
  if (Value) {
    if (options_ & eoAutoIndent) {
      options_ &= ~eoAutoIndent;
      wordWrapAutoIndentOff_ = true;
    }
    if (selectionMode_ == smColumn) selectionMode_ = smNormal;
  } else if (wordWrapAutoIndentOff_) {
    options_ |= eoAutoIndent;
    wordWrapAutoIndentOff_ = false;
  }
  // The caret keeps its place in the text: count it as (paragraph, offset) across the switch.
  int paragraph = 0;
  int offset = caretX_ - 1;
  for (int i = 0; i < caretY_ - 1 && i < lines_->GetCount(); ++i)
    if (!lines_->IsWrapContinuation(i + 1)) ++paragraph;
  if (wordWrap_) {
    int head = caretY_ - 1;
    while (head > 0 && lines_->IsWrapContinuation(head)) {
      --head;
      offset += static_cast<int>(lines_->Get(head).size());
    }
  }
  TCodeCustomHighlighter* hl = highlighter_;
  highlighter_ = nullptr;  // no rescans while the records are rebuilt
  lines_->SetWordWrapWidth(std::max(charsInWindow_, 1));
  lines_->SetWordWrap(Value);
  wordWrap_ = Value;
  highlighter_ = hl;
  // Back from (paragraph, offset) to a record and column.
  int y = 0;
  for (int p = 0; y < lines_->GetCount(); ++y) {
    if (y > 0 && !lines_->IsWrapContinuation(y)) ++p;
    if (p == paragraph) break;
  }
  while (wordWrap_ && y + 1 < lines_->GetCount() && lines_->IsWrapContinuation(y + 1) &&
         offset > static_cast<int>(lines_->Get(y).size())) {
    offset -= static_cast<int>(lines_->Get(y).size());
    ++y;
  }
  if (highlighter_) {
    lines_->BeginUpdate();
    RescanAll();
    lines_->EndUpdate();
  }
  SetCaretXY({offset + 1, y + 1});
  Invalidate();
}

// ---- highlighter ----

void TCustomCodeEdit::SetHighlighter(TCodeCustomHighlighter* Value) {
  if (highlighter_ == Value) return;
  const TNotifyEvent hook(this, &TCustomCodeEdit::HighlighterAttrChanged);
  if (highlighter_) {
    highlighter_->UnhookAttrChangeEvent(hook);
    highlighter_->RemoveFreeNotification(this);
  }
  if (Value) {
    Value->HookAttrChangeEvent(hook);
    Value->FreeNotification(this);
  }
  highlighter_ = Value;
  RecalcCharExtent();
  lines_->BeginUpdate();
  try {
    RescanAll();
  } catch (...) {
    lines_->EndUpdate();
    throw;
  }
  lines_->EndUpdate();
  SizeOrFontChanged(true);
}

void TCustomCodeEdit::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::Remove && component == highlighter_) {
    highlighter_ = nullptr;
    lineIndex_.Clear();
    if (!destroying_) {
      RecalcCharExtent();
      SizeOrFontChanged(true);
      Invalidate();
    }
  }
}

void TCustomCodeEdit::HighlighterAttrChanged(TObject*) {
  RecalcCharExtent();
  lines_->BeginUpdate();
  try {
    RescanAll();
  } catch (...) {
    lines_->EndUpdate();
    throw;
  }
  lines_->EndUpdate();
  SizeOrFontChanged(true);
  Invalidate();
}

void TCustomCodeEdit::RescanAll() {
  lineIndex_.Clear();  // its tokens came from the scanner as it was
  if (!highlighter_) return;
  highlighter_->ResetRange();
  const int n = lines_->GetCount();
  for (int i = 0; i < n; ++i) {
    highlighter_->SetLine(lines_->GetRef(i), i);
    highlighter_->NextToEol();
    lines_->PutRange(i, highlighter_->GetRange());
  }
}

int TCustomCodeEdit::ScanFrom(int Index) {
  const int n = lines_->GetCount();
  if (!highlighter_ || n == 0) return Index;
  Index = MinMax(Index, 0, n - 1);
  if (Index == 0)
    highlighter_->ResetRange();
  else
    highlighter_->SetRange(lines_->GetRange(Index - 1));
  int i = Index;
  for (;;) {
    highlighter_->SetLine(lines_->GetRef(i), i);
    highlighter_->NextToEol();
    const TCodeEditRange range = highlighter_->GetRange();
    const TCodeEditRange old = lines_->GetRange(i);
    if (old != range) lines_->PutRange(i, range);
    // The next line starts from this line's end state: when that did not change, neither does
    // anything below.
    if (old == range || i + 1 >= n) return i;
    ++i;
  }
}

void TCustomCodeEdit::RescanFrom(int Index) {
  if (!highlighter_ || lines_->GetCount() == 0) return;
  const int last = ScanFrom(Index);
  InvalidateLines(Index + 1, last + 1);
}

// ---- line store handlers ----

void TCustomCodeEdit::LinesChanging(TObject*) { stateFlags_ |= sfLinesChanging; }

void TCustomCodeEdit::LinesChanged(TObject*) {
  stateFlags_ &= ~sfLinesChanging;
  if (!HandleAllocated()) return;
  UpdateScrollBars();
  SetBlockBegin(CaretXY());
  if (!invalidateRect_.IsEmpty()) host_->InvalidateRect(invalidateRect_);
  invalidateRect_ = {};
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize()) {
    const int before = gutter_.AutoSizeDigitCountValue();
    gutter_.AutoSizeDigitCount(lines_->GetCount());
    if (before != gutter_.AutoSizeDigitCountValue()) GutterChanged(nullptr);
  }
  if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
}

void TCustomCodeEdit::ListAdded(int Index, const std::string& S) {
  if (highlighter_ && lines_->GetCount() > 0) {
    // A new record's stored state is a placeholder that must not stop the scan.
    if (Index >= 0 && Index < lines_->GetCount()) lines_->PutRange(Index, NullRange);
    ScanFrom(Index);
  }
  InvalidateLines(Index + 1, INT32_MAX);
  InvalidateGutterLines(Index + 1, INT32_MAX);
  // Lines added together are announced once, without their texts: the new ones are those
  // from Index on.
  for (int i = std::max(Index, 0); i < lines_->GetCount() && !mayHaveLongLine_; ++i)
    NoteLineWidth(lines_->GetRef(i));
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(S.size()) + 1 > maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(S.size()) + 1);
}

void TCustomCodeEdit::ListInserted(int Index, const std::string& S) {
  if (highlighter_ && lines_->GetCount() > 0) {
    if (Index >= 0 && Index < lines_->GetCount()) lines_->PutRange(Index, NullRange);
    ScanFrom(Index);
  }
  InvalidateLines(Index + 1, topLine_ + linesInWindow_);
  InvalidateGutterLines(Index + 1, topLine_ + linesInWindow_);
  NoteLineWidth(S);
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(S.size()) + 1 > maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(S.size()) + 1);
}

void TCustomCodeEdit::ListDeleted(int Index) {
  // Joining word-wrapped pieces lengthens their line with no other notice.
  mayHaveLongLine_ = true;
  if (highlighter_ && Index < lines_->GetCount()) ScanFrom(Index);
  InvalidateLines(Index + 1, INT32_MAX);
  InvalidateGutterLines(Index + 1, INT32_MAX);
}

void TCustomCodeEdit::ListPutted(int Index, const std::string& S) {
  if (highlighter_) {
    const int last = ScanFrom(Index);
    InvalidateLines(Index + 1, last + 1);
  } else {
    InvalidateLines(Index + 1, Index + 1);
  }
  NoteLineWidth(S);
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(S.size()) + 1 >= maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(S.size()) + 2);
}

void TCustomCodeEdit::ListCleared(TObject*) {
  ClearUndo();
  invalidateRect_ = {};
  Invalidate();
  blockBegin_ = blockEnd_ = {1, 1};
  caretX_ = caretY_ = lastCaretX_ = 1;
  topLine_ = 1;
  leftChar_ = 1;
  textOffset_ = gutterWidth_ + 2;
  stateFlags_ |= sfCaretChanged | sfScrollbarChanged;
  statusChanges_ |= scAll;
}

// ---- undo lists ----

void TCustomCodeEdit::UndoRedoAdded(TObject* Sender) {
  const bool fromUndo = Sender == &undoList_;
  const bool insideRedo = (stateFlags_ & sfInsideRedo) != 0;
  const bool keep = (fromUndo && undoList_.ItemCount() == 1 && !insideRedo) ? modified_ : false;
  SetModified(keep || undoList_.CanUndo() || undoList_.FullUndoImpossible());
  if (fromUndo && !insideRedo) {
    const TCodeEditUndoItem* last = undoList_.PeekItem();
    if (last && last->Reason != crGroupBreak) redoList_.Clear();
  }
  if (OnChange) OnChange(this);
}

void TCustomCodeEdit::ClearUndo() {
  undoList_.Clear();
  redoList_.Clear();
}

void TCustomCodeEdit::ClearAll() {
  lines_->Clear();
  marks_->Clear();
  bookmarks_.fill(nullptr);
  undoList_.Clear();
  SetModified(false);
}

// ---- focus ----

void TCustomCodeEdit::FocusIn() {
  CommandProcessor(ecGotFocus, '\0', nullptr);
  InitializeCaret();
  if (hideSelection_ && SelAvail()) Invalidate();
}

void TCustomCodeEdit::FocusOut() {
  CommandProcessor(ecLostFocus, '\0', nullptr);
  if (!alwaysShowCaret_ && HandleAllocated() && !host_->Focused()) {
    host_->HideCaret();
    host_->DestroyCaret();
    stateFlags_ &= ~sfCaretVisible;
    if (hideSelection_ && SelAvail()) Invalidate();
  }
}

void TCustomCodeEdit::SetFocus() {
  TObject* target = focusList_.empty() ? static_cast<TObject*>(this) : focusList_.back();
  if (OnFocusControl)
    OnFocusControl(target);
  else if (target == this && HandleAllocated())
    host_->SetFocus();
}

void TCustomCodeEdit::AddFocusControl(TObject* Control) {
  if (std::find(focusList_.begin(), focusList_.end(), Control) == focusList_.end())
    focusList_.push_back(Control);
}

void TCustomCodeEdit::RemoveFocusControl(TObject* Control) {
  focusList_.erase(std::remove(focusList_.begin(), focusList_.end(), Control), focusList_.end());
}

}  // namespace kv::editor
