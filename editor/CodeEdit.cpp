// The editor control's model: construction and destruction, properties, the paint lock and
// status changes, the line store handlers, the modified rule and the highlighter attachment.
#include "editor/CodeEdit.h"

#include <algorithm>
#include <exception>

#include "platform/Exceptions.h"

namespace kv::editor {

// The resources come from the caller when given; otherwise the editor makes and owns its own, and
// resources_ refers to whichever set is in use.
TCustomCodeEdit::TCustomCodeEdit(TComponent* owner, const TFontSystem& fonts,
                                 TCodeEditResources* resources)
    : TComponent(owner),
      fonts_(fonts),
      ownResources_(resources ? nullptr : std::make_unique<TCodeEditResources>()),
      resources_(resources ? *resources : *ownResources_),
      lines_(std::make_unique<TCodeEditStringList>()),
      bookMarkOpt_(this),
      keystrokes_(this) {
  // The line store calls back into the editor for every change from here on. Each handler below
  // keeps the highlighter's stored ranges, the invalid areas and the widths in step with the text.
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
  // Before any host exists the text starts two pixels past the gutter, the same rule ListCleared
  // restores.
  gutterWidth_ = gutter_.Width();
  textOffset_ = gutterWidth_ + 2;

  font_.Name = "Courier New";
  font_.SetSize(10);
  font_.Color = clWindowText;
  // font_ must be filled before the drawer is made, because the drawer keeps a pointer to it and
  // measures cells from it.
  textDrawer_ = std::make_unique<TTextDrawer>(resources_.Fonts, fonts_, 0, &font_);

  kbdHandler_ = std::make_unique<TCodeEditKbdHandler>(this, keyDownSlot_, keyPressSlot_);
  marks_ = std::make_unique<TCodeEditMarkList>(this);
  marks_->OnChange = TNotifyEvent(this, &TCustomCodeEdit::MarksChanged);
  SetDefaultKeystrokes();
  lines_->SetTabWidth(tabWidth_);
  // Done last because it needs textDrawer_ to measure the cell. Without a host, SizeOrFontChanged
  // skips the window-dependent layout, so AttachHost repeats this step.
  FontChanged();
}

TCustomCodeEdit::~TCustomCodeEdit() {
  // Set first so that Notification and SetAlwaysShowCaret stop recalculating and touching the host
  // while members are being torn down.
  destroying_ = true;
  // The highlighter may outlive the editor: unhook the attribute event and the free notification
  // so it never calls a destroyed editor.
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

// A null host simply detaches. A real one gets the font metrics, the gutter width and the scroll
// bars worked out against its client area.
void TCustomCodeEdit::AttachHost(TCodeEditHost* host) {
  host_ = host;
  if (!host_) return;
  host_->SetAcceptDrops(true);
  FontChanged();
  GutterChanged(nullptr);
  UpdateScrollBars();
}

void TCustomCodeEdit::DetachHost() {
  // The scroll timer belongs to the host, so it is stopped before the editor forgets the host.
  if (host_) host_->SetScrollTimer(false);
  host_ = nullptr;
}

std::string TCustomCodeEdit::LineText(int y) const {
  // y is 1-based, so y = 1 reads record 0. Any y outside 1..count gives an empty string instead of
  // failing.
  if (y < 1 || y > lines_->GetCount()) return {};
  return lines_->Get(y - 1);
}

// ---- paint lock and status ----

void TCustomCodeEdit::DecPaintLock() {
  // A surplus unlock leaves the count at 0 rather than going negative.
  if (paintLock_ > 0) --paintLock_;
  // Deferred work is flushed only by the unlock that reaches zero while a handle exists. Otherwise
  // the flags and the status bits stay pending.
  if (paintLock_ != 0 || !HandleAllocated()) return;
  if (stateFlags_ & sfScrollbarChanged) UpdateScrollBars();
  if (stateFlags_ & sfCaretChanged) UpdateCaret();
  if (statusChanges_ != 0) DoOnStatusChange(statusChanges_);
}

// Turns any exception into one message for the host. A std::exception gives its what() text, while
// any other type keeps "unknown failure". The outer catch keeps this function noexcept even when
// copying the message or reporting it throws.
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

void TCustomCodeEdit::StatusChanged(TCodeStatusChanges changes) {
  // Changes pile up as bits. Under a paint lock they are reported together by DecPaintLock.
  statusChanges_ |= changes;
  if (paintLock_ == 0) DoOnStatusChange(statusChanges_);
}

void TCustomCodeEdit::DoOnStatusChange(TCodeStatusChanges changes) {
  // Cleared before the handler runs, so changes the handler itself raises start a fresh set.
  statusChanges_ = 0;
  if (OnStatusChange) OnStatusChange(this, changes);
}

// ---- properties ----

void TCustomCodeEdit::SetFont(const TFont& value) {
  // Only a fixed-pitch face is taken whole. A proportional one keeps the current face and takes
  // only its colour, height and style.
  if (fonts_.MakeFont(value)->FixedPitch()) {
    font_ = value;
  } else {
    // A proportional font would break the fixed cells: keep our face.
    font_.Color = value.Color;
    font_.Height = value.Height;
    font_.Style = value.Style;
  }
  FontChanged();
  // Line numbers are drawn with this font, so the gutter width may change with it.
  if (gutter_.ShowLineNumbers()) GutterChanged(nullptr);
}

void TCustomCodeEdit::FontChanged() {
  RecalcCharExtent();
  SizeOrFontChanged(true);
}

void TCustomCodeEdit::RecalcCharExtent() {
  // Gathers every style the highlighter's attributes use. Only their bold and italic are folded
  // into the base style, so the measured cell also fits the widest styled text.
  TFontStyles used = 0;
  if (highlighter_) {
    for (int i = 0; i < highlighter_->GetAttribCount(); ++i)
      if (const auto* attr = highlighter_->GetAttribute(i)) used |= attr->Style();
  }
  textDrawer_->SetBaseFont(&font_);
  textDrawer_->SetBaseStyle(static_cast<TFontStyles>(font_.Style | (used & (fsBold | fsItalic))));
  charWidth_ = textDrawer_->GetCharWidth();
  lineHeight_ = textDrawer_->GetCharHeight() + extraLineSpacing_;
  // Negative extra spacing could bring the height to zero or below. That would break the later
  // division by lineHeight_, so the height is kept at least 1.
  if (lineHeight_ < 1) lineHeight_ = 1;
}

void TCustomCodeEdit::SizeOrFontChanged(bool fontChangedFlag) {
  if (HandleAllocated() && charWidth_ != 0) {
    // Example: client width 800, gutter 30, char width 8 gives (800 - 30 - 2) / 8 = 96 columns. A
    // window narrower than the gutter gives 0, not a negative count.
    charsInWindow_ = std::max(0, (host_->ClientWidth() - gutterWidth_ - 2) / charWidth_);
    linesInWindow_ = std::max(0, host_->ClientHeight() / lineHeight_);
    if (fontChangedFlag) {
      if (gutter_.ShowLineNumbers())
        GutterChanged(nullptr);
      else
        UpdateScrollBars();
      // The caret is rebuilt here, so its pending-change flag is cleared. Likewise the scroll bars
      // were just updated, so sfScrollbarChanged is cleared below.
      InitializeCaret();
      stateFlags_ &= ~sfCaretChanged;
      Invalidate();
    } else {
      UpdateScrollBars();
    }
    stateFlags_ &= ~sfScrollbarChanged;
    // Unless scrolling past the end is allowed, the setters are called again with the current
    // values so they are clamped into the new extent.
    if (!(options_ & eoScrollPastEol)) SetLeftChar(leftChar_);
    if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
  }
}

void TCustomCodeEdit::GutterChanged(TObject*) {
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize())
    gutter_.AutoSizeDigitCount(lines_->GetCount());
  // A negative width from the gutter is treated as 0.
  const int newWidth = std::max(gutter_.RealGutterWidth(charWidth_), 0);
  if (newWidth != gutterWidth_) {
    gutterWidth_ = newWidth;
    // The text offset depends on both the gutter width and leftChar_, so it is recomputed for the
    // current scroll position.
    textOffset_ = TextOffsetFor(leftChar_);
    if (HandleAllocated()) {
      if (charWidth_ != 0)
        charsInWindow_ = std::max(0, (host_->ClientWidth() - gutterWidth_ - 2) / charWidth_);
      UpdateScrollBars();
      Invalidate();
    }
  } else {
    // When the width did not change, only the gutter needs repainting.
    InvalidateGutter();
  }
}

void TCustomCodeEdit::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  if (host_) host_->StyleChanged();
}

