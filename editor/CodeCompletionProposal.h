// The completion list: a borderless popup that offers words at the caret of an editor. The
// typed prefix filters the rows; the keyboard, the wheel, the scroll bar and the mouse move
// through them; Enter, Tab, Space, a double click or an end-of-token character accepts, and the
// accepted text replaces the prefix in the editor (one undo step). The same popup can show a
// box of hint lines or a one-line parameter hint.
//
// Three parts make it up: TCodeBaseCompletionProposalForm, the popup's form
// (CodeCompletionProposalForm.h); TCodeBaseCompletionProposal, which owns one form and
// publishes its settings (CodeBaseCompletionProposal.h); and TCodeCompletionProposal, here,
// which attaches to editors, hooks their keys and commands and does the insertion. All three
// are plain C++; the form is shown by the toolkit's popup (editor/qt/CodeCompletionPopup.h).
// Everything runs on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/CodeBaseCompletionProposal.h"
#include "editor/CodeEdit.h"

namespace kv::editor {

using TCodeCompletionEvent =
    TMethod<void(std::string& value, TShiftState shift, int index, char endToken)>;
using TAfterCodeCompletionEvent =
    TMethod<void(const std::string& value, TShiftState shift, int index, char endToken)>;

class TCodeCompletionProposal : public TCodeBaseCompletionProposal {
 public:
  // MakeWindow makes the form's window (none: the form keeps its state unseen).
  explicit TCodeCompletionProposal(TComponent* owner = nullptr,
                                   const TCodeCompletionWindowMaker& makeWindow = {});
  ~TCodeCompletionProposal() override;

  void SetOptions(TCodeCompletionOptions value) override;
  void EditorCancelMode(TObject* sender) override;
  void HookedEditorCommand(TObject* sender, bool afterProcessing, bool& handled,
                           TCodeEditorCommand& command, char& ch, void* data,
                           void* handlerData) override;
  void Execute(const std::string& typed, int x, int y, CodeCompletionType kind) override;
  // Opens the list for editor at its caret (attached, writable editors only).
  virtual void ActivateCompletion(TCustomCodeEdit* editor);

  // The shortcut (key and shift keys) that opens the list; Ctrl+Space by default.
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut value) { shortCut_ = value; }
  // The attached editor at EditorIndex; setting it detaches the current one first.
  TCustomCodeEdit* Editor() const;
  void SetEditor(TCustomCodeEdit* value);
  int TimerInterval() const { return timerInterval_; }
  void SetTimerInterval(int value);
  TCodeCompletionEvent OnCodeCompletion;
  TAfterCodeCompletionEvent OnAfterCodeCompletion;
  TNotifyEvent OnCancelled;

  void AddEditor(TCustomCodeEdit* editor);
  bool RemoveEditor(TCustomCodeEdit* editor);
  const std::vector<TCustomCodeEdit*>& Editors() const { return editors_; }
  int EditorIndex() const { return editorIndex_; }
  bool NoNextKey() const { return noNextKey_; }
  // The built-in timer: present while scoUseBuiltInTimer is set; running after a trigger
  // character until the list opens.
  bool HasTimer() const { return hasTimer_; }
  bool TimerActive() const;
  // The prefix left of editor's caret.
  std::string GetPreviousToken(TCustomCodeEdit* editor) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift);
  void EditorKeyPress(TObject* sender, char& key);
  void TimerExecute(TObject* sender);
  void StartTimer();
  void StopTimer();
  void FormKeyPress(TObject* sender, char& key);
  void FormKeyDelete(TObject* sender);
  void FormValidate(TObject* sender, TShiftState shift, char endToken);
  void FormCancel(TObject* sender);
  void FormDblClick(TObject* sender);
  void FocusEditor(TCustomCodeEdit* editor);
  TKeyEvent KeyDownHandler() { return TKeyEvent(this, &TCodeCompletionProposal::EditorKeyDown); }
  TKeyPressEvent KeyPressHandler() {
    return TKeyPressEvent(this, &TCodeCompletionProposal::EditorKeyPress);
  }
  THookedCommandEvent CommandHandler() {
    return THookedCommandEvent(this, &TCodeCompletionProposal::HookedEditorCommandThunk);
  }
  void HookedEditorCommandThunk(TObject* sender, bool afterProcessing, bool& handled,
                                TCodeEditorCommand& command, char& ch, void* data,
                                void* handlerData) {
    HookedEditorCommand(sender, afterProcessing, handled, command, ch, data, handlerData);
  }

  TShortCut shortCut_;
  std::vector<TCustomCodeEdit*> editors_;
  int editorIndex_ = -1;
  bool noNextKey_ = false;
  // The key that reached an editor went to the list: so does its character.
  bool forwardChar_ = false;
  bool hasTimer_ = false;
  int timerInterval_ = 1000;
  int inKeyPress_ = 0;
};

}  // namespace kv::editor
