// Auto-correction: when a word-ending key is pressed in the bound editor, the word left of the
// caret is compared with a list of pairs ("From,To") and, on a match, replaced by its partner
// (one undo step), optionally keeping the typed word's case and sounding the default beep.
// The corrector takes over the editor's key-down and mouse-down events while bound, calls the
// handlers it found there after its own work, and gives them back when unbound or destroyed.
// The correction and what its key then types are one undo step.
// UI thread only.
#pragma once

#include <functional>
#include <string>

#include "editor/CodeEdit.h"
#include "platform/Component.h"
#include "platform/Strings.h"

namespace kv::editor {

class TCodeAutoCorrect : public TComponent {
 public:
  explicit TCodeAutoCorrect(TComponent* owner = nullptr);
  // Gives the bound editor its own handlers back.
  ~TCodeAutoCorrect() override;

  // ---- virtual operations, in the system's slot order ----
  // Runs before the key takes effect: a word-ending key corrects the word left of the caret.
  virtual void EditorKeyDown(TObject* Sender, TVirtualKey& Key, TShiftState Shift);
  // With AutoCorrectOnMouseDown: corrects every whole word of the line last typed on.
  virtual void EditorMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                               int Y);

  // The editor watched; none unbinds. The editor bound before gets its handlers back.
  TCustomCodeEdit* Editor() const { return editor_; }
  void SetEditor(TCustomCodeEdit* Value);

  bool AutoCorrectOnMouseDown() const { return autoCorrectOnMouseDown_; }
  void SetAutoCorrectOnMouseDown(bool Value) { autoCorrectOnMouseDown_ = Value; }
  bool BeepOnAutoCorrect() const { return beepOnAutoCorrect_; }
  void SetBeepOnAutoCorrect(bool Value) { beepOnAutoCorrect_ = Value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value) { enabled_ = Value; }
  bool IgnoreCase() const { return ignoreCase_; }
  void SetIgnoreCase(bool Value) { ignoreCase_ = Value; }
  bool MaintainCase() const { return maintainCase_; }
  void SetMaintainCase(bool Value) { maintainCase_ = Value; }
  // One pair a line, split at its last comma: From before it, To after it (no comma: all From).
  TStringList& ReplaceItems() { return replaceItems_; }
  void SetReplaceItems(const TStrings& Value) { replaceItems_.Assign(&Value); }
  int PrevLine() const { return prevLine_; }

  // May veto a correction by setting Action to raCancel.
  TReplaceTextEvent OnReplaceText;

  // The system's default beep: the bound editor's window sounds it unless it is replaced here
  // (tests count it).
  void SetDefaultBeep(std::function<void()> beep) { defaultBeep_ = std::move(beep); }

  // A key that ends a word (before it takes effect).
  static bool IsWordEndKey(TVirtualKey Key, TShiftState Shift);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Replaces Word (ending at the caret) when it is From as a whole word.
  bool CorrectWord(const std::string& Word, const std::string& From, const std::string& To);
  std::string CaseOfReplacement(const std::string& Matched, const std::string& To) const;
  bool SameText(std::string_view a, std::string_view b) const;
  void Unbind();
  // The character or line break of the key that made a correction joins the correction's undo
  // step, so that one undo takes back what the key did.
  void EditorCommand(TObject* Sender, bool AfterProcessing, bool& Handled,
                     TCodeEditorCommand& Command, char& AChar, void* Data, void* HandlerData);
  THookedCommandEvent CommandHandler() {
    return THookedCommandEvent(this, &TCodeAutoCorrect::EditorCommand);
  }
  void CloseJoin();
  TKeyEvent KeyDownHandler() { return TKeyEvent(this, &TCodeAutoCorrect::EditorKeyDown); }
  TMouseEvent MouseDownHandler() { return TMouseEvent(this, &TCodeAutoCorrect::EditorMouseDown); }
  void Beep() {
    if (defaultBeep_)
      defaultBeep_();
    else if (editor_ != nullptr && editor_->Host() != nullptr)
      editor_->Host()->Beep();
  }

  // ---- fields, in the system's order ----
  bool autoCorrectOnMouseDown_ = false;
  bool beepOnAutoCorrect_ = true;
  bool enabled_ = true;
  TCustomCodeEdit* editor_ = nullptr;
  struct {
    TKeyEvent KeyDown;
    TMouseEvent MouseDown;
  } previousEvents_;
  bool ignoreCase_ = true;
  TStringList replaceItems_;
  int prevLine_ = -1;
  bool maintainCase_ = true;
  std::function<void()> defaultBeep_;
  int joinChange_ = 0;  // the change number of the correction the key's typing joins
  int joinArmed_ = 0;   // the same, while the key's command runs
};

}  // namespace kv::editor
