// Copy, cut and paste (plain text, and between editors a private block that carries the
// selection mode), text drag-and-drop and files dropped on the editor.
#include <algorithm>

#include "editor/CodeEdit.h"
#include "platform/Update.h"

namespace kv::editor {

namespace {

// The private block: the selection mode byte, the text, a zero byte.
std::string MakePrivateBlock(TCodeSelectionMode mode, const std::string& text) {
  std::string block;
  block.reserve(text.size() + 2);
  block += static_cast<char>(mode);
  block += text;
  block += '\0';
  return block;
}

// Reads a private block offered by any program: a mode outside 0..2 is taken as normal, the
// text ends at the first zero or the block's end. False for a block too short to hold a mode
// and a terminator.
bool ParsePrivateBlock(const std::string& block, TCodeSelectionMode& mode, std::string& text) {
  if (block.size() < 2) return false;
  const unsigned char m = static_cast<unsigned char>(block[0]);
  mode = m <= static_cast<unsigned char>(smColumn) ? static_cast<TCodeSelectionMode>(m) : smNormal;
  const std::size_t end = block.find('\0', 1);
  text = block.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  return true;
}

}  // namespace

void TCustomCodeEdit::PadToCaretRecorded() {
  const int len = LineLength(caretY_);
  if (caretY_ > lines_->GetCount() || len >= caretX_ - 1) return;
  // Blanks up to a caret past the end are a change of their own, which undo takes away.
  undoList_.AddChange(crWhiteSpaceAdd, {len + 1, caretY_}, CaretXY(), std::string(), smNormal);
  lines_->Put(caretY_ - 1,
              LineText(caretY_) + std::string(static_cast<std::size_t>(caretX_ - 1 - len), ' '));
}

bool TCustomCodeEdit::SetClipboardText(const std::string& text) {
  if (text.empty()) return true;
  if (!clipboard_) return false;
  const std::string block = MakePrivateBlock(selectionMode_, text);
  return clipboard_->SetText(text, &block);
}

void TCustomCodeEdit::CopyToClipboard() {
  if (!SelAvail()) return;
  if (!SetClipboardText(GetSelText())) throw ECodeEditError(kClipboardCopyFailed);
}

void TCustomCodeEdit::DeleteSelectionRecorded(bool afterCursorKind) {
  if (!SelAvail()) return;
  undoList_.AddChange(afterCursorKind ? crDeleteAfterCursor : crDelete, blockBegin_, blockEnd_,
                      SelectedText(false), selectionMode_);
  TUndoLockGuard locked(undoList_);
  SetSelTextPrimitive(selectionMode_, std::string());
}

void TCustomCodeEdit::CutToClipboard() {
  if (GetReadOnly() || !SelAvail()) return;
  if (!SetClipboardText(GetSelText())) throw ECodeEditError(kClipboardCopyFailed);
  TPaintLockGuard lock(*this);
  DeleteSelectionRecorded(false);
}

void TCustomCodeEdit::PasteFromClipboard() {
  if (GetReadOnly() || !clipboard_) return;
  DoOnPaintTransient(ttBefore);
  {
    TPaintLockGuard lock(*this);
    TUndoBlockGuard block(undoList_);
    TRestore<bool> inside(insidePaste_, true);
    const bool wasWrapped = wordWrap_;
    bool wrapSwitched = false;

    TCodeSelectionMode mode = smNormal;
    std::string text;
    bool havePrivate = false;
    if (clipboard_->HasPrivateBlock()) {
      std::string raw;
      if (!clipboard_->GetPrivateBlock(raw)) throw ECodeEditError(kClipboardPasteFailed);
      havePrivate = ParsePrivateBlock(raw, mode, text);
    }
    if (!havePrivate) {
      if (!clipboard_->HasText()) return;
      text = clipboard_->GetText();
      mode = smNormal;
    }

    // The selection goes first (recorded); the paste starts where that left the caret.
    if (SelAvail()) DeleteSelectionRecorded(false);
    if (havePrivate && wasWrapped) {
      undoList_.AddChange(crWordWrapOff, CaretXY(), CaretXY(), std::string(), smNormal);
      SetWordWrap(false);
      wrapSwitched = true;
    }
    const TPoint start = CaretXY();
    blockBegin_ = blockEnd_ = start;
    // An empty block inserts nothing, so nothing is padded or recorded: a line-mode record from
    // the line's start would otherwise make undo take away text that was never pasted.
    if (!text.empty()) {
      if (mode == smNormal) PadToCaretRecorded();
      SetSelTextPrimitive(mode, text);
      switch (mode) {
        case smNormal:
          undoList_.AddChange(crPaste, start, CaretXY(), std::string(), smNormal);
          break;
        case smLine:
          // Recorded as a stream from the first pasted line's start, which undo removes exactly
          // whether or not the text ended with a line break.
          undoList_.AddChange(crPaste, {1, start.Y}, CaretXY(), std::string(), smNormal);
          break;
        case smColumn:
          SetCaretXY(CaretXY());
          break;
      }
    }
    if (wrapSwitched) {
      SetWordWrap(true);
      undoList_.AddChange(crWordWrapOn, CaretXY(), CaretXY(), std::string(), smNormal);
    }
    EnsureCursorPosVisible();
    StatusChanged(scSelection);
  }
  DoOnPaintTransient(ttAfter);
}

// ---- text drag-and-drop ----

bool TCustomCodeEdit::DragOver(TCustomCodeEdit* source, int x, int y, bool ctrlHeld) {
  if (!source || GetReadOnly()) return false;
  ComputeCaret(x, y);
  if (HandleAllocated()) host_->SetCursor(ctrlHeld ? crMultiDrag : crDrag);
  return true;
}

void TCustomCodeEdit::DragLeave() { ComputeCaret(mouseDownX_, mouseDownY_); }

void TCustomCodeEdit::InsertDropped(const std::string& text, TPoint newPos, std::uint8_t kind) {
  TRestore<TCodeEditorOptions> pastEol(options_, options_ | eoScrollPastEol);
  SetCaretXY(newPos);
  blockBegin_ = blockEnd_ = CaretXY();
  newPos = CaretXY();
  PadToCaretRecorded();
  {
    TUndoLockGuard locked(undoList_);
    SetSelTextPrimitive(smNormal, text);
  }
  const TPoint end = CaretXY();
  undoList_.AddChange(kind, newPos, end, std::string(), smNormal);
  blockBegin_ = newPos;
  blockEnd_ = end;
  TPoint p = end;
  CommandProcessor(ecSelGotoXY, '\0', &p);
}

bool TCustomCodeEdit::DragDrop(TCustomCodeEdit* source, int x, int y, TShiftState shift) {
  if (GetReadOnly() || !source || !source->SelAvail()) return false;
  TPaintLockGuard lock(*this);
  ComputeCaret(x, y);
  TPoint newPos = CaretXY();
  const bool same = source == this;
  bool move;
  const TPoint bb = MinPoint(source->blockBegin_, source->blockEnd_);
  const TPoint be = MaxPoint(source->blockBegin_, source->blockEnd_);
  if (same) {
    const bool after = newPos.Y > be.Y || (newPos.Y == be.Y && newPos.X > be.X);
    const bool before = newPos.Y < bb.Y || (newPos.Y == bb.Y && newPos.X < bb.X);
    if (!after && !before) return false;
    move = !(shift & ssCtrl);
  } else {
    move = (shift & ssShift) != 0;
  }
  TUndoBlockGuard block(undoList_);
  const std::string dragText = source->GetSelText();
  if (move && same) {
    DeleteSelectionRecorded(false);
    // The drop point moves with the text that left before it.
    if (newPos.Y > be.Y || (newPos.Y == be.Y && newPos.X > be.X)) {
      if (newPos.Y == be.Y) newPos.X = bb.X + (newPos.X - be.X);
      newPos.Y -= be.Y - bb.Y;
    }
  } else if (move) {
    TUndoBlockGuard sourceBlock(source->undoList_);
    source->DeleteSelectionRecorded(false);
  }
  InsertDropped(dragText, newPos, same ? crDragDropInsert : crInsert);
  return true;
}

bool TCustomCodeEdit::DropText(const std::string& text, int x, int y) {
  if (GetReadOnly() || text.empty()) return false;
  TPaintLockGuard lock(*this);
  ComputeCaret(x, y);
  TUndoBlockGuard block(undoList_);
  InsertDropped(text, CaretXY(), crInsert);
  return true;
}

void TCustomCodeEdit::DropFiles(const std::vector<std::string>& files, int x, int y) {
  if (!OnDropFiles || !(options_ & eoDropFiles)) return;
  TStringList list;
  for (const std::string& f : files) list.Add(f);
  OnDropFiles(this, x, y, list);
}

}  // namespace kv::editor
