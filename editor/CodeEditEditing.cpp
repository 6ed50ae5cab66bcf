// The one text primitive (delete the selection, insert text in one of three modes), block
// indent and unindent, and undo and redo, which replay the recorded change items.
#include <algorithm>

#include "editor/CodeEdit.h"
#include "platform/Update.h"

namespace kv::editor {

namespace {

// Pieces of Text: CR LF, a lone CR and a lone LF each end a piece; the last piece is what
// follows the last break (empty when Text ends with one).
std::vector<std::string> SplitPieces(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

std::string TrimRight(std::string s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  s.resize(n);
  return s;
}

// Holds the line store's update for one scope.
class TLinesUpdate {
 public:
  explicit TLinesUpdate(TStrings& lines) : lines_(lines) { lines_.BeginUpdate(); }
  ~TLinesUpdate() { lines_.EndUpdate(); }
  TLinesUpdate(const TLinesUpdate&) = delete;
  TLinesUpdate& operator=(const TLinesUpdate&) = delete;

 private:
  TStrings& lines_;
};

bool IsAfterCursorKind(std::uint8_t k) {
  return k == crDeleteAfterCursor || k == crSilentDeleteAfterCursor;
}
bool IsSilentKind(std::uint8_t k) { return k == crSilentDelete || k == crSilentDeleteAfterCursor; }
bool IsDeleteKind(std::uint8_t k) {
  return k == crDeleteAfterCursor || k == crDelete || k == crSilentDelete ||
         k == crSilentDeleteAfterCursor || k == crDeleteAll;
}
bool IsInsertKind(std::uint8_t k) {
  return k == crInsert || k == crPaste || k == crDragDropInsert || k == crWhiteSpaceAdd;
}

// The bracket kind that closes a step opened by Kind, when items are taken from the newest on
// (undo meets a pair's End first, redo its Begin); crNothing when Kind opens none.
std::uint8_t BracketPartner(std::uint8_t kind, bool redo) {
  for (const TCodeUndoBracket& b : kCodeUndoBrackets) {
    if (!redo && kind == b.End) return b.Begin;
    if (redo && kind == b.Begin) return b.End;
  }
  return crNothing;
}

// Whether every item of the newest group of List (the items sharing its change number) has
// the kind Kind.
bool GroupIsOfKind(const TCodeEditUndoList& list, std::uint8_t kind) {
  const int n = list.ItemCount();
  if (n == 0) return false;
  const int number = list.Items(n - 1)->ChangeNumber;
  for (int i = n - 1; i >= 0 && list.Items(i)->ChangeNumber == number; --i)
    if (list.Items(i)->Reason != kind) return false;
  return true;
}

}  // namespace

std::string TCustomCodeEdit::TrimIfNeeded(std::string s) const {
  return (options_ & eoTrimTrailingSpaces) && !replaying_ ? TrimRight(std::move(s)) : s;
}

void TCustomCodeEdit::PutLine(int y, const std::string& s) {
  while (lines_->GetCount() < y) lines_->Add(std::string());
  lines_->Put(y - 1, s);
}

// ---- deleting the selection ----

void TCustomCodeEdit::DeleteSelection(TPoint bb, TPoint be) {
  const int count = lines_->GetCount();
  switch (selectionMode_) {
    case smNormal: {
      if (bb.Y > count) break;
      const std::string first = LineText(bb.Y);
      const std::string last = LineText(std::min(be.Y, count));
      std::string head =
          first.substr(0, std::min<std::size_t>(static_cast<std::size_t>(bb.X - 1), first.size()));
      const std::string tail = be.Y <= count && static_cast<std::size_t>(be.X - 1) < last.size()
                                   ? last.substr(static_cast<std::size_t>(be.X - 1))
                                   : std::string();
      lines_->Put(bb.Y - 1, head + tail);
      const int removed = std::min(be.Y, count) - bb.Y;
      if (removed > 0) {
        lines_->DeleteLines(bb.Y, removed);
        DoLinesDeleted(bb.Y, removed);
      }
      caretX_ = bb.X;
      caretY_ = bb.Y;
      break;
    }
    case smLine: {
      const int from = bb.Y;
      const int to = std::min(be.Y, count);
      if (from <= to) {
        if (to - from + 1 >= count) {
          // Every line goes: the text keeps one empty line.
          lines_->DeleteLines(1, count - 1);
          lines_->Put(0, std::string());
          DoLinesDeleted(1, count - 1);
        } else {
          lines_->DeleteLines(from - 1, to - from + 1);
          DoLinesDeleted(from, to - from + 1);
        }
      }
      caretX_ = 1;
      caretY_ = std::max(1, std::min(from, lines_->GetCount()));
      break;
    }
    case smColumn: {
      const int left = std::min(blockBegin_.X, blockEnd_.X);
      const int right = std::max(blockBegin_.X, blockEnd_.X);
      for (int y = bb.Y; y <= std::min(be.Y, count); ++y) {
        std::string s = LineText(y);
        if (static_cast<int>(s.size()) >= left) {
          s.erase(static_cast<std::size_t>(left - 1), static_cast<std::size_t>(right - left));
          lines_->Put(y - 1, s);
        }
      }
      caretX_ = left;
      caretY_ = bb.Y;
      break;
    }
  }
}

// ---- inserting ----

void TCustomCodeEdit::InsertNormal(const std::string& value) {
  const std::vector<std::string> pieces = SplitPieces(value);
  const int y = caretY_;
  std::string s = LineText(y);
  if (static_cast<int>(s.size()) < caretX_ - 1)
    s.append(static_cast<std::size_t>(caretX_ - 1) - s.size(), ' ');
  const std::string head = s.substr(0, static_cast<std::size_t>(caretX_ - 1));
  const std::string rest = s.substr(static_cast<std::size_t>(caretX_ - 1));
  if (pieces.size() == 1) {
    PutLine(y, head + value + rest);
    caretX_ += static_cast<int>(value.size());
    return;
  }
  const int added = static_cast<int>(pieces.size()) - 1;
  // Only the pasted text is trimmed: the blanks that stood before the caret stay, so that undo
  // finds the line as it was up to the insertion point.
  PutLine(y, head + TrimIfNeeded(pieces[0]));
  lines_->InsertLines(y, added);
  for (int k = 1; k < added; ++k)
    lines_->Put(y + k - 1, TrimIfNeeded(pieces[static_cast<std::size_t>(k)]));
  lines_->Put(y + added - 1, pieces.back() + rest);
  DoLinesInserted(y + 1, added);
  caretY_ = y + added;
  caretX_ = static_cast<int>(pieces.back().size()) + 1;
}

void TCustomCodeEdit::InsertLineMode(const std::string& value) {
  std::vector<std::string> pieces = SplitPieces(value);
  const std::string tail = pieces.back();
  pieces.pop_back();
  caretX_ = 1;
  int y = caretY_;
  const int whole = static_cast<int>(pieces.size());
  if (whole > 0) {
    const int at = std::min(y - 1, lines_->GetCount());
    lines_->InsertLines(at, whole);
    for (int k = 0; k < whole; ++k)
      lines_->Put(at + k, TrimIfNeeded(pieces[static_cast<std::size_t>(k)]));
    DoLinesInserted(at + 1, whole);
    y = at + 1 + whole;
  }
  if (y <= lines_->GetCount()) {
    if (!tail.empty()) lines_->Put(y - 1, tail + lines_->Get(y - 1));
  } else if (!tail.empty()) {
    lines_->Add(tail);
  }
  caretY_ = std::max(1, std::min(y, std::max(1, lines_->GetCount())));
  caretX_ = static_cast<int>(tail.size()) + 1;
  statusChanges_ |= scCaretX;
}

void TCustomCodeEdit::InsertColumn(const std::string& value, bool addToUndo) {
  const std::vector<std::string> pieces = SplitPieces(value);
  const int insertPos = caretX_;
  const int firstY = caretY_;
  const int lastY = firstY + static_cast<int>(pieces.size()) - 1;
  const int oldCount = lines_->GetCount();
  const bool record = (addToUndo || insidePaste_) && undoList_.LockCount() == 0;
  // Padding or new lines cannot be undone by removing columns: such an insert is recorded as
  // the replacement of the lines it touched.
  bool reshapes = lastY > oldCount;
  for (int y = firstY; y <= std::min(lastY, oldCount) && !reshapes; ++y)
    if (LineLength(y) < insertPos - 1 && !pieces[static_cast<std::size_t>(y - firstY)].empty())
      reshapes = true;
  std::string oldText;
  const int oldLast = std::min(lastY, oldCount);
  const int oldLastLen = LineLength(oldLast);
  if (record && reshapes && firstY <= oldCount) {
    for (int y = firstY; y <= oldLast; ++y) {
      if (y > firstY) oldText += "\r\n";
      oldText += LineText(y);
    }
  }
  for (int k = 0; k < static_cast<int>(pieces.size()); ++k) {
    const std::string& piece = pieces[static_cast<std::size_t>(k)];
    const int y = firstY + k;
    if (y <= lines_->GetCount()) {
      std::string s = lines_->Get(y - 1);
      if (piece.empty()) continue;
      if (static_cast<int>(s.size()) >= insertPos - 1)
        s.insert(static_cast<std::size_t>(insertPos - 1), piece);
      else
        s.append(static_cast<std::size_t>(insertPos - 1) - s.size(), ' ').append(piece);
      lines_->Put(y - 1, s);
    } else {
      lines_->Add(std::string(static_cast<std::size_t>(insertPos - 1), ' ') + piece);
    }
    if (record && !reshapes)
      // Recorded as a column whatever the editor's mode, which is how undo must take it out.
      undoList_.AddChange(crPaste, {insertPos, y}, {insertPos + static_cast<int>(piece.size()), y},
                          std::string(), smColumn);
  }
  if (record && reshapes) {
    TUndoBlockGuard block(undoList_);
    if (firstY <= oldCount)
      undoList_.AddChange(crDelete, {1, firstY}, {oldLastLen + 1, oldLast}, oldText, smNormal);
    // The deletion above, undone, must land on what stood before: the insert covers the new
    // lines from the first one's start (joined to the text after an added line's end).
    if (firstY <= oldCount)
      undoList_.AddChange(crPaste, {1, firstY}, {LineLength(lastY) + 1, lastY}, std::string(),
                          smNormal);
    else
      undoList_.AddChange(crPaste, {LineLength(firstY - 1) + 1, firstY - 1},
                          {LineLength(lastY) + 1, lastY}, std::string(), smNormal);
  }
  if (lastY > oldCount && oldCount >= firstY) DoLinesInserted(oldCount + 1, lastY - oldCount);
  caretY_ = lastY;
  caretX_ = insertPos + static_cast<int>(pieces.back().size());
}

void TCustomCodeEdit::SetSelTextPrimitive(TCodeSelectionMode pasteMode, const std::string& value,
                                          bool addToUndo) {
  TPaintLockGuard lock(*this);
  {
    TLinesUpdate update(*lines_);
    const TPoint bb = MinPoint(blockBegin_, blockEnd_);
    const TPoint be = MaxPoint(blockBegin_, blockEnd_);
    if (SelAvail()) DeleteSelection(bb, be);
    blockBegin_ = blockEnd_ = CaretXY();
    if (!value.empty()) {
      if (lines_->GetCount() == 0) lines_->Add(std::string());
      switch (pasteMode) {
        case smNormal:
          InsertNormal(value);
          break;
        case smLine:
          InsertLineMode(value);
          break;
        case smColumn:
          InsertColumn(value, addToUndo);
          break;
      }
    }
    caretY_ = std::max(1, caretY_);
    caretX_ = std::max(1, caretX_);
    blockBegin_ = blockEnd_ = CaretXY();
  }
  lastCaretX_ = BufferToDisplayPos(CaretXY()).X;
  stateFlags_ |= sfCaretChanged | sfScrollbarChanged;
  statusChanges_ |= scCaretX | scCaretY | scSelection;
  // The caret was placed directly: the view follows it here, and is clamped again to what the
  // changed text can scroll to, for every caller (typing over a selection far to the right
  // leaves the caret near the line's start, and a shortened line no longer reaches the view).
  EnsureCursorPosVisible();
}

void TCustomCodeEdit::SetSelText(const std::string& value) {
  if (GetReadOnly()) return;
  SetSelTextPrimitive(selectionMode_, value, false);
}

void TCustomCodeEdit::SetSelTextExternal(const std::string& value) {
  if (GetReadOnly()) return;
  TUndoBlockGuard block(undoList_);
  const TCodeSelectionMode mode = selectionMode_;
  if (SelAvail()) DeleteSelectionRecorded(false);
  const TPoint start = CaretXY();
  blockBegin_ = blockEnd_ = start;
  // A column insert records itself line by line; the other modes are one stream.
  if (mode == smColumn) {
    SetSelTextPrimitive(smColumn, value, true);
  } else {
    SetSelText(value);
    undoList_.AddChange(crInsert, mode == smLine ? TPoint{1, start.Y} : start, CaretXY(),
                        std::string(), smNormal);
  }
}

void TCustomCodeEdit::InsertBlock(TPoint bb, TPoint be, const std::string& changeStr,
                                  bool addToUndo) {
  SetCaretAndSelection(bb, bb, be);
  selectionMode_ = smColumn;
  SetSelTextPrimitive(smColumn, changeStr, addToUndo);
  StatusChanged(scSelection);
}

// ---- block indent ----

void TCustomCodeEdit::DoBlockIndent() {
  if (!SelAvail()) return;
  const TPoint bb = MinPoint(blockBegin_, blockEnd_);
  const TPoint be = MaxPoint(blockBegin_, blockEnd_);
  const bool endAtLineStart = be.X == 1 && be.Y > bb.Y;
  const int lastLine = endAtLineStart ? be.Y - 1 : be.Y;
  const std::string indent =
      (options_ & eoTabsToSpaces) ? std::string(static_cast<std::size_t>(tabWidth_), ' ') : "\t";
  const int caretCol = endAtLineStart ? 1 : caretX_ + static_cast<int>(indent.size());
  std::string text;
  for (int y = bb.Y; y <= lastLine; ++y) {
    if (y > bb.Y) text += "\r\n";
    text += indent;
  }
  const TCodeSelectionMode oldMode = selectionMode_;
  const int shift = static_cast<int>(indent.size());
  // An end at column 1 stays there: its line was not indented.
  const TPoint newBB{bb.X + shift, bb.Y};
  const TPoint newBE{endAtLineStart ? 1 : be.X + shift, be.Y};
  const bool beginIsFirst = blockBegin_ == bb;
  const int caretY = caretY_;
  TPaintLockGuard lock(*this);
  {
    TUndoBlockGuard block(undoList_);
    undoList_.AddChange(crIndent, bb, be, std::string(), smColumn);
    InsertBlock({1, bb.Y}, {1, bb.Y}, text, true);
    undoList_.AddChange(crIndent, newBB, newBE, std::string(), smColumn);
  }
  selectionMode_ = oldMode;
  SetCaretXY({caretCol, caretY});
  blockBegin_ = beginIsFirst ? newBB : newBE;
  blockEnd_ = beginIsFirst ? newBE : newBB;
  InvalidateLines(bb.Y, be.Y);
  StatusChanged(scSelection);
}

void TCustomCodeEdit::DoBlockUnindent() {
  if (!SelAvail()) return;
  const TPoint bb = MinPoint(blockBegin_, blockEnd_);
  const TPoint be = MaxPoint(blockBegin_, blockEnd_);
  const int lastLine = (be.X == 1 && be.Y > bb.Y) ? be.Y - 1 : be.Y;
  std::vector<int> removable;
  std::string text;
  bool any = false;
  for (int y = bb.Y; y <= be.Y; ++y) {
    const std::string s = LineText(y);
    int n = 0;
    if (y <= lastLine) {
      if (!s.empty() && s[0] == '\t') {
        n = 1;
      } else {
        while (n < static_cast<int>(s.size()) && n < tabWidth_ &&
               (s[static_cast<std::size_t>(n)] == ' ' || s[static_cast<std::size_t>(n)] == '\t')) {
          const bool tab = s[static_cast<std::size_t>(n)] == '\t';
          ++n;
          if (tab) break;
        }
      }
    }
    removable.push_back(n);
    if (y > bb.Y) text += "\r\n";
    text += s.substr(0, static_cast<std::size_t>(n));
    any = any || n > 0;
  }
  if (!any) return;
  const bool beginIsFirst = blockBegin_ == bb;
  TPaintLockGuard lock(*this);
  undoList_.AddChange(crUnindent, bb, be, text, smColumn);
  {
    TLinesUpdate update(*lines_);
    for (int y = bb.Y; y <= be.Y; ++y) {
      const int n = removable[static_cast<std::size_t>(y - bb.Y)];
      if (n > 0) lines_->Put(y - 1, LineText(y).substr(static_cast<std::size_t>(n)));
    }
  }
  const auto shifted = [&](TPoint p) {
    const int n =
        (p.Y >= bb.Y && p.Y <= be.Y) ? removable[static_cast<std::size_t>(p.Y - bb.Y)] : 0;
    return TPoint{std::max(1, p.X - n), p.Y};
  };
  const TPoint caret = shifted(CaretXY());
  const TPoint nb = shifted(bb);
  const TPoint ne = shifted(be);
  SetCaretXY(caret);
  blockBegin_ = beginIsFirst ? nb : ne;
  blockEnd_ = beginIsFirst ? ne : nb;
  InvalidateLines(bb.Y, be.Y);
  StatusChanged(scSelection);
}

// ---- undo and redo ----

void TCustomCodeEdit::UndoItem(bool redo) {
  TCodeEditUndoList& from = redo ? redoList_ : undoList_;
  TCodeEditUndoList& to = redo ? undoList_ : redoList_;
  std::unique_ptr<TCodeEditUndoItem> item = from.PopItem();
  if (!item) return;
  TRestore<TCodeSelectionMode> mode(selectionMode_, item->SelMode);
  TRestore<bool> replaying(replaying_, true);
  TPaintLockGuard lock(*this);
  TRestore<TCodeEditorOptions> options(options_, options_ | eoScrollPastEol);
  const std::uint8_t kind = item->Reason;
  const auto select = [&](TPoint a, TPoint b) {
    caretX_ = a.X;
    caretY_ = ClampY(a.Y);
    blockBegin_ = a;
    blockEnd_ = b;
  };

  if (IsInsertKind(kind)) {
    // The same step both ways: the text between the ends is replaced by the item's text, and
    // the opposite list learns the replaced text and the new end.
    select(item->StartPos, item->EndPos);
    const std::string removed = SelectedText(false);
    SetSelTextPrimitive(item->SelMode, item->Text);
    const TPoint newEnd = CaretXY();
    to.AddChange(kind, item->StartPos, newEnd, removed, item->SelMode);
    if (redo)
      SetCaretXY(newEnd);
    else if (kind == crWhiteSpaceAdd)
      SetCaretXY(item->EndPos);  // where the typing caret stood, past the old end
    else
      SetCaretXY(item->StartPos);
  } else if (IsDeleteKind(kind)) {
    TPoint p = MinPoint(item->StartPos, item->EndPos);
    if (item->SelMode == smColumn)
      p = {std::min(item->StartPos.X, item->EndPos.X), std::min(item->StartPos.Y, item->EndPos.Y)};
    if (!redo) {
      // A deletion that took the last lines needs a line to put them back in front of.
      if ((IsAfterCursorKind(kind) || item->SelMode == smLine) && lines_->GetCount() < p.Y)
        lines_->Add(std::string());
      select(p, p);
      SetSelTextPrimitive(item->SelMode, item->Text);
      to.AddChange(kind, item->StartPos, item->EndPos, std::string(), item->SelMode);
      const TPoint caret = IsAfterCursorKind(kind) ? item->StartPos : item->EndPos;
      if (IsSilentKind(kind)) {
        SetCaretXY(caret);
        SetBlockBegin(caret);
      } else {
        SetCaretXY(caret);
        blockBegin_ = item->StartPos;
        blockEnd_ = item->EndPos;
      }
      if (kind == crDeleteAll) {
        SetCaretXY({1, 1});
        blockEnd_ = {1, 1};
      }
    } else {
      select(item->StartPos, item->EndPos);
      const std::string removed = SelectedText(false);
      SetSelTextPrimitive(item->SelMode, std::string());
      to.AddChange(kind, item->StartPos, item->EndPos, removed, item->SelMode);
      SetCaretXY(p);
    }
    EnsureCursorPosVisible();
  } else if (kind == crLineBreak) {
    const TPoint at = item->StartPos;
    TLinesUpdate update(*lines_);
    if (!redo) {
      // Join the line after back: the item holds the text that stood from the caret on.
      std::string s = LineText(at.Y);
      const std::string next = LineText(at.Y + 1);
      if (!item->Text.empty() && static_cast<int>(s.size()) < at.X - 1)
        s.append(static_cast<std::size_t>(at.X - 1) - s.size(), ' ');
      if (at.Y < lines_->GetCount()) {
        lines_->Delete(at.Y);
        DoLinesDeleted(at.Y + 1, 1);
      }
      PutLine(at.Y, s + item->Text);
      to.AddChange(kind, at, at, next, item->SelMode);
    } else {
      const std::string s = LineText(at.Y);
      const std::size_t cut =
          std::min<std::size_t>(static_cast<std::size_t>(std::max(at.X - 1, 0)), s.size());
      const std::string rest = s.substr(cut);
      // As the break itself did: a line broken inside its text loses its trailing blanks.
      const std::string head = s.substr(0, cut);
      PutLine(at.Y, (options_ & eoTrimTrailingSpaces) && cut < s.size() ? TrimRight(head) : head);
      lines_->Insert(at.Y, item->Text);
      DoLinesInserted(at.Y + 1, 1);
      to.AddChange(kind, at, at, rest, item->SelMode);
    }
    caretX_ = at.X;
    caretY_ = ClampY(at.Y);
    blockBegin_ = blockEnd_ = CaretXY();
    stateFlags_ |= sfCaretChanged;
  } else if (kind == crIndent) {
    to.AddChange(kind, item->StartPos, item->EndPos, item->Text, item->SelMode);
    SetCaretXY(item->EndPos);
    blockBegin_ = item->StartPos;
    blockEnd_ = item->EndPos;
  } else if (kind == crUnindent) {
    to.AddChange(kind, item->StartPos, item->EndPos, item->Text, item->SelMode);
    const std::vector<std::string> pieces = SplitPieces(item->Text);
    TLinesUpdate update(*lines_);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const int y = item->StartPos.Y + static_cast<int>(k);
      if (y > lines_->GetCount() || pieces[k].empty()) continue;
      const std::string s = LineText(y);
      if (!redo)
        lines_->Put(y - 1, pieces[k] + s);
      else
        lines_->Put(y - 1, s.substr(std::min(pieces[k].size(), s.size())));
    }
    if (!redo) {
      SetCaretXY(item->StartPos);
      blockBegin_ = item->StartPos;
      blockEnd_ = item->EndPos;
    } else {
      SetCaretXY({1, item->StartPos.Y});
      blockBegin_ = blockEnd_ = CaretXY();
    }
  } else if (kind == crWordWrapOn || kind == crWordWrapOff) {
    to.AddChange(kind, item->StartPos, item->EndPos, item->Text, item->SelMode);
    const bool on = (kind == crWordWrapOn) == redo;
    SetWordWrap(on);
  }
  InvalidateLines(-1, -1);
  statusChanges_ |= scSelection;
}

bool TCustomCodeEdit::UndoStepContinues(std::uint8_t kind, const TCodeEditUndoItem* next,
                                        int changeNumber, bool redo) const {
  if (!next || next->Reason == crGroupBreak) return false;
  // Inside a bracket everything up to its other end is one step.
  const std::uint8_t partner = BracketPartner(kind, redo);
  if (partner != crNothing && next->Reason != partner) return true;
  return next->ChangeNumber == changeNumber;
}

void TCustomCodeEdit::Undo() {
  if (!GetReadOnly()) ReplayStep(false);
}

void TCustomCodeEdit::Redo() {
  if (!GetReadOnly()) ReplayStep(true);
}

void TCustomCodeEdit::ReplayStep(bool redo) {
  TCodeEditUndoList& from = redo ? redoList_ : undoList_;
  TCodeEditUndoList& to = redo ? undoList_ : redoList_;
  const auto moveGroupBreaks = [&] {
    while (from.LastChangeReason() == crGroupBreak) {
      from.PopItem();
      to.AddGroupBreak();
    }
  };
  moveGroupBreaks();
  const TCodeEditUndoItem* first = from.PeekItem();
  if (!first) return;
  const std::uint8_t kind = first->Reason;
  int number = first->ChangeNumber;
  // Everything moved now shares the step's number on the other side, so that it comes back as
  // one step too.
  struct TBlockNumber {
    TCodeEditUndoList& list;
    int old;
    ~TBlockNumber() { list.SetBlockChangeNumber(old); }
  } block{to, to.BlockChangeNumber()};
  to.SetBlockChangeNumber(number);
  const bool groupUndo = (options_ & eoGroupUndo) && kind != crIndent && kind != crUnindent;
  // Whole groups of one kind merge (typing a, b, c is one step); a group that holds other
  // kinds (typing over a selection) is a step of its own.
  const bool pure = GroupIsOfKind(from, kind);
  // What redo adds to the undo list must not clear the redo list.
  struct TInsideRedo {
    TCodeStateFlags& flags;
    bool on;
    ~TInsideRedo() {
      if (on) flags = static_cast<TCodeStateFlags>(flags & ~sfInsideRedo);
    }
  } inside{stateFlags_, redo};
  if (redo) stateFlags_ |= sfInsideRedo;
  TPaintLockGuard lock(*this);
  for (;;) {
    UndoItem(redo);
    const TCodeEditUndoItem* next = from.PeekItem();
    if (UndoStepContinues(kind, next, number, redo)) continue;
    if (groupUndo && pure && next && next->Reason == kind && GroupIsOfKind(from, kind)) {
      number = next->ChangeNumber;
      continue;
    }
    break;
  }
  moveGroupBreaks();
  // The bracket's other end closes the step.
  const std::uint8_t partner = BracketPartner(kind, redo);
  if (partner != crNothing && from.LastChangeReason() == partner) UndoItem(redo);
  EnsureCursorPosVisible();
}

}  // namespace kv::editor
