// The completion list attached to editors: it hooks their keys and commands, opens at the
// caret on its shortcut (or after a trigger character, with the built-in timer), and puts the
// accepted row in place of the typed prefix, as one undo step.
#include "editor/CodeCompletionProposal.h"

#include <algorithm>

#include "platform/Update.h"

namespace kv::editor {

namespace {

// A '\0' key is what the key handlers leave after swallowing a character, so it never counts as a
// trigger or end-of-token character.
bool Contains(const std::string& set, char c) {
  return c != '\0' && set.find(c) != std::string::npos;
}

}  // namespace

TCodeCompletionProposal::TCodeCompletionProposal(TComponent* owner,
                                                 const TCodeCompletionWindowMaker& makeWindow)
    : TCodeBaseCompletionProposal(owner, makeWindow), shortCut_(kv::ShortCut(VK_SPACE, ssCtrl)) {
  // These characters stop GetPreviousToken's backward scan. Typed while the list is open, they
  // also accept the selected row, with the character passed as endToken.
  form_->EndOfTokenChr = "()[]. ";
  form_->TriggerChars = ".";
  // scoUseBuiltInTimer is not among these options, so hasTimer_ stays false and a typed "." starts
  // nothing until that option is set. The call resolves to this class's SetOptions, since it runs
  // in this constructor's body.
  SetOptions(scoLimitToMatchedText | scoEndCharCompletion);
  // Every form event routes back to this object: characters and deletions for the editor,
  // acceptance, cancel, double click and timer ticks.
  form_->OnKeyPress = TCompletionKeyPress(this, &TCodeCompletionProposal::FormKeyPress);
  form_->OnKeyDelete = TNotifyEvent(this, &TCodeCompletionProposal::FormKeyDelete);
  form_->OnValidate = TCompletionValidate(this, &TCodeCompletionProposal::FormValidate);
  form_->OnCancel = TNotifyEvent(this, &TCodeCompletionProposal::FormCancel);
  form_->OnDblClick = TNotifyEvent(this, &TCodeCompletionProposal::FormDblClick);
  form_->OnTimer = TNotifyEvent(this, &TCodeCompletionProposal::TimerExecute);
}

// The form is released first, so the `form_` check in RemoveEditor skips hiding and unhooking it.
// Each RemoveEditor call erases the editor it is given, so the loop ends.
TCodeCompletionProposal::~TCodeCompletionProposal() {
  form_.reset();
  while (!editors_.empty()) RemoveEditor(editors_.back());
}

// The base class stores the options first. The timer is then stopped while hasTimer_ is still
// true, because StopTimer does nothing once the flag is false.
void TCodeCompletionProposal::SetOptions(TCodeCompletionOptions value) {
  TCodeBaseCompletionProposal::SetOptions(value);
  const bool timer = (value & scoUseBuiltInTimer) != 0;
  if (!timer) StopTimer();
  hasTimer_ = timer;
}

// A running timer restarts at the new interval at once. A stopped one picks the interval up on the
// next StartTimer.
void TCodeCompletionProposal::SetTimerInterval(int value) {
  timerInterval_ = value;
  if (TimerActive()) form_->StartTimer(value);
}

bool TCodeCompletionProposal::TimerActive() const { return hasTimer_ && form_->TimerActive(); }

void TCodeCompletionProposal::StartTimer() {
  if (hasTimer_) form_->StartTimer(timerInterval_);
}

void TCodeCompletionProposal::StopTimer() {
  if (hasTimer_) form_->StopTimer();
}

TCustomCodeEdit* TCodeCompletionProposal::Editor() const {
  // editorIndex_ is -1 when no editor is current. Any index outside the list also gives nullptr.
  if (editorIndex_ < 0 || editorIndex_ >= static_cast<int>(editors_.size())) return nullptr;
  return editors_[std::size_t(editorIndex_)];
}

// Passing the current editor keeps it attached. Passing nullptr detaches the current editor and
// leaves editorIndex_ at -1.
void TCodeCompletionProposal::SetEditor(TCustomCodeEdit* value) {
  if (TCustomCodeEdit* old = Editor(); old && old != value) RemoveEditor(old);
  if (value) AddEditor(value);
}

// An editor already in the list gets no second set of handlers; it only becomes current. For
// example, with [A, B], AddEditor(A) sets editorIndex_ to 0.
void TCodeCompletionProposal::AddEditor(TCustomCodeEdit* editor) {
  if (!editor) return;
  auto it = std::find(editors_.begin(), editors_.end(), editor);
  if (it == editors_.end()) {
    editors_.push_back(editor);
    editor->AddKeyDownHandler(KeyDownHandler());
    editor->AddKeyPressHandler(KeyPressHandler());
    // This asks the editor to report its own destruction, which arrives in Notification as
    // TOperation::Remove.
    editor->FreeNotification(this);
    editor->RegisterCommandHandler(CommandHandler(), nullptr);
    // push_back may reallocate the vector, so the old iterator is not reused; the new editor is
    // the last element.
    it = editors_.end() - 1;
  }
  editorIndex_ = static_cast<int>(it - editors_.begin());
}

// Returns false for nullptr or an editor that is not attached. The editor's key chains, command
// handler and free notification are removed before it leaves the list.
bool TCodeCompletionProposal::RemoveEditor(TCustomCodeEdit* editor) {
  const auto it = std::find(editors_.begin(), editors_.end(), editor);
  if (!editor || it == editors_.end()) return false;
  const int index = static_cast<int>(it - editors_.begin());
  // The form must not keep hooking or showing for an editor that no longer reports keys here.
  if (form_ && form_->CurrentEditor() == editor) {
    StopTimer();
    form_->HidePopup();
    form_->SetCurrentEditor(nullptr);
  }
  editor->RemoveKeyDownHandler(KeyDownHandler());
  editor->RemoveKeyPressHandler(KeyPressHandler());
  editor->UnregisterCommandHandler(CommandHandler());
  editor->RemoveFreeNotification(this);
  editors_.erase(it);
  // This keeps editorIndex_ on the same editor. With [A, B, C] and index 2, removing A gives index
  // 1, still C. Removing the current editor gives -1.
  if (editorIndex_ == index)
    editorIndex_ = -1;
  else if (index < editorIndex_)
    --editorIndex_;
  return true;
}

// Unlike RemoveEditor, nothing here calls into the dying editor. ForgetEditor drops the form's
// pointer without restoring the editor's caret or focus state.
void TCodeCompletionProposal::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove) {
    // An editor being destroyed: its key chains and command handlers go with it.
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
      if (static_cast<TComponent*>(*it) != component) continue;
      const int index = static_cast<int>(it - editors_.begin());
      if (form_ && form_->CurrentEditor() == *it) {
        StopTimer();
        form_->ForgetEditor();
      }
      editors_.erase(it);
      if (editorIndex_ == index)
        editorIndex_ = -1;
      else if (index < editorIndex_)
        --editorIndex_;
      // erase invalidates the iterator, and an editor appears at most once, so the loop stops
      // here.
      break;
    }
  }
  TCodeBaseCompletionProposal::Notification(component, operation);
}

