// The completion list's component: it owns one form and publishes its settings, and opens the
// form as a list, a hint box or a parameter hint at a screen point. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/CodeCompletionProposalForm.h"
#include "platform/Component.h"

namespace kv::editor {

using TCodeCompletionOption = std::uint8_t;
using TCodeCompletionOptions = std::uint8_t;
inline constexpr TCodeCompletionOptions scoAnsiStrings = 1u << 0;
inline constexpr TCodeCompletionOptions scoCaseSensitive = 1u << 1;
inline constexpr TCodeCompletionOptions scoLimitToMatchedText = 1u << 2;
inline constexpr TCodeCompletionOptions scoTitleIsCentered = 1u << 3;
inline constexpr TCodeCompletionOptions scoUseInsertList = 1u << 4;
inline constexpr TCodeCompletionOptions scoUsePrettyText = 1u << 5;
inline constexpr TCodeCompletionOptions scoUseBuiltInTimer = 1u << 6;
inline constexpr TCodeCompletionOptions scoEndCharCompletion = 1u << 7;

using TCompletionExecute = TMethod<void(CodeCompletionType Kind, TObject* Sender,
                                        std::string& AString, int& x, int& y, bool& CanExecute)>;

// "Cannot insert item at position <n>."
class ECompletionProposalError : public Exception {
 public:
  using Exception::Exception;
};

class TCodeBaseCompletionProposal : public TComponent {
 public:
  // MakeWindow makes the form's window (none: the form keeps its state unseen).
  explicit TCodeBaseCompletionProposal(TComponent* owner = nullptr,
                                       const TCodeCompletionWindowMaker& makeWindow = {});
  ~TCodeBaseCompletionProposal() override;

  // ---- virtual operations, in the system's slot order ----
  virtual void SetOptions(TCodeCompletionOptions Value);
  virtual void EditorCancelMode(TObject* Sender) {}
  virtual void HookedEditorCommand(TObject* Sender, bool AfterProcessing, bool& Handled,
                                   TCodeEditorCommand& Command, char& AChar, void* Data,
                                   void* HandlerData) {}
  // Opens the popup of Kind at screen point (X, Y) with S as the typed prefix.
  virtual void Execute(const std::string& S, int X, int Y, CodeCompletionType Kind);

  TCodeBaseCompletionProposalForm& Form() const { return *form_; }
  CodeCompletionType DefaultType() const { return form_->DefaultType(); }
  void SetDefaultType(CodeCompletionType Value);
  TCodeCompletionOptions Options() const { return options_; }
  TCompletionExecute OnExecute;
  // The form's events and colours, published here.
  TCompletionParameter& OnParameterToken() { return form_->OnParameterToken; }
  TCodeBaseCompletionProposalPaintItem& OnPaintItem() { return form_->OnPaintItem; }
  TCompletionChange& OnChange() { return form_->OnChangePosition; }
  TColor ClSelect() const { return form_->ClSelect; }
  void SetClSelect(TColor Value) { form_->ClSelect = Value; }
  TColor ClSelectedText() const { return form_->ClSelectedText; }
  void SetClSelectedText(TColor Value) { form_->ClSelectedText = Value; }
  TColor ClBackground() const { return form_->ClBackground; }
  void SetClBackground(TColor Value) { form_->ClBackground = Value; }
  TColor ClTitleBackground() const { return form_->ClTitleBackground; }
  void SetClTitleBackground(TColor Value) { form_->ClTitleBackground = Value; }
  TStringList& ItemList() { return form_->ItemList(); }
  TStringList& InsertList() { return form_->InsertList(); }
  int Position() const { return form_->Position(); }
  void SetPosition(int Value) { form_->SetPosition(Value); }
  int NbLinesInWindow() const { return form_->NbLinesInWindow(); }
  void SetNbLinesInWindow(int Value) { form_->SetNbLinesInWindow(Value); }
  int Width() const { return width_; }
  void SetWidth(int Value);
  const std::string& BiggestWord() const { return biggestWord_; }
  void SetBiggestWord(const std::string& Value);
  const std::string& EndOfTokenChr() const { return form_->EndOfTokenChr; }
  void SetEndOfTokenChr(const std::string& Value) { form_->EndOfTokenChr = Value; }
  const std::string& TriggerChars() const { return form_->TriggerChars; }
  void SetTriggerChars(const std::string& Value) { form_->TriggerChars = Value; }
  const std::string& Title() const { return form_->Title(); }
  void SetTitle(const std::string& Value) { form_->SetTitle(Value); }
  const TFont& Font() const { return form_->Font(); }
  void SetFont(const TFont& Value) { form_->SetFont(Value); }
  const TFont& TitleFont() const { return form_->TitleFont(); }
  void SetTitleFont(const TFont& Value) { form_->SetTitleFont(Value); }

  // Appends a row: shown text and inserted text.
  void AddItem(const std::string& ADisplayText, const std::string& AInsertText);
  // Inserts a row at Where (0..Count); raises "Cannot insert item at position <Where>." otherwise.
  void AddItemAt(int Where, const std::string& ADisplayText, const std::string& AInsertText);
  void ClearList();
  std::string DisplayItem(int AIndex) const;
  std::string InsertItem(int AIndex) const;
  // The current rows become the unfiltered ones.
  void ResetAssignedList();
  void Loaded() override;

 protected:
  std::unique_ptr<TCodeBaseCompletionProposalForm> form_;
  TCodeCompletionOptions options_ = 0;
  int width_ = 262;
  std::string biggestWord_ = "CONSTRUCTOR";
  // The hint last shown (ctParams), and where.
  std::string lastHint_;
  bool haveLastHint_ = false;
  int lastParamWidth_ = -1;
  int lastParamLeft_ = 0;
};

}  // namespace kv::editor