void TCustomCodeEdit::SetExtraLineSpacing(int value) {
  extraLineSpacing_ = value;
  FontChanged();
}

void TCustomCodeEdit::SetHideSelection(bool value) {
  if (hideSelection_ == value) return;
  hideSelection_ = value;
  Invalidate();
}

void TCustomCodeEdit::SetInsertCaret(TCodeEditCaretType value) {
  if (insertCaret_ == value) return;
  insertCaret_ = value;
  InitializeCaret();
}

void TCustomCodeEdit::SetOverwriteCaret(TCodeEditCaretType value) {
  if (overwriteCaret_ == value) return;
  overwriteCaret_ = value;
  InitializeCaret();
}

void TCustomCodeEdit::SetInsertMode(bool value) {
  if (insertMode_ == value) return;
  insertMode_ = value;
  InitializeCaret();
  StatusChanged(scInsertMode);
}

void TCustomCodeEdit::SetKeystrokes(const TCodeEditKeyStrokes* value) {
  if (!value)
    keystrokes_.Clear();
  else
    keystrokes_.Assign(value);
}

void TCustomCodeEdit::SetMaxLeftChar(int value) {
  // Example: 0 becomes 1 and 40000 becomes 32767.
  value = MinMax(value, 1, 32767);
  if (maxLeftChar_ == value) return;
  maxLeftChar_ = value;
  // The widest line must be measured again against the new limit.
  mayHaveLongLine_ = true;
  Invalidate();
}

