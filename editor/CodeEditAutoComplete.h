// Code templates: a short name typed in an editor becomes a stored block of text when the
// editor runs ecAutoCompletion (Ctrl+J in the development environment). The templates come
// from a plain cp1256 text list in one of two layouts (bracket headers or "=" body lines); the
// name left of the caret is looked up, and the body replaces it, indented to the name's column,
// with the caret where the body's first "|" stood. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "editor/CodeEdit.h"
#include "platform/Component.h"
#include "platform/Strings.h"

namespace kv::editor {

class TCustomCodeAutoComplete : public TComponent {
 public:
  explicit TCustomCodeAutoComplete(TComponent* owner = nullptr);
  // Unhooks every editor it is bound to.
  ~TCustomCodeAutoComplete() override;

  // ---- virtual operations, in the system's slot order ----
  // Rebuilds Completions, CompletionComments and CompletionValues from AutoCompleteList.
  virtual void ParseCompletionList();
  // Copies value into AutoCompleteList (which marks it unparsed).
  virtual void SetAutoCompleteList(const TStrings& value);
  // Expands the name left of editor's caret (nothing when the caret lies past the line's end).
  virtual void Execute(TCustomCodeEdit* editor);
  // Expands the template token names: the exact name (the last one in file order), else the one
  // name token begins; nothing for an empty or ambiguous token, a read-only editor or no
  // templates. One undo step.
  virtual void ExecuteCompletion(const std::string& token, TCustomCodeEdit* editor);

  // False for none; True when already known; else the editor's commands are hooked (unless
  // loading) and True.
  bool AddEditor(TCustomCodeEdit* editor);
  void RemoveEditor(TCustomCodeEdit* editor);
  // The editor last bound; setting it unbinds the old one first.
  TCustomCodeEdit* Editor() const { return editor_; }
  void SetEditor(TCustomCodeEdit* value);
  const std::vector<TCustomCodeEdit*>& Editors() const { return editors_; }

  // The template text as loaded; any change marks it unparsed.
  TStringList& AutoCompleteList() { return autoCompleteList_; }
  // The parsed templates (parsed on demand), entry i of each belonging to template i.
  const TStringList& Completions();
  const TStringList& CompletionComments();
  const TStringList& CompletionValues();
  bool Parsed() const { return parsed_; }

  const std::string& EndOfTokenChr() const { return endOfTokenChr_; }
  void SetEndOfTokenChr(const std::string& value) { endOfTokenChr_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value) { caseSensitive_ = value; }

  // Hooks the commands of every known editor once streaming has ended.
  void Loaded() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AutoCompleteListChanged(TObject* sender) { parsed_ = false; }
  void EditorCommandHandler(TObject* sender, bool afterProcessing, bool& handled,
                            TCodeEditorCommand& command, char& ch, void* data, void* handlerData);
  THookedCommandEvent CommandHandler() {
    return THookedCommandEvent(this, &TCustomCodeAutoComplete::EditorCommandHandler);
  }
  void ParseIfNeeded() {
    if (!parsed_) ParseCompletionList();
  }

  // ---- fields, in the system's order ----
  TStringList autoCompleteList_;
  TStringList completions_;
  TStringList completionComments_;
  TStringList completionValues_;
  TCustomCodeEdit* editor_ = nullptr;
  std::vector<TCustomCodeEdit*> editors_;
  std::string endOfTokenChr_ = "()[]{}.";
  bool caseSensitive_ = false;
  bool parsed_ = false;
};

// The published form.
class TCodeAutoComplete : public TCustomCodeAutoComplete {
 public:
  using TCustomCodeAutoComplete::TCustomCodeAutoComplete;
};

}  // namespace kv::editor