// CaretX is 1-based, so end is the count of characters left of the caret. Control characters,
// blanks and EndOfTokenChr stop the scan. For "foo.bar" with CaretX 8, the scan stops at the "."
// and returns "bar".
std::string TCodeCompletionProposal::GetPreviousToken(TCustomCodeEdit* editor) const {
  if (!editor) return {};
  const std::string line = editor->LineText(editor->CaretY());
  const int x = editor->CaretX();
  // A caret in virtual space past the line's end gives an empty prefix. A caret exactly one column
  // past the last character is still allowed.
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

// Read-only editors and editors that were never attached open nothing.
void TCodeCompletionProposal::ActivateCompletion(TCustomCodeEdit* editor) {
  if (!editor || editor->ReadOnly() ||
      std::find(editors_.begin(), editors_.end(), editor) == editors_.end())
    return;
  // The anchor is one line below the caret. AdjustToScreen relies on this to flip the list above
  // the caret line.
  TPoint p = editor->RowColumnToPixels(editor->CaretXY());
  p.Y += editor->LineHeight();
  // Without a host window the point stays in editor coordinates.
  if (editor->Host() != nullptr) p = editor->Host()->ClientToScreen(p);
  form_->SetCurrentEditor(editor);
  Execute(GetPreviousToken(editor), p.X, p.Y, form_->DefaultType());
  // The shortcut's own character (the space of Ctrl+Space) arrives after its key-down.
  // EditorKeyPress swallows it while the list is visible.
  noNextKey_ = form_->DefaultType() == ctCode;
}

// The timer state is read before the base class opens the list.
void TCodeCompletionProposal::Execute(const std::string& typed, int x, int y,
                                      CodeCompletionType kind) {
  const bool timerRunning = TimerActive();
  TCodeBaseCompletionProposal::Execute(typed, x, y, kind);
  // Only a code list opened while the timer was running leaves it alone. Every other call stops
  // it.
  if (!(timerRunning && kind == ctCode)) StopTimer();
}

void TCodeCompletionProposal::EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift) {
  auto* editor = dynamic_cast<TCustomCodeEdit*>(sender);
  // The flag is cleared on every key-down, so a forwarded character never carries over to a later
  // key.
  forwardChar_ = false;
  if (!editor) return;
  // Only Shift, Ctrl and Alt take part in the shortcut comparison; any other bits in shift are
  // ignored.
  const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
  // In a read-only editor the shortcut falls through and reaches the editor as an ordinary key.
  if (!editor->ReadOnly() && key != 0 && kv::ShortCut(key, mods) == shortCut_) {
    form_->SetCurrentEditor(editor);
    ActivateCompletion(editor);
    // A zero key stops the editor from processing the shortcut itself.
    key = 0;
    return;
  }
  // Only the shortcut's own character is swallowed.
  noNextKey_ = false;
  if (form_->Visible() && form_->DisplayType() == ctCode && form_->CurrentEditor() == editor) {
    // The list is open but the key reached the editor (its window kept the activation): the
    // list takes the key and, next, its character.
    form_->FormKeyDown(key, shift);
    key = 0;
    forwardChar_ = true;
  }
}