void TCustomCodeEdit::SetMaxUndo(int value) {
  // A negative limit is ignored, and a valid one applies to both the undo and the redo list.
  if (value < 0) return;
  undoList_.SetMaxUndoActions(value);
  redoList_.SetMaxUndoActions(value);
}

void TCustomCodeEdit::SetOptions(TCodeEditorOptions value) {
  if (value == options_) return;
  const bool dropFilesChanged = ((value ^ options_) & eoDropFiles) != 0;
  // The view is clamped under the old options before they change. The caret is then clamped under
  // the new ones.
  if (!(options_ & eoScrollPastEol)) SetLeftChar(leftChar_);
  if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
  options_ = value;
  if (!(options_ & eoScrollPastEol)) SetCaretX(caretX_);
  if (dropFilesChanged && HandleAllocated()) host_->SetAcceptDrops(true);
  // The flag is cached in showSpecialChars_, so the control repaints only when it actually flips.
  const bool special = (options_ & eoShowSpecialChars) != 0;
  if (special != showSpecialChars_) {
    showSpecialChars_ = special;
    Invalidate();
  }
}

void TCustomCodeEdit::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  StatusChanged(scReadOnly);
}

void TCustomCodeEdit::SetRightEdge(int value) {
  if (rightEdge_ == value) return;
  rightEdge_ = value;
  Invalidate();
}

void TCustomCodeEdit::SetRightEdgeColor(TColor value) {
  if (rightEdgeColor_ == value) return;
  rightEdgeColor_ = value;
  if (HandleAllocated()) {
    const int x = textOffset_ + rightEdge_ * charWidth_;
    // Repaints a 3-pixel strip around the edge. Example: offset 32, edge 80, char width 8 gives x
    // = 672, so pixels 671 to 673 over the full height.
    InvalidateArea({x - 1, 0, x + 2, host_->ClientHeight()});
  }
}

void TCustomCodeEdit::SetScrollBars(TScrollStyle value) {
  if (scrollBars_ == value) return;
  scrollBars_ = value;
  if (host_) host_->StyleChanged();
  UpdateScrollBars();
  Invalidate();
}

void TCustomCodeEdit::SetSelectionMode(TCodeSelectionMode value) {
  if (selectionMode_ == value) return;
  selectionMode_ = value;
  if (SelAvail()) Invalidate();
  StatusChanged(scSelection);
}

