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
    TMethod<void(std::string& Value, TShiftState Shift, int Index, char EndToken)>;
using TAfterCodeCompletionEvent =
    TMethod<void(const std::string& Value, TShiftState Shift, int Index, char EndToken)>;

class TCodeCompletionProposal : public TCodeBaseCompletionProposal {
 public:
  // MakeWindow makes the form's window (none: the form keeps its state unseen).
  explicit TCodeCompletionProposal(TComponent* owner = nullptr,
                                   const TCodeCompletionWindowMaker& makeWindow = {});
  ~TCodeCompletionProposal() override;

  void SetOptions(TCodeCompletionOptions Value) override;
  void EditorCancelMode(TObject* Sender) override;
  void HookedEditorCommand(TObject* Sender, bool AfterProcessing, bool& Handled,
                           TCodeEditorCommand& Command, char& AChar, void* Data,
                           void* HandlerData) override;
  void Execute(const std::string& S, int X, int Y, CodeCompletionType Kind) override;
  // Opens the list for Editor at its caret (attached, writable editors only).
  virtual void ActivateCompletion(TCustomCodeEdit* Editor);

  // The shortcut (key and shift keys) that opens the list; Ctrl+Space by default.
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut Value) { shortCut_ = Value; }
  // The attached editor at EditorIndex; setting it detaches the current one first.
  TCustomCodeEdit* Editor() const;
  void SetEditor(TCustomCodeEdit* Value);
  int TimerInterval() const { return timerInterval_; }
  void SetTimerInterval(int Value);
  TCodeCompletionEvent OnCodeCompletion;
  TAfterCodeCompletionEvent OnAfterCodeCompletion;
  TNotifyEvent OnCancelled;

  void AddEditor(TCustomCodeEdit* Editor);
  bool RemoveEditor(TCustomCodeEdit* Editor);
  const std::vector<TCustomCodeEdit*>& Editors() const { return editors_; }
  int EditorIndex() const { return editorIndex_; }
  bool NoNextKey() const { return noNextKey_; }
  // The built-in timer: present while scoUseBuiltInTimer is set; running after a trigger
  // character until the list opens.
  bool HasTimer() const { return hasTimer_; }
  bool TimerActive() const;
  // The prefix left of Editor's caret.
  std::string GetPreviousToken(TCustomCodeEdit* Editor) const;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift);
  void EditorKeyPress(TObject* Sender, char& Key);
  void TimerExecute(TObject* Sender);
  void StartTimer();
  void StopTimer();
  void FormKeyPress(TObject* Sender, char& Key);
  void FormKeyDelete(TObject* Sender);
  void FormValidate(TObject* Sender, TShiftState Shift, char EndToken);
  void FormCancel(TObject* Sender);
  void FormDblClick(TObject* Sender);
  void FocusEditor(TCustomCodeEdit* Editor);
  TKeyEvent KeyDownHandler() { return TKeyEvent(this, &TCodeCompletionProposal::EditorKeyDown); }
  TKeyPressEvent KeyPressHandler() {
    return TKeyPressEvent(this, &TCodeCompletionProposal::EditorKeyPress);
  }
  THookedCommandEvent CommandHandler() {
    return THookedCommandEvent(this, &TCodeCompletionProposal::HookedEditorCommandThunk);
  }
  void HookedEditorCommandThunk(TObject* Sender, bool AfterProcessing, bool& Handled,
                                TCodeEditorCommand& Command, char& AChar, void* Data,
                                void* HandlerData) {
    HookedEditorCommand(Sender, AfterProcessing, Handled, Command, AChar, Data, HandlerData);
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
