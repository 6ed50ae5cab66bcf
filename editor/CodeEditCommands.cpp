// The command processor and key input of the editor, and every editor command: caret moves,
// scrolling, modes, bookmarks, deleting, line breaks, typing, tabs, case changes, undo,
// clipboard. Long because it is one dispatch over the command table; sections:
//   processor and hooked handlers; keys; ExecuteCommand; typing; deleting; line break;
//   tab keys; case changes.
#include <algorithm>
#include <memory>

#include "editor/CodeEdit.h"
#include "editor/CodeEditMiscProcs.h"
#include "platform/Cp1256.h"

namespace kv::editor {

namespace {

bool IsEditingCommand(TCodeEditorCommand c) {
  return (c >= ecDeleteLastChar && c <= ecChar) || (c >= ecUndo && c <= ecPaste) ||
         (c >= ecBlockIndent && c <= ecShiftTab) || (c >= ecUpperCase && c <= ecTitleCase);
}

}  // namespace

// ---- processor ----

void TCustomCodeEdit::CommandProcessor(TCodeEditorCommand command, char ch, void* data) {
  // A handler may rewrite the command and the character, since both are passed by reference;
  // setting the command to ecNone skips the hooked handlers and the built-in code, yet
  // DoOnCommandProcessed still runs.
  DoOnProcessCommand(command, ch, data);
  if (command != ecNone) {
    NotifyHookedCommandHandlers(false, command, ch, data);
    // The before-handlers may have turned the command into ecNone by marking it handled. Only
    // values from 1 up to just below ecUserFirst reach the built-in code, so user commands act
    // through handlers alone. The after-handlers still run with whatever value the command now
    // holds.
    if (command >= 1 && command < ecUserFirst) ExecuteCommand(command, ch, data);
    NotifyHookedCommandHandlers(true, command, ch, data);
  }
  DoOnCommandProcessed(command, ch, data);
}

void TCustomCodeEdit::DoOnProcessCommand(TCodeEditorCommand& command, char& ch, void* data) {
  // Commands at or above ecUserFirst go only to OnProcessUserCommand, all others only to
  // OnProcessCommand.
  if (command >= ecUserFirst) {
    if (OnProcessUserCommand) OnProcessUserCommand(this, command, ch, data);
  } else if (OnProcessCommand) {
    OnProcessCommand(this, command, ch, data);
  }
}

void TCustomCodeEdit::DoOnCommandProcessed(TCodeEditorCommand command, char ch, void* data) {
  // Called for every command, cancelled ones included; it gets the final value, so a command
  // cancelled by a handler arrives as ecNone.
  if (OnCommandProcessed) OnCommandProcessed(this, command, ch, data);
}

void TCustomCodeEdit::NotifyHookedCommandHandlers(bool afterProcessing, TCodeEditorCommand& command,
                                                  char& ch, void* data) {
  // One handled flag is shared by the whole walk and starts false on each call. Every handler
  // still runs after one sets the flag, because the loop never stops early.
  if (hookedCommandHandlers_.empty()) return;
  bool handled = false;
  // A copy: a handler may register or unregister while the list is walked.
  const std::vector<THookedCommandHandlerEntry> entries = hookedCommandHandlers_;
  // Each handler receives the Data pointer it was registered with.
  for (const auto& e : entries) e.Event(this, afterProcessing, handled, command, ch, data, e.Data);
  // A handled command becomes ecNone for the rest of CommandProcessor, and a handled before-pass
  // keeps ExecuteCommand from running.
  if (handled) command = ecNone;
}

void TCustomCodeEdit::RegisterCommandHandler(const THookedCommandEvent& event, void* data) {
  // Unassigned events are ignored. An event already in the list is not added again, so the data of
  // its first registration is kept.
  if (!event.Assigned()) return;
  for (const auto& e : hookedCommandHandlers_)
    if (e.Event == event) return;
  hookedCommandHandlers_.push_back({event, data});
}

void TCustomCodeEdit::UnregisterCommandHandler(const THookedCommandEvent& event) {
  if (!event.Assigned()) return;
  // The search runs from the back; std::next(it).base() is the forward iterator to the same
  // element. Only the first match found is erased, and registration never stores duplicates.
  for (auto it = hookedCommandHandlers_.rbegin(); it != hookedCommandHandlers_.rend(); ++it) {
    if (it->Event == event) {
      hookedCommandHandlers_.erase(std::next(it).base());
      return;
    }
  }
}

void TCustomCodeEdit::AddKey(TCodeEditorCommand command, TVirtualKey key, TShiftState shift,
                             TVirtualKey key2, TShiftState shift2) {
  // Key2 and Shift2 form the second stroke of a two-key binding, which TranslateKeyCode tries
  // against the key remembered from the previous call.
  TCodeEditKeyStroke* k = keystrokes_.Add();
  k->Command = command;
  k->Key = key;
  k->Shift = shift;
  k->Key2 = key2;
  k->Shift2 = shift2;
}

// ---- keys ----

TCodeEditorCommand TCustomCodeEdit::TranslateKeyCode(TVirtualKey code, TShiftState shift,
                                                     void*& data) {
  TCodeEditorCommand command = ecNone;
  // A two-stroke binding that starts with the remembered key is tried first; the single-key table
  // is used only if none matches.
  int i = lastKey_ != 0 ? keystrokes_.FindKeycode2(lastKey_, lastShift_, code, shift) : -1;
  if (i < 0) i = keystrokes_.FindKeycode(code, shift);
  if (i >= 0) command = keystrokes_.Items(i)->Command;
  // A key that maps to no command and has a code in this range is remembered as a possible first
  // stroke. Any other result clears it, so a two-key binding matches only on two strokes in a row.
  if (command == ecNone && code >= 48 && code <= 145) {
    lastKey_ = code;
    lastShift_ = shift;
  } else {
    lastKey_ = 0;
    lastShift_ = ssNone;
  }
  // Set-marker commands carry the caret position at the moment of the key press in a heap TPoint.
  // KeyDown owns it and frees it.
  if (command >= ecSetMarker0 && command <= ecSetMarker9) data = new TPoint{caretX_, caretY_};
  return command;
}

void TCustomCodeEdit::KeyDown(TVirtualKey& key, TShiftState shift) {
  // Handlers get the key by reference; setting it to 0 swallows the key.
  keyDownSlot_(this, key, shift);
  if (key == 0) {
    // Swallowed by a handler: the key table does not see it.
    stateFlags_ &= static_cast<TCodeStateFlags>(~sfIgnoreNextChar);
    return;
  }
  void* data = nullptr;
  const TCodeEditorCommand command = TranslateKeyCode(key, shift, data);
  // The unique_ptr frees the marker point on every path, including when CommandProcessor throws.
  const std::unique_ptr<TPoint> owned(static_cast<TPoint*>(data));
  if (command != ecNone) {
    key = 0;
    // The character message that follows this key must not also type a character; KeyPress checks
    // this flag and clears it.
    stateFlags_ |= sfIgnoreNextChar;
    CommandProcessor(command, '\0', data);
  } else {
    // Cleared here so that a flag left over from an earlier key cannot swallow this key's
    // character.
    stateFlags_ &= static_cast<TCodeStateFlags>(~sfIgnoreNextChar);
  }
}

void TCustomCodeEdit::KeyPress(char& key) {
  // The flag is used up once: it skips the single character that belongs to a key which already
  // ran a command.
  if (stateFlags_ & sfIgnoreNextChar) {
    stateFlags_ &= static_cast<TCodeStateFlags>(~sfIgnoreNextChar);
    return;
  }
  keyPressSlot_(this, key);
  // A keyPress handler cancels the character by setting it to '\0'.
  if (key == '\0') return;
  CommandProcessor(ecChar, key, nullptr);
}

// ---- ExecuteCommand ----

void TCustomCodeEdit::ExecuteCommand(TCodeEditorCommand command, char ch, void* data) {
  // Editing commands do nothing on a read-only editor, but caret moves, selection and copy still
  // work.
  if (IsEditingCommand(command) && GetReadOnly()) return;
  TPaintLockGuard lock(*this);
  // Each selecting move is its plain move offset by ecSelection. For example, ecSelection + ecLeft
  // gives base ecLeft with sel true, so one case serves both and extends the selection.
  const bool sel = command >= ecSelection + ecLeft && command <= ecSelection + ecGotoXY;
  const TCodeEditorCommand base =
      sel ? static_cast<TCodeEditorCommand>(command - ecSelection) : command;
  const auto update = [this] {
    // The host is updated only once a window handle exists.
    if (HandleAllocated()) host_->Update();
  };
  switch (base) {
    case ecLeft:
      MoveCaretHorz(-1, sel);
      break;
    case ecRight:
      MoveCaretHorz(1, sel);
      break;
    case ecUp:
      MoveCaretVert(-1, sel);
      update();
      break;
    case ecDown:
      MoveCaretVert(1, sel);
      update();
      break;
    case ecWordLeft:
      MoveCaretAndSelection(CaretXY(), PrevWordPos(), sel);
      break;
    case ecWordRight:
      MoveCaretAndSelection(CaretXY(), NextWordPos(), sel);
      break;
    case ecLineStart: {
      int target = 1;
      if (options_ & eoEnhanceHomeKey) {
        const int n = LeadingWhiteChars(LineText(caretY_));
        // Enhanced Home toggles. On "    foo" (n = 4), a caret at 8 or at 1 goes to 5, and a caret
        // at 5 or anywhere inside the indent goes to 1.
        target = (caretX_ - 1 > n || caretX_ == 1) ? n + 1 : 1;
      }
      MoveCaretAndSelection(CaretXY(), {target, caretY_}, sel);
      break;
    }
    case ecLineEnd:
      // One past the last character, so the caret stands after the line's text.
      MoveCaretAndSelection(CaretXY(), {LineLength(caretY_) + 1, caretY_}, sel);
      break;
    case ecPageUp:
    case ecPageDown: {
      // For example, 30 visible lines give 15 with half-page scrolling and 14 with one less. The
      // view and the caret both move by this count, so the caret keeps its row on screen.
      int n = linesInWindow_;
      if (options_ & eoHalfPageScroll) n >>= 1;
      if (options_ & eoScrollByOneLess) --n;
      if (base == ecPageUp) n = -n;
      SetTopLine(topLine_ + n);
      MoveCaretVert(n, sel);
      update();
      break;
    }
    case ecPageLeft:
      MoveCaretHorz(-charsInWindow_, sel);
      break;
    case ecPageRight:
      MoveCaretHorz(charsInWindow_, sel);
      break;
    case ecPageTop:
      // The caret keeps its column and goes to the top visible line.
      MoveCaretAndSelection(CaretXY(), {caretX_, topLine_}, sel);
      update();
      break;
    case ecPageBottom:
      MoveCaretAndSelection(CaretXY(), {caretX_, topLine_ + linesInWindow_ - 1}, sel);
      update();
      break;
    case ecEditorTop:
      MoveCaretAndSelection(CaretXY(), {1, 1}, sel);
      update();
      break;
    case ecEditorBottom: {
      const int n = lines_->GetCount();
      MoveCaretAndSelection(CaretXY(), {LineLength(n) + 1, std::max(n, 1)}, sel);
      update();
      break;
    }
    case ecGotoXY:
      // A goto without a point does nothing.
      if (data) {
        MoveCaretAndSelection(CaretXY(), *static_cast<const TPoint*>(data), sel);
        update();
      }
      break;
    default:
      break;
  }
  // Moves and their selecting variants are finished here; the second switch sees only the other
  // commands.
  if (base != command || (command >= ecLeft && command <= ecGotoXY)) return;

  switch (command) {
    case ecSelectAll:
      SelectAll();
      break;
    case ecCopy:
      CopyToClipboard();
      break;
    case ecScrollUp:
    case ecScrollDown: {
      if (caretY_ < topLine_ || caretY_ >= topLine_ + linesInWindow_) {
        EnsureCursorPosVisible();
      } else {
        SetTopLine(topLine_ + (command == ecScrollUp ? -1 : 1));
        if (caretY_ >= topLine_ + linesInWindow_)
          MoveCaretVert(topLine_ + linesInWindow_ - 1 - caretY_, false);
        else if (caretY_ < topLine_)
          MoveCaretVert(topLine_ - caretY_, false);
        EnsureCursorPosVisible();
      }
      update();
      break;
    }
    case ecScrollLeft:
      SetLeftChar(leftChar_ - 1);
      update();
      break;
    case ecScrollRight:
      SetLeftChar(leftChar_ + 1);
      update();
      break;
    case ecInsertMode:
      SetInsertMode(true);
      break;
    case ecOverwriteMode:
      SetInsertMode(false);
      break;
    case ecToggleMode:
      SetInsertMode(!insertMode_);
      break;
    case ecNormalSelect:
      SetSelectionMode(smNormal);
      break;
    case ecColumnSelect:
      // Column selection is not offered while word wrap is on; normal selection is used instead.
      SetSelectionMode(wordWrap_ ? smNormal : smColumn);
      break;
    case ecLineSelect:
      SetSelectionMode(smLine);
      break;
    case ecMatchBracket:
      FindMatchingBracket();
      break;
    case ecContextHelp:
      if (OnContextHelp) OnContextHelp(this, GetWordAtCursor());
      break;
    case ecDeleteLastChar:
      CmdBackspace();
      break;
    case ecDeleteChar:
      CmdDelete();
      break;
    case ecDeleteWord:
    case ecDeleteEOL: {
      // The caret is clamped first, so from a caret past the end the deletion starts at the line's
      // end and an empty range is found.
      caretX_ = std::min(caretX_, LineLength(caretY_) + 1);
      const TPoint end =
          command == ecDeleteWord ? NextWordPos() : TPoint{LineLength(caretY_) + 1, caretY_};
      // An empty range is skipped, so no empty undo record is made; the caret stays where the
      // deleted text began.
      if (end != CaretXY()) CmdDeleteRange(CaretXY(), end, crSilentDeleteAfterCursor, CaretXY());
      break;
    }
    case ecDeleteLastWord:
    case ecDeleteBOL: {
      const TPoint start = command == ecDeleteLastWord ? PrevWordPos() : TPoint{1, caretY_};
      // The text from the start point to the caret goes, and the caret ends at the start point.
      if (start != CaretXY()) CmdDeleteRange(start, CaretXY(), crSilentDelete, start);
      break;
    }
    case ecDeleteLine:
      CmdDeleteLine();
      break;
    case ecClearAll:
      ClearAll();
      break;
    case ecLineBreak:
      CmdLineBreak(true);
      break;
    case ecInsertLine:
      CmdLineBreak(false);
      break;
    case ecChar:
      CmdChar(ch);
      break;
    case ecUndo:
      Undo();
      break;
    case ecRedo:
      Redo();
      break;
    case ecCut:
      CutToClipboard();
      break;
    case ecPaste:
      PasteFromClipboard();
      break;
    case ecBlockIndent:
      DoBlockIndent();
      break;
    case ecBlockUnindent:
      DoBlockUnindent();
      break;
    case ecTab:
      CmdTab();
      break;
    case ecShiftTab:
      CmdShiftTab();
      break;
    case ecUpperCase:
    case ecLowerCase:
    case ecToggleCase:
    case ecTitleCase:
      CmdCase(command);
      break;
    default:
      // Marker commands act only while the bookmark options enable keys; the marker number is the
      // offset from the first marker command, so it runs 0 to 9.
      if (command >= ecGotoMarker0 && command <= ecGotoMarker9) {
        if (bookMarkOpt_.EnableKeys()) GotoBookMark(command - ecGotoMarker0);
      } else if (command >= ecSetMarker0 && command <= ecSetMarker9) {
        if (bookMarkOpt_.EnableKeys())
          CmdSetMarker(command - ecSetMarker0, static_cast<const TPoint*>(data));
      }
      // ecImeStr, ecString, ecAutoCompletion, ecGotFocus and ecLostFocus are for handlers only.
      break;
  }
}

void TCustomCodeEdit::CmdSetMarker(int n, const TPoint* at) {
  // A null point means the current caret position.
  const TPoint p = at ? *at : CaretXY();
  if (TCodeEditMark* m = Bookmark(n)) {
    // The same key on the same line removes the bookmark; on another line it moves.
    const bool move = m->Line() != p.Y;
    ClearBookmark(n);
    if (move) SetBookMark(n, p.X, p.Y);
  } else {
    SetBookMark(n, p.X, p.Y);
  }
}

// Counts leading spaces and tabs as characters, not display columns: "\t  x" gives 3.
int TCustomCodeEdit::LeadingWhiteChars(const std::string& s) const {
  int n = 0;
  while (n < static_cast<int>(s.size()) &&
         (s[static_cast<std::size_t>(n)] == ' ' || s[static_cast<std::size_t>(n)] == '\t'))
    ++n;
  return n;
}

// Builds an indent of the given display width: spaces only with eoTabsToSpaces or when less than
// one tab fits, else tabs plus leftover spaces. For example, width 10 with tab width 4 gives two
// tabs and two spaces.
std::string TCustomCodeEdit::IndentString(int width) const {
  if (width <= 0) return {};
  if ((options_ & eoTabsToSpaces) || width < tabWidth_)
    return std::string(static_cast<std::size_t>(width), ' ');
  return std::string(static_cast<std::size_t>(width / tabWidth_), '\t') +
         std::string(static_cast<std::size_t>(width % tabWidth_), ' ');
}

void TCustomCodeEdit::CmdDeleteRange(TPoint from, TPoint to, std::uint8_t kind, TPoint caretAfter) {
  // The range is removed as a stream whatever the selection mode, so the mode is switched to
  // normal for the read, the record and the removal, then restored.
  const TCodeSelectionMode mode = selectionMode_;
  selectionMode_ = smNormal;
  blockBegin_ = from;
  blockEnd_ = to;
  const std::string text = GetSelText();
  undoList_.AddChange(kind, from, to, text, smNormal);
  {
    // The lock keeps the primitive from adding a record of its own; the one record above describes
    // the whole change.
    TUndoLockGuard locked(undoList_);
    SetSelTextPrimitive(smNormal, std::string());
  }
  selectionMode_ = mode;
  SetCaretXY(caretAfter);
  blockBegin_ = blockEnd_ = CaretXY();
}

// ---- typing ----

void TCustomCodeEdit::CmdChar(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  // Control characters and 127 are never typed.
  if (c < 32 || c == 127) return;
  if (SelAvail()) {
    // Removal, padding and insert are three records made inside one undo block guard.
    TUndoBlockGuard block(undoList_);
    // The selection goes first; the insert starts where its removal left the caret (the
    // ordered block start, or the line above when whole last lines went).
    DeleteSelectionRecorded(false);
    // A column's left edge may lie past a short line's end: the blanks that reach it are a
    // change of their own, or undo would leave them behind.
    PadToCaretRecorded();
    const TPoint start = CaretXY();
    {
      TUndoLockGuard locked(undoList_);
      SetSelTextPrimitive(smNormal, std::string(1, ch));
    }
    undoList_.AddChange(crInsert, start, CaretXY(), std::string(), smNormal);
  } else {
    // An empty list gets one line so there is a line to type into.
    if (lines_->GetCount() == 0) lines_->Add(std::string());
    std::string s = LineText(caretY_);
    const int len = static_cast<int>(s.size());
    int padStart = 0;
    int pad = 0;
    if (len < caretX_ - 1) {
      // Past the end: blanks up to the caret (an empty line gets the indent string), and the
      // caret stands after what was added.
      const std::string fill = len == 0
                                   ? IndentString(caretX_ - 1)
                                   : std::string(static_cast<std::size_t>(caretX_ - 1 - len), ' ');
      // On "ab" with the caret at 6, three blanks are added (padStart 3, pad 3). On an empty line
      // with the caret at 9 and tab width 4, the fill is two tabs, so the caret becomes 3: it
      // counts characters, not display columns.
      padStart = len + 1;
      pad = static_cast<int>(fill.size());
      s += fill;
      caretX_ = static_cast<int>(s.size()) + 1;
    }
    const TPoint before = CaretXY();
    std::string replaced;
    // Overwrite only replaces an existing character; at or after the line's end it inserts even in
    // overwrite mode. The replaced character is kept so undo can restore it.
    if (insertMode_ || caretX_ - 1 >= static_cast<int>(s.size())) {
      s.insert(static_cast<std::size_t>(caretX_ - 1), 1, ch);
    } else {
      replaced.assign(1, s[static_cast<std::size_t>(caretX_ - 1)]);
      s[static_cast<std::size_t>(caretX_ - 1)] = ch;
    }
    {
      TUndoBlockGuard block(undoList_);
      // The padding is recorded before the typed character, so undo removes the character first
      // and the blanks after it.
      if (pad > 0)
        undoList_.AddChange(crWhiteSpaceAdd, {padStart, caretY_}, {padStart + pad, caretY_},
                            std::string(), smNormal);
      PutLine(caretY_, s);
      undoList_.AddChange(crInsert, before, {before.X + 1, before.Y}, replaced, smNormal);
    }
    SetCaretXY({before.X + 1, before.Y});
    blockBegin_ = blockEnd_ = CaretXY();
    // Reaching the right edge scrolls by 25 columns, or by one less than the window's width when
    // that is smaller; for example, a 20-column window scrolls 19.
    if (caretX_ >= leftChar_ + charsInWindow_)
      SetLeftChar(leftChar_ + std::min(25, charsInWindow_ - 1));
    if (wordWrap_ && LineLength(caretY_) > lines_->WordWrapWidth()) {
      // Fold the paragraph again; the caret follows its character onto a continuation.
      int offset = caretX_ - 1;
      int head = caretY_ - 1;
      while (head > 0 && lines_->IsWrapContinuation(head)) {
        --head;
        offset += LineLength(head + 1);
      }
      // Head becomes the row index UnwrapLine returns.
      head = lines_->UnwrapLine(head);
      int y = head;
      // The offset is walked forward through the refolded rows. The strict test keeps a caret that
      // sits exactly at a row's end on that row: with rows of 10 and 8 and offset 10, the caret
      // stays on the first row at column 11.
      while (y + 1 < lines_->GetCount() && lines_->IsWrapContinuation(y + 1) &&
             offset > LineLength(y + 1)) {
        offset -= LineLength(y + 1);
        ++y;
      }
      SetCaretXY({offset + 1, y + 1});
    }
  }
}

// ---- deleting ----

void TCustomCodeEdit::CmdBackspace() {
  // The TAfter destructor sends the matching after-notification on every return and on an
  // exception.
  DoOnPaintTransientEx(ttBefore, true);
  struct TAfter {
    TCustomCodeEdit& e;
    ~TAfter() { e.DoOnPaintTransientEx(ttAfter, true); }
  } after{*this};
  if (SelAvail()) {
    // Undo puts the caret back at the end it stood at.
    DeleteSelectionRecorded(CaretXY() == blockBegin_ && blockBegin_ != blockEnd_ &&
                            CaretXY() != blockEnd_);
    return;
  }
  if (lines_->GetCount() == 0) return;
  const std::string s = LineText(caretY_);
  const int len = static_cast<int>(s.size());
  // A caret past the line's end only moves left; no text changes.
  if (caretX_ > len + 1) {
    // With smart tab delete on an empty line, the caret jumps to the indent of the nearest
    // non-empty line above whose indent, with tabs expanded, is left of the caret. If no line
    // qualifies, the caret does not move.
    if ((options_ & eoSmartTabDelete) && len == 0) {
      for (int y = caretY_ - 1; y >= 1; --y) {
        const int lead = static_cast<int>(
            ConvertTabs(
                LineText(y).substr(0, static_cast<std::size_t>(LeadingWhiteChars(LineText(y)))),
                tabWidth_)
                .size());
        // A blank line between sets no indent to go back to.
        if (lead < caretX_ - 1 && !LineText(y).empty()) {
          SetCaretX(lead + 1);
          return;
        }
      }
      return;
    }
    SetCaretX(caretX_ - 1);
    return;
  }
  if (caretX_ == 1) {
    if (caretY_ == 1) return;
    const int y = caretY_;
    const std::string prev = LineText(y - 1);
    const std::string moved = TrimIfNeeded(s);
    const TPoint target{static_cast<int>(prev.size()) + 1, y - 1};
    TUndoBlockGuard block(undoList_);
    // The join is recorded as removing a line break from the end of the previous line to the start
    // of this one.
    undoList_.AddChange(crSilentDelete, target, {1, y}, "\r\n", smNormal);
    if (moved.size() < s.size()) {
      // The trimmed blanks are recorded apart, so that undo gives the line back whole.
      const int from = target.X + static_cast<int>(moved.size());
      undoList_.AddChange(crSilentDeleteAfterCursor, {from, y - 1},
                          {from + static_cast<int>(s.size() - moved.size()), y - 1},
                          s.substr(moved.size()), smNormal);
    }
    // EndUpdate is reached on success and also before an exception is rethrown.
    lines_->BeginUpdate();
    try {
      lines_->Put(y - 2, prev + moved);
      // Delete takes a 0-based index, so y - 1 is line y, the line that was moved up.
      lines_->Delete(y - 1);
    } catch (...) {
      lines_->EndUpdate();
      throw;
    }
    lines_->EndUpdate();
    DoLinesDeleted(y - 1, 1);
    SetCaretXY(target);
    blockBegin_ = blockEnd_ = CaretXY();
    return;
  }
  const int lead = LeadingWhiteChars(s);
  int newX = caretX_ - 1;
  // Here caretX_ is at least 2, so the character before the caret exists. The special case applies
  // only when the caret stands just after the leading blanks and the last of them is a space.
  const bool afterLeading = caretX_ - 1 == lead && s[static_cast<std::size_t>(caretX_ - 2)] == ' ';
  if (afterLeading) {
    // Smart delete goes back to the character-count indent of the nearest non-empty line above
    // with a smaller indent, or to column 1 if there is none.
    if (options_ & eoSmartTabDelete) {
      newX = 1;
      for (int y = caretY_ - 1; y >= 1; --y) {
        const std::string t = LineText(y);
        if (t.empty()) continue;  // a blank line between sets no indent to go back to
        const int l = LeadingWhiteChars(t);
        if (l < lead) {
          newX = l + 1;
          break;
        }
      }
    } else {
      // Without it, the deletion goes back to the previous tab stop. With tab width 4, display
      // column 7 gives 2 characters and display column 9 gives a full 4. A tab in the way ends the
      // walk after it is removed.
      int n = (BufferToDisplayPos(CaretXY()).X - 1) % tabWidth_;
      if (n == 0) n = tabWidth_;
      newX = caretX_;
      while (n > 0 && newX > 1) {
        --newX;
        --n;
        if (s[static_cast<std::size_t>(newX - 1)] == '\t') break;
      }
    }
  }
  // Reached with newX == caretX_ only when smart delete finds that the caret is already at the
  // target.
  if (newX == caretX_) return;
  const std::string removed =
      s.substr(static_cast<std::size_t>(newX - 1), static_cast<std::size_t>(caretX_ - newX));
  undoList_.AddChange(crSilentDelete, {newX, caretY_}, CaretXY(), removed, smNormal);
  std::string t = s;
  t.erase(static_cast<std::size_t>(newX - 1), static_cast<std::size_t>(caretX_ - newX));
  PutLine(caretY_, t);
  SetCaretX(newX);
  blockBegin_ = blockEnd_ = CaretXY();
}

void TCustomCodeEdit::CmdDelete() {
  DoOnPaintTransient(ttBefore);
  struct TAfter {
    TCustomCodeEdit& e;
    ~TAfter() { e.DoOnPaintTransient(ttAfter); }
  } after{*this};
  if (SelAvail()) {
    // crDeleteAfterCursor is chosen when the caret stood at the block's start, so undo returns it
    // there.
    DeleteSelectionRecorded(CaretXY() == blockBegin_ && CaretXY() != blockEnd_);
    return;
  }
  if (lines_->GetCount() == 0) return;
  const std::string s = LineText(caretY_);
  const int len = static_cast<int>(s.size());
  // Inside the text, the character under the caret is removed and the caret stays.
  if (caretX_ <= len) {
    undoList_.AddChange(crSilentDeleteAfterCursor, CaretXY(), {caretX_ + 1, caretY_},
                        s.substr(static_cast<std::size_t>(caretX_ - 1), 1), smNormal);
    std::string t = s;
    t.erase(static_cast<std::size_t>(caretX_ - 1), 1);
    PutLine(caretY_, t);
    return;
  }
  // Past the end of the last line there is nothing to join.
  if (caretY_ >= lines_->GetCount()) return;
  // Joining the next line at a caret past the end: the blanks up to the caret are recorded
  // apart, so that undo takes them away again.
  TUndoBlockGuard block(undoList_);
  // On "ab" with the caret at 5, pad is 2 and the blanks are recorded at columns 3 to 5.
  const int pad = caretX_ - 1 - len;
  if (pad > 0)
    undoList_.AddChange(crWhiteSpaceAdd, {len + 1, caretY_}, CaretXY(), std::string(), smNormal);
  undoList_.AddChange(crSilentDeleteAfterCursor, CaretXY(), {1, caretY_ + 1}, "\r\n", smNormal);
  const std::string joined =
      s + std::string(static_cast<std::size_t>(pad), ' ') + LineText(caretY_ + 1);
  lines_->BeginUpdate();
  try {
    lines_->Put(caretY_ - 1, joined);
    // Delete takes a 0-based index, so caretY_ here is the next line, now joined onto this one.
    // The caret does not move.
    lines_->Delete(caretY_);
  } catch (...) {
    lines_->EndUpdate();
    throw;
  }
  lines_->EndUpdate();
  DoLinesDeleted(caretY_, 1);
}

void TCustomCodeEdit::CmdDeleteLine() {
  const int count = lines_->GetCount();
  // An empty text is one empty line: nothing to delete.
  if (count == 0 || (count == 1 && lines_->Get(0).empty())) return;
  blockBegin_ = blockEnd_ = CaretXY();
  const int y = caretY_;
  const std::string line = LineText(y);
  // The record covers the text that goes, so that redo removes it again: the line and its
  // break, or for the last line the break before it.
  if (count == 1)
    undoList_.AddChange(crDeleteAfterCursor, {1, y}, {static_cast<int>(line.size()) + 1, y}, line,
                        smNormal);
  else if (y < count)
    undoList_.AddChange(crDeleteAfterCursor, {1, y}, {1, y + 1}, line + "\r\n", smNormal);
  else
    undoList_.AddChange(crDeleteAfterCursor, {LineLength(y - 1) + 1, y - 1},
                        {static_cast<int>(line.size()) + 1, y}, "\r\n" + line, smNormal);
  // The only line is emptied rather than deleted, so the text keeps one line.
  if (count == 1)
    lines_->Put(0, std::string());
  else
    lines_->Delete(y - 1);
  DoLinesDeleted(y, 1);
  SetCaretXY({1, y});
  blockBegin_ = blockEnd_ = CaretXY();
}

// ---- line break ----

void TCustomCodeEdit::CmdLineBreak(bool moveCaret) {
  if (SelAvail()) DeleteSelectionRecorded(false);
  if (lines_->GetCount() == 0) lines_->Add(std::string());
  const int y = caretY_;
  const std::string s = LineText(y);
  const int len = static_cast<int>(s.size());
  // The indent of the nearest non-empty line at or above the caret.
  int widthDisplay = 0;
  int widthChars = 0;
  std::string indentSource;
  if (options_ & eoAutoIndent) {
    for (int k = y; k >= 1; --k) {
      const std::string t = LineText(k);
      if (t.empty()) continue;
      widthChars = LeadingWhiteChars(t);
      indentSource = t.substr(0, static_cast<std::size_t>(widthChars));
      widthDisplay = static_cast<int>(ConvertTabs(indentSource, tabWidth_).size());
      break;
    }
  }
  const TPoint at = CaretXY();
  TPoint caret = at;
  lines_->BeginUpdate();
  try {
    // On an empty line, a new empty line goes in above it and the caret is placed on the next line
    // at the indent's display column, with no indent characters written.
    if (len == 0) {
      undoList_.AddChange(crLineBreak, at, at, std::string(), smNormal);
      lines_->Insert(y - 1, std::string());
      DoLinesInserted(y, 1);
      caret = {widthDisplay + 1, y + 1};
    } else if (caretX_ > len) {
      undoList_.AddChange(crLineBreak, at, at, std::string(), smNormal);
      lines_->Insert(y, moveCaret ? indentSource : std::string());
      DoLinesInserted(y + 1, 1);
      caret = {(moveCaret ? widthChars : 0) + 1, y + 1};
    } else if (caretX_ == 1) {
      lines_->Insert(y - 1, std::string());
      undoList_.AddChange(crLineBreak, at, at, s, smNormal);
      DoLinesInserted(y, 1);
      caret = {1, y + 1};
    } else {
      // A split in the middle: the head may lose trailing blanks, and the rest moves to a new line
      // behind an indent rebuilt from the display width. With tab width 4, "\t  " (width 6)
      // becomes "\t  ", or six spaces with eoTabsToSpaces.
      const std::string rest = s.substr(static_cast<std::size_t>(caretX_ - 1));
      const std::string indent = IndentString(widthDisplay);
      const std::string headRaw = s.substr(0, static_cast<std::size_t>(caretX_ - 1));
      const std::string head = TrimIfNeeded(headRaw);
      lines_->Put(y - 1, head);
      lines_->Insert(y, indent + rest);
      TUndoBlockGuard block(undoList_);
      // The text from the caret on, which undo joins back; blanks trimmed from the line that
      // stays are a record of their own, so that undo gives them back.
      undoList_.AddChange(crLineBreak, at, at, rest, smNormal);
      if (head.size() < headRaw.size())
        undoList_.AddChange(crSilentDeleteAfterCursor, {static_cast<int>(head.size()) + 1, y}, at,
                            headRaw.substr(head.size()), smNormal);
      DoLinesInserted(y + 1, 1);
      caret = {static_cast<int>(indent.size()) + 1, y + 1};
    }
  } catch (...) {
    lines_->EndUpdate();
    throw;
  }
  lines_->EndUpdate();
  // ecInsertLine passes false, so the break is made but the caret stays where it was.
  SetCaretXY(moveCaret ? caret : at);
  blockBegin_ = blockEnd_ = CaretXY();
  EnsureCursorPosVisible();
  // The caret's display column is stored after the break.
  lastCaretX_ = BufferToDisplayPos(CaretXY()).X;
}

// ---- tab keys ----

void TCustomCodeEdit::CmdTab() {
  // With eoTabIndent, a selection over several lines is indented as a block instead of being
  // replaced.
  if ((options_ & eoTabIndent) && SelAvail() && SelAvailMultiLine()) {
    DoBlockIndent();
    // The earlier end of the block starts at column 1.
    if (MinPoint(blockBegin_, blockEnd_) == blockBegin_)
      blockBegin_.X = 1;
    else
      blockEnd_.X = 1;
    return;
  }
  const int dc = BufferToDisplayPos(CaretXY()).X;
  int n = 0;
  // Smart tabs look at the nearest line above that reaches the caret's display column and advance
  // to the start of its next word. For example, above "int  x" with dc 1, "int" and two blanks are
  // skipped, giving n 5.
  if (options_ & eoSmartTabs) {
    for (int y = caretY_ - 1; y >= 1; --y) {
      // The expansion fills a tab's gap with tab characters: they count as blanks here.
      const std::string t = ConvertTabs(LineText(y), tabWidth_);
      const auto blank = [&t](int i) {
        const char c = t[static_cast<std::size_t>(i)];
        return c == ' ' || c == '\t';
      };
      if (static_cast<int>(t.size()) < dc) continue;
      int i = dc - 1;
      while (i < static_cast<int>(t.size()) && !blank(i)) ++i;
      while (i < static_cast<int>(t.size()) && blank(i)) ++i;
      n = i - (dc - 1);
      break;
    }
  }
  if (n == 0) {
    if (options_ & eoTabsToSpaces) {
      // Spaces go to the next tab stop: dc 6 with tab width 4 gives 3, reaching column 9. Without
      // eoTabsToSpaces, n is a full tab width, which only the smart branch below uses.
      n = tabWidth_ - (dc - 1) % tabWidth_;
    } else {
      n = tabWidth_;
    }
  }
  std::string text;
  if (options_ & eoTabsToSpaces) {
    text.assign(static_cast<std::size_t>(n), ' ');
  } else if (options_ & eoSmartTabs) {
    const int target = dc + n;  // display column to reach
    int col = dc;
    const int nextStop = ((dc - 1) / tabWidth_ + 1) * tabWidth_ + 1;
    if (nextStop <= target) {
      text += '\t';
      col = nextStop;
      while (col + tabWidth_ <= target) {
        text += '\t';
        col += tabWidth_;
      }
    }
    text.append(static_cast<std::size_t>(target - col), ' ');
  } else {
    text = "\t";
  }
  TUndoBlockGuard block(undoList_);
  if (SelAvail()) DeleteSelectionRecorded(false);
  const int len = LineLength(caretY_);
  // Blanks between the line's end and a caret past it are recorded apart, as in CmdChar.
  if (len < caretX_ - 1) {
    undoList_.AddChange(crWhiteSpaceAdd, {len + 1, caretY_}, CaretXY(), std::string(), smNormal);
  }
  const TPoint start = CaretXY();
  {
    // The lock lets the single crInsert record below describe the whole insert.
    TUndoLockGuard locked(undoList_);
    blockBegin_ = blockEnd_ = CaretXY();
    SetSelTextPrimitive(smNormal, text);
  }
  undoList_.AddChange(crInsert, start, CaretXY(), std::string(), smNormal);
  EnsureCursorPosVisible();
}

void TCustomCodeEdit::CmdShiftTab() {
  if (options_ & eoTabIndent) {
    const TPoint bb = MinPoint(blockBegin_, blockEnd_);
    const TPoint be = MaxPoint(blockBegin_, blockEnd_);
    const bool multi = SelAvail() && SelAvailMultiLine();
    // A one-line selection that runs from column 1 to past the line's end counts as a whole line
    // for unindenting.
    const bool wholeLine = SelAvail() && bb.X == 1 && be.Y == bb.Y && be.X > LineLength(bb.Y);
    if (multi || wholeLine) {
      DoBlockUnindent();
      return;
    }
  }
  int newX = caretX_;
  // The nearest line above that reaches the caret sets the new column. From the caret's column the
  // walk goes left over spaces, then over other characters, and stops at column 1 or at a column
  // that holds a space.
  if (caretX_ != 1 && (options_ & eoSmartTabs) && caretY_ > 1) {
    for (int y = caretY_ - 1; y >= 1; --y) {
      const std::string t = LineText(y);
      if (static_cast<int>(t.size()) < caretX_ - 1) continue;
      int i = caretX_ - 1;
      while (i > 1 && t[static_cast<std::size_t>(i - 1)] == ' ') --i;
      while (i > 1 && t[static_cast<std::size_t>(i - 1)] != ' ') --i;
      newX = i;
      break;
    }
  }
  if (newX == caretX_) {
    const std::string s = LineText(caretY_);
    // Otherwise spaces go back to the previous tab stop, counted in characters. With tab width 4,
    // caret 7 gives stop 5, and caret 5 gives stop 1. Columns past the line's end count as blanks.
    const int stop = ((caretX_ - 2) / tabWidth_) * tabWidth_ + 1;
    while (newX > stop && newX > 1 &&
           (newX - 2 >= static_cast<int>(s.size()) || s[static_cast<std::size_t>(newX - 2)] == ' '))
      --newX;
  }
  // The characters between newX and the caret are removed, whatever they are, and the caret moves
  // to newX.
  if (newX != caretX_)
    CmdDeleteRange({newX, caretY_}, CaretXY(), crDeleteAfterCursor, {newX, caretY_});
}

// ---- case changes ----

void TCustomCodeEdit::CmdCase(TCodeEditorCommand command) {
  const bool hadSel = SelAvail();
  const TPoint oldBegin = blockBegin_;
  const TPoint oldEnd = blockEnd_;
  TPoint from;
  TPoint to;
  int left = 0;
  int right = INT32_MAX;
  const TCodeSelectionMode origMode = selectionMode_;
  // Without a selection only the character under the caret changes.
  const TCodeSelectionMode mode = hadSel ? selectionMode_ : smNormal;
  if (hadSel) {
    from = MinPoint(blockBegin_, blockEnd_);
    to = MaxPoint(blockBegin_, blockEnd_);
    // Line mode covers whole lines from column 1 to each line's end.
    if (mode == smLine) {
      from.X = 1;
      to.X = LineLength(to.Y) + 1;
    } else if (mode == smColumn) {
      left = std::min(blockBegin_.X, blockEnd_.X);
      right = std::max(blockBegin_.X, blockEnd_.X);
      from.X = left;
      to.X = std::min(right, LineLength(to.Y) + 1);
    }
  } else {
    // A caret at or past the line's end has no character to change.
    if (caretX_ > LineLength(caretY_)) return;
    from = CaretXY();
    to = {caretX_ + 1, caretY_};
  }
  // The changed characters, recorded as one stream replacement: undo and redo swap the texts.
  // The ends stay inside their lines, so that the stream holds only characters that exist.
  from.X = std::min(from.X, LineLength(from.Y) + 1);
  to.X = std::min(to.X, LineLength(to.Y) + 1);
  // The mode is normal only while the old text is read, so the read covers the stream from `from`
  // to `to`.
  selectionMode_ = smNormal;
  blockBegin_ = from;
  blockEnd_ = to;
  const std::string oldText = GetSelText();
  selectionMode_ = origMode;
  const TCodeCharSet ident = IdentChars();
  bool changed = false;
  lines_->BeginUpdate();
  try {
    for (int y = from.Y; y <= to.Y; ++y) {
      std::string s = LineText(y);
      int a = y == from.Y ? from.X : 1;
      int b = y == to.Y ? to.X : static_cast<int>(s.size()) + 1;
      if (mode == smColumn) {
        a = left;
        b = right;
      }
      // Short lines in a column block are cut at their end, so only existing characters change.
      b = std::min(b, static_cast<int>(s.size()) + 1);
      // Title case must know whether the character just before the range is a word character.
      bool prevIdent = a > 1 && InCharSet(ident, s[static_cast<std::size_t>(a - 2)]);
      for (int x = a; x < b; ++x) {
        unsigned char c = static_cast<unsigned char>(s[static_cast<std::size_t>(x - 1)]);
        unsigned char n = c;
        switch (command) {
          case ecUpperCase:
            n = Cp1256Upper(c);
            break;
          case ecLowerCase:
            n = Cp1256Lower(c);
            break;
          case ecToggleCase:
            // A character with a lower case is upper case; one that has neither case stays.
            n = Cp1256Lower(c) != c ? Cp1256Lower(c) : Cp1256Upper(c);
            break;
          default:
            // Title case: a letter that starts a word (after a character that is not a word
            // character) becomes upper case, every other letter lower case.
            n = prevIdent ? Cp1256Lower(c) : Cp1256Upper(c);
            break;
        }
        // The test uses the original character, so word starts do not depend on the case change
        // itself.
        prevIdent = InCharSet(ident, static_cast<char>(c));
        if (n != c) {
          s[static_cast<std::size_t>(x - 1)] = static_cast<char>(n);
          changed = true;
        }
      }
      // Once any line has changed, `changed` stays true, so later lines of the range are written
      // back as well.
      if (changed) lines_->Put(y - 1, s);
    }
  } catch (...) {
    lines_->EndUpdate();
    throw;
  }
  lines_->EndUpdate();
  // When no character changed, nothing is recorded.
  if (changed) undoList_.AddChange(crInsert, from, to, oldText, smNormal);
  // The old block ends come back unchanged, keeping the selection's direction.
  if (hadSel) {
    blockBegin_ = oldBegin;
    blockEnd_ = oldEnd;
  } else {
    blockBegin_ = blockEnd_ = CaretXY();
  }
  InvalidateLines(from.Y, to.Y);
}

}  // namespace kv::editor