void TCustomCodeEdit::SetTabWidth(int value) {
  // The width is clamped to 1..256, so 0 becomes 1. The line store gets the same value because it
  // expands tabs itself.
  value = MinMax(value, 1, 256);
  if (tabWidth_ == value) return;
  tabWidth_ = value;
  lines_->SetTabWidth(value);
  mayHaveLongLine_ = true;
  Invalidate();
}

void TCustomCodeEdit::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  Invalidate();
}

void TCustomCodeEdit::SetModified(bool value) {
  if (modified_ == value) return;
  modified_ = value;
  StatusChanged(scModified);
}

void TCustomCodeEdit::SetAlwaysShowCaret(bool value) {
  if (alwaysShowCaret_ == value) return;
  alwaysShowCaret_ = value;
  // While the host has the focus, the focus handlers own the caret, so nothing is changed now.
  if (destroying_ || !HandleAllocated() || host_->Focused()) return;
  if (value) {
    InitializeCaret();
  } else {
    host_->HideCaret();
    host_->DestroyCaret();
    stateFlags_ &= ~sfCaretVisible;
  }
}

void TCustomCodeEdit::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  // The guard defers the scroll-bar, caret and status updates raised below until the switch is
  // complete.
  TPaintLockGuard lock(*this);
  if (value) {
    // Wrapping turns auto-indent off and remembers that it did. Unwrapping turns it back on only
    // in that case. Column selection cannot survive wrapping and becomes normal selection.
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
  // paragraph becomes the 0-based paragraph holding the caret's record, and offset the caret's
  // 0-based column in that record.
  int offset = caretX_ - 1;
  for (int i = 0; i < caretY_ - 1 && i < lines_->GetCount(); ++i)
    if (!lines_->IsWrapContinuation(i + 1)) ++paragraph;
  if (wordWrap_) {
    // When wrapped, the lengths of the earlier pieces are added. Example: pieces of 40 and 40 with
    // the caret at column 5 of the second piece gives offset 4 + 40 = 44.
    int head = caretY_ - 1;
    while (head > 0 && lines_->IsWrapContinuation(head)) {
      --head;
      offset += static_cast<int>(lines_->Get(head).size());
    }
  }
  TCodeCustomHighlighter* hl = highlighter_;
  highlighter_ = nullptr;  // no rescans while the records are rebuilt
  // charsInWindow_ is 0 before any host is attached, so the wrap width is kept at least 1.
  lines_->SetWordWrapWidth(std::max(charsInWindow_, 1));
  lines_->SetWordWrap(value);
  wordWrap_ = value;
  highlighter_ = hl;
  // Back from (paragraph, offset) to a record and column.
  int y = 0;
  // Finds the first record of the same paragraph in the rebuilt store. If the store has fewer
  // paragraphs, y ends at the record count.
  for (int p = 0; y < lines_->GetCount(); ++y) {
    if (y > 0 && !lines_->IsWrapContinuation(y)) ++p;
    if (p == paragraph) break;
  }
  // Walks forward piece by piece. Example: offset 44 is more than the first piece's 40, so it
  // becomes 4 in the next piece.
  while (wordWrap_ && y + 1 < lines_->GetCount() && lines_->IsWrapContinuation(y + 1) &&
         offset > static_cast<int>(lines_->Get(y).size())) {
    offset -= static_cast<int>(lines_->Get(y).size());
    ++y;
  }
  // The records were rebuilt without scanning, so every range is recomputed in one batched update.
  if (highlighter_) {
    lines_->BeginUpdate();
    RescanAll();
    lines_->EndUpdate();
  }
  SetCaretXY({offset + 1, y + 1});
  Invalidate();
}

// ---- highlighter ----