// The order matters: a forwarded character first, then the shortcut's swallowed character, then
// the trigger timer.
void TCodeCompletionProposal::EditorKeyPress(TObject* sender, char& key) {
  auto* editor = dynamic_cast<TCustomCodeEdit*>(sender);
  if (!editor) return;
  // The editor's key was zeroed, so the form decides whether the character is typed. It can come
  // back through FormKeyPress as an ecChar command.
  if (forwardChar_) {
    forwardChar_ = false;
    form_->FormKeyPress(key);
    key = '\0';
    return;
  }
  // noNextKey_ is still true only after the shortcut opened a code list.
  if (form_->Visible() && noNextKey_) {
    noNextKey_ = false;
    key = '\0';
    return;
  }
  if (!hasTimer_) return;
  // The trigger character is still typed, because key is left as it is. Any other character while
  // the list is hidden stops a pending timer, so "." followed quickly by "a" opens nothing.
  if (Contains(form_->TriggerChars, key)) {
    form_->SetCurrentEditor(editor);
    StartTimer();
  } else if (!form_->Visible()) {
    StopTimer();
  }
}

// The timer is one-shot: it stops before the list opens.
void TCodeCompletionProposal::TimerExecute(TObject*) {
  StopTimer();
  // ProgramActive is false when the form has no window, so a windowless form only hides here.
  if (form_->ProgramActive())
    ActivateCompletion(form_->CurrentEditor());
  else if (form_->Visible())
    form_->HidePopup();
}

// Only a parameter hint closes on cancel mode; code lists and hint boxes are left open.
void TCodeCompletionProposal::EditorCancelMode(TObject*) {
  if (form_->Visible() && form_->DisplayType() == ctParams) {
    form_->HidePopup();
    OnCancelled(this);
  }
}

// The method acts only after the editor has run the command, and only while the form is in
// parameter-hint mode.
void TCodeCompletionProposal::HookedEditorCommand(TObject* sender, bool afterProcessing, bool&,
                                                  TCodeEditorCommand& command, char& ch, void*,
                                                  void*) {
  if (!afterProcessing || form_->DisplayType() != ctParams) return;
  // Character 27 is Escape arriving as a typed character.
  if (command == ecLostFocus || (command == ecChar && ch == 27)) {
    EditorCancelMode(sender);
  } else if (form_->Visible()) {
    // Any other command moves the caret or the text, so the open hint is rebuilt at the caret's
    // new place.
    if (auto* editor = dynamic_cast<TCustomCodeEdit*>(sender)) ActivateCompletion(editor);
  }
}

