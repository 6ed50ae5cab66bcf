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
  virtual void EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift);
  // With AutoCorrectOnMouseDown: corrects every whole word of the line last typed on.
  virtual void EditorMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x,
                               int y);

  // The editor watched; none unbinds. The editor bound before gets its handlers back.
  TCustomCodeEdit* Editor() const { return editor_; }
  void SetEditor(TCustomCodeEdit* value);

  bool AutoCorrectOnMouseDown() const { return autoCorrectOnMouseDown_; }
  void SetAutoCorrectOnMouseDown(bool value) { autoCorrectOnMouseDown_ = value; }
  bool BeepOnAutoCorrect() const { return beepOnAutoCorrect_; }
  void SetBeepOnAutoCorrect(bool value) { beepOnAutoCorrect_ = value; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  bool IgnoreCase() const { return ignoreCase_; }
  void SetIgnoreCase(bool value) { ignoreCase_ = value; }
  bool MaintainCase() const { return maintainCase_; }
  void SetMaintainCase(bool value) { maintainCase_ = value; }
  // One pair a line, split at its last comma: from before it, to after it (no comma: all from).
  TStringList& ReplaceItems() { return replaceItems_; }
  void SetReplaceItems(const TStrings& value) { replaceItems_.Assign(&value); }
  int PrevLine() const { return prevLine_; }

  // May veto a correction by setting Action to raCancel.
  TReplaceTextEvent OnReplaceText;

  // The system's default beep: the bound editor's window sounds it unless it is replaced here
  // (tests count it).
  void SetDefaultBeep(std::function<void()> beep) { defaultBeep_ = std::move(beep); }

  // A key that ends a word (before it takes effect).
  static bool IsWordEndKey(TVirtualKey key, TShiftState shift);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Replaces word (ending at the caret) when it is from as a whole word.
  bool CorrectWord(const std::string& word, const std::string& from, const std::string& to);
  std::string CaseOfReplacement(const std::string& matched, const std::string& to) const;
  bool SameText(std::string_view a, std::string_view b) const;
  void Unbind();
  // The character or line break of the key that made a correction joins the correction's undo
  // step, so that one undo takes back what the key did.
  void EditorCommand(TObject* sender, bool afterProcessing, bool& handled,
                     TCodeEditorCommand& command, char& ch, void* data, void* handlerData);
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