void TCustomCodeEdit::SetHighlighter(TCodeCustomHighlighter* value) {
  if (highlighter_ == value) return;
  // Unhooking needs an event equal to the one hooked, so the same editor and method pair is used
  // for both.
  const TNotifyEvent hook(this, &TCustomCodeEdit::HighlighterAttrChanged);
  if (highlighter_) {
    highlighter_->UnhookAttrChangeEvent(hook);
    highlighter_->RemoveFreeNotification(this);
  }
  if (value) {
    value->HookAttrChangeEvent(hook);
    // The free notification makes Notification clear highlighter_ if the highlighter is destroyed
    // first.
    value->FreeNotification(this);
  }
  highlighter_ = value;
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
    // The cached tokens came from the departing scanner and are dropped. While destroying, the
    // metric and layout recalculation is skipped.
    lineIndex_.Clear();
    if (!destroying_) {
      RecalcCharExtent();
      SizeOrFontChanged(true);
      Invalidate();
    }
  }
}

void TCustomCodeEdit::HighlighterAttrChanged(TObject*) {
  // Attribute styles can change the measured cell, so the cell is measured again and every range
  // rescanned before the layout is redone.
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

int TCustomCodeEdit::ScanFrom(int index) {
  const int n = lines_->GetCount();
  // Returns the last record index whose state was scanned. With no highlighter or no lines it
  // returns index unchanged.
  if (!highlighter_ || n == 0) return index;
  index = MinMax(index, 0, n - 1);
  if (index == 0)
    highlighter_->ResetRange();
  else
    highlighter_->SetRange(lines_->GetRange(index - 1));
  int i = index;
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

void TCustomCodeEdit::RescanFrom(int index) {
  if (!highlighter_ || lines_->GetCount() == 0) return;
  const int last = ScanFrom(index);
  InvalidateLines(index + 1, last + 1);
}

// ---- line store handlers ----

void TCustomCodeEdit::LinesChanging(TObject*) {
  stateFlags_ |= sfLinesChanging;
  // Walks the chain of pending snapshots from the innermost outward. Each one copies the text only
  // once, so it keeps the text as it was before the first change in its scope.
  for (TTextBeforeQuestion* before = textBeforeQuestion_; before; before = before->outer) {
    if (before->taken) continue;
    before->lines = lines_->ToVector();
    before->taken = true;
  }
}

void TCustomCodeEdit::LinesChanged(TObject*) {
  stateFlags_ &= ~sfLinesChanging;
  if (!HandleAllocated()) return;
  UpdateScrollBars();
  SetBlockBegin(CaretXY());
  // Applies the area collected while the text changed, then empties it so it is not applied twice.
  if (!invalidateRect_.IsEmpty()) host_->InvalidateRect(invalidateRect_);
  invalidateRect_ = {};
  if (gutter_.ShowLineNumbers() && gutter_.AutoSize()) {
    // The gutter width is redone only when the auto-sized digit count actually changed.
    const int before = gutter_.AutoSizeDigitCountValue();
    gutter_.AutoSizeDigitCount(lines_->GetCount());
    if (before != gutter_.AutoSizeDigitCountValue()) GutterChanged(nullptr);
  }
  if (!(options_ & eoScrollPastEof)) SetTopLine(topLine_);
}

void TCustomCodeEdit::ListAdded(int index, const std::string& s) {
  if (highlighter_ && lines_->GetCount() > 0) {
    // A new record's stored state is a placeholder that must not stop the scan.
    if (index >= 0 && index < lines_->GetCount()) lines_->PutRange(index, NullRange);
    ScanFrom(index);
  }
  InvalidateLines(index + 1, INT32_MAX);
  InvalidateGutterLines(index + 1, INT32_MAX);
  // Lines added together are announced once, without their texts: the new ones are those
  // from index on.
  for (int i = std::max(index, 0); i < lines_->GetCount() && !mayHaveLongLine_; ++i)
    NoteLineWidth(lines_->GetRef(i));
  // Auto-sizing only widens the limit, to the new text's length plus 1.
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(s.size()) + 1 > maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(s.size()) + 1);
}

void TCustomCodeEdit::ListInserted(int index, const std::string& s) {
  if (highlighter_ && lines_->GetCount() > 0) {
    if (index >= 0 && index < lines_->GetCount()) lines_->PutRange(index, NullRange);
    ScanFrom(index);
  }
  // Lines below index shift down, but only those up to the bottom of the window are visible and
  // need repainting.
  InvalidateLines(index + 1, topLine_ + linesInWindow_);
  InvalidateGutterLines(index + 1, topLine_ + linesInWindow_);
  NoteLineWidth(s);
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(s.size()) + 1 > maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(s.size()) + 1);
}