// The character the list passed on is typed into the editor as an ordinary ecChar command.
void TCodeCompletionProposal::FormKeyPress(TObject*, char& key) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  if (!editor) return;
  editor->CommandProcessor(ecChar, key, nullptr);
  if (inKeyPress_ == 0) {
    // Lets the editor repaint; keys wait for their turn (no re-entry into key handling).
    TRestore<int> inside(inKeyPress_, inKeyPress_ + 1);
    form_->Flush();
  }
  // Flush may have switched the current editor, so this checks the editor again. A "." typed into
  // an open list accepts and closes it; the editor then types the ".", and the list reopens here
  // for the next member.
  if (form_->CurrentEditor() == editor && Contains(form_->TriggerChars, key) && !form_->Visible())
    ActivateCompletion(editor);
}

// This keeps the editor's text in step with the prefix the list has just shortened.
void TCodeCompletionProposal::FormKeyDelete(TObject*) {
  if (TCustomCodeEdit* editor = form_->CurrentEditor())
    editor->CommandProcessor(ecDeleteLastChar, '\0', nullptr);
}

// The host window is brought forward before the editor takes focus.
void TCodeCompletionProposal::FocusEditor(TCustomCodeEdit* editor) {
  if (editor->Host() != nullptr) editor->Host()->ActivateWindow();
  editor->SetFocus();
}

// The editor is read first; HidePopup releases its hook but does not clear the form's editor.
void TCodeCompletionProposal::FormCancel(TObject*) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  StopTimer();
  // The list goes first, so that the editor's focus request no longer names it.
  form_->HidePopup();
  if (editor) FocusEditor(editor);
  OnCancelled(this);
}

// A double click accepts like Enter, with no shift keys and no end character.
void TCodeCompletionProposal::FormDblClick(TObject*) { FormValidate(form_.get(), ssNone, '\0'); }

// All the changes sit inside one undo block and one update. The catch ends both and rethrows, so
// the editor never stays in update mode.
void TCodeCompletionProposal::FormValidate(TObject*, TShiftState shift, char endToken) {
  TCustomCodeEdit* editor = form_->CurrentEditor();
  if (!editor) return;
  TCodeBaseCompletionProposalForm& form = *form_;
  std::string value;
  const int position = form.Position();
  editor->BeginUndoBlock();
  editor->BeginUpdate();
  try {
    // Without a selection, the typed prefix is selected. With caret X 10 and prefix "pri", the
    // block runs from column 7 to 10. std::max keeps the start at column 1.
    if (!editor->SelAvail()) {
      const TPoint caret = editor->CaretXY();
      const int length = static_cast<int>(form.CurrentString().size());
      editor->SetBlockBegin({std::max(1, caret.X - length), caret.Y});
      editor->SetBlockEnd(caret);
    }
    // Exactly the typed prefix is replaced, never shifted one column right after a token end
    // such as "(": that would keep the prefix's first letter and eat the character after it.
    const bool allowed = (options_ & scoEndCharCompletion) || endToken == '\0';
    // The end character may accept only when scoEndCharCompletion is set. Otherwise value falls
    // back to the selected text, and the end character is typed as usual.
    const bool validRow = position >= 0 && position < form.ItemList().Count();
    bool have = false;
    // Filtered rows do not keep their insert-list index, so RowSource maps them. With rows [alpha,
    // beta, gamma] and prefix "g", row 0 maps to source 2.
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
    // Nothing chosen means the selection is written back unchanged, unless the handler below
    // changes value.
    if (!have) value = editor->SelText();
    // The handler receives value by reference and may rewrite the text that is inserted.
    OnCodeCompletion(value, shift, position, endToken);
    // Identical text is not written, so the editor sees no change.
    if (editor->SelText() != value) {
      const TCodeSelectionMode oldMode = editor->SelectionMode();
      // Normal mode for the write keeps a column or line selection mode from changing how the text
      // goes in; the user's mode is restored afterwards.
      editor->SetSelectionMode(smNormal);
      editor->SetSelTextExternal(value);
      editor->SetSelectionMode(oldMode);
    }
    StopTimer();
    // A hint display stays open after acceptance.
    if (form.DisplayType() != ctHint) form.HidePopup();
    FocusEditor(editor);
    editor->EnsureCursorPosVisible();
    // Collapsing the block at the caret leaves the inserted text unselected.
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
  // This runs only after the undo block and update have closed normally; an exception skips it.
  OnAfterCodeCompletion(value, shift, position, endToken);
}

}  // namespace kv::editor