void TCustomCodeEdit::ListDeleted(int index) {
  // Joining word-wrapped pieces lengthens their line with no other notice.
  mayHaveLongLine_ = true;
  // A scan runs only while a record still exists at index, which is never the case after the last
  // line is deleted.
  if (highlighter_ && index < lines_->GetCount()) ScanFrom(index);
  InvalidateLines(index + 1, INT32_MAX);
  InvalidateGutterLines(index + 1, INT32_MAX);
}

void TCustomCodeEdit::ListPutted(int index, const std::string& s) {
  if (highlighter_) {
    const int last = ScanFrom(index);
    InvalidateLines(index + 1, last + 1);
  } else {
    InvalidateLines(index + 1, index + 1);
  }
  NoteLineWidth(s);
  // Example: text of length 99 against a limit of 100 raises the limit to 101.
  if ((options_ & eoAutoSizeMaxLeftChar) && static_cast<int>(s.size()) + 1 >= maxLeftChar_)
    SetMaxLeftChar(static_cast<int>(s.size()) + 2);
}

void TCustomCodeEdit::ListCleared(TObject*) {
  ClearUndo();
  invalidateRect_ = {};
  Invalidate();
  // Every position goes back to the start of an empty text. The caret, scroll bars and every
  // status bit are left pending, to be applied by the next unlock or status change.
  blockBegin_ = blockEnd_ = {1, 1};
  caretX_ = caretY_ = lastCaretX_ = 1;
  topLine_ = 1;
  leftChar_ = 1;
  textOffset_ = gutterWidth_ + 2;
  stateFlags_ |= sfCaretChanged | sfScrollbarChanged;
  statusChanges_ |= scAll;
}

// ---- undo lists ----

void TCustomCodeEdit::UndoRedoAdded(TObject* sender) {
  const bool fromUndo = sender == &undoList_;
  const bool insideRedo = (stateFlags_ & sfInsideRedo) != 0;
  // The first undo item added outside a redo keeps the current modified flag. Otherwise the text
  // counts as modified whenever it can still be undone, or can no longer be fully undone.
  const bool keep = (fromUndo && undoList_.ItemCount() == 1 && !insideRedo) ? modified_ : false;
  SetModified(keep || undoList_.CanUndo() || undoList_.FullUndoImpossible());
  if (fromUndo && !insideRedo) {
    const TCodeEditUndoItem* last = undoList_.PeekItem();
    // A new edit other than a group break, recorded outside a redo, empties the redo list.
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
  // Done last, so the status change for the reset flag follows the clearing.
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
  // The caret is removed only when it need not stay visible and the host really lost the focus.
  if (!alwaysShowCaret_ && HandleAllocated() && !host_->Focused()) {
    host_->HideCaret();
    host_->DestroyCaret();
    stateFlags_ &= ~sfCaretVisible;
    if (hideSelection_ && SelAvail()) Invalidate();
  }
}

void TCustomCodeEdit::SetFocus() {
  // The most recently added focus control is focused, or the editor when the list is empty.
  // OnFocusControl, when set, decides how that happens. Without it only the editor itself is
  // focused, and only when a handle exists.
  TObject* target = focusList_.empty() ? static_cast<TObject*>(this) : focusList_.back();
  if (OnFocusControl)
    OnFocusControl(target);
  else if (target == this && HandleAllocated())
    host_->SetFocus();
}

void TCustomCodeEdit::AddFocusControl(TObject* control) {
  // Adding a control already in the list is ignored, so each control appears at most once.
  if (std::find(focusList_.begin(), focusList_.end(), control) == focusList_.end())
    focusList_.push_back(control);
}

void TCustomCodeEdit::RemoveFocusControl(TObject* control) {
  // Removes every entry equal to control. A control that is not in the list leaves the list
  // unchanged.
  focusList_.erase(std::remove(focusList_.begin(), focusList_.end(), control), focusList_.end());
}

}  // namespace kv::editor
