// Code templates: parsing the list, looking a name up and expanding its body into an editor.
#include "editor/CodeEditAutoComplete.h"

#include <algorithm>

#include "platform/Cp1256.h"

namespace kv::editor {

namespace {

// Every byte at or below the space character counts as blank, so tabs, control bytes and NUL all
// end a name.
bool IsBlank(unsigned char c) { return c <= ' '; }

// Unequal lengths never match. Without case sensitivity, each byte pair is compared after
// Cp1256Upper, one byte at a time.
bool SameBytes(std::string_view a, std::string_view b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Cp1256Upper(static_cast<unsigned char>(a[i])) !=
        Cp1256Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The name of a bracket header line ("[" name blanks "|" blanks description "]"), and its
// description. A header closed right after the name ("[wh]") names "wh".
void SplitHeader(const std::string& line, std::string& name, std::string& description) {
  // Index 1 skips the opening '['. Trace for "[wh | while loop]": the name runs to the first blank
  // ("wh"), then blanks, the bar and more blanks are skipped, and the description "while loop]"
  // loses its final ']'.
  std::size_t i = 1;
  while (i < line.size() && !IsBlank(static_cast<unsigned char>(line[i]))) ++i;
  name = line.substr(1, i - 1);
  while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
  if (i < line.size() && line[i] == '|') ++i;
  while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
  description = line.substr(std::min(i, line.size()));
  if (!description.empty() && description.back() == ']') description.pop_back();
  if (i >= line.size() && name.size() > 1 && name.back() == ']') name.pop_back();
}

}  // namespace

// Any change made to the list through its OnChange clears parsed_, so the next reader reparses.
TCustomCodeAutoComplete::TCustomCodeAutoComplete(TComponent* owner) : TComponent(owner) {
  autoCompleteList_.OnChange =
      TNotifyEvent(this, &TCustomCodeAutoComplete::AutoCompleteListChanged);
}

// The list is unhooked before the members are destroyed, so it no longer calls back into this
// object. Each editor then loses both the command hook and the free notification.
TCustomCodeAutoComplete::~TCustomCodeAutoComplete() {
  autoCompleteList_.OnChange = nullptr;
  for (TCustomCodeEdit* editor : editors_) {
    editor->UnregisterCommandHandler(CommandHandler());
    editor->RemoveFreeNotification(this);
  }
  editors_.clear();
  editor_ = nullptr;
}

void TCustomCodeAutoComplete::SetAutoCompleteList(const TStrings& value) {
  autoCompleteList_.Assign(&value);
  parsed_ = false;
}

const TStringList& TCustomCodeAutoComplete::Completions() {
  ParseIfNeeded();
  return completions_;
}

const TStringList& TCustomCodeAutoComplete::CompletionComments() {
  ParseIfNeeded();
  return completionComments_;
}

const TStringList& TCustomCodeAutoComplete::CompletionValues() {
  ParseIfNeeded();
  return completionValues_;
}

void TCustomCodeAutoComplete::ParseCompletionList() {
  completions_.Clear();
  completionComments_.Clear();
  completionValues_.Clear();
  // parsed_ is set before the early return, so an empty list counts as parsed and yields three
  // empty lists.
  parsed_ = true;
  const int count = autoCompleteList_.Count();
  if (count == 0) return;
  // The layout is chosen from the first line alone. If it starts with '[', the whole list uses
  // bracket headers; otherwise it uses "=" body lines.
  const bool bracket = autoCompleteList_.Get(0).starts_with('[');

  bool haveName = false;
  std::string name, description, body;
  // Only a template whose name was seen is pushed, and it is pushed to all three lists together,
  // which keeps index i aligned across them. The buffers are reset either way.
  const auto store = [&] {
    if (haveName) {
      completions_.Add(name);
      completionComments_.Add(description);
      completionValues_.Add(body);
    }
    name.clear();
    description.clear();
    body.clear();
  };
  const auto addBodyLine = [&](std::string_view line) {
    // Nothing is joined to an empty body: leading empty lines are dropped.
    if (body.empty() && line.empty()) return;
    // Body lines are joined with CRLF, so a body never ends with a line break.
    if (!body.empty()) body += "\r\n";
    body += line;
  };

  // Example of the "=" layout: the lines "wh", "=while (|) {" and "=}" give the name "wh" and the
  // body "while (|) {\r\n}". In the bracket layout, every line that is not a header, empty ones
  // included, is body text.
  for (int i = 0; i < count; ++i) {
    const std::string line = autoCompleteList_.Get(i);
    if (bracket) {
      if (line.starts_with('[')) {
        store();
        SplitHeader(line, name, description);
        haveName = true;
      } else {
        addBodyLine(line);
      }
    } else if (line.empty()) {
      continue;
    } else if (line[0] != '=') {
      store();
      name = line;
      haveName = true;
    } else if (haveName) {  // body lines before the first name belong to no template
      addBodyLine(std::string_view(line).substr(1));
    }
  }
  // Flushes the last template, which no following header or name would otherwise store.
  store();
}

void TCustomCodeAutoComplete::Execute(TCustomCodeEdit* editor) {
  if (!editor) return;
  const std::string line = editor->LineText(editor->CaretY());
  // CaretX is 1-based, so i starts at the caret's 0-based index and walks left until a blank or an
  // EndOfTokenChr byte. Trace for "  if.wh" with CaretX 8: i goes from 7 to 5 and stops at '.',
  // giving the token "wh".
  int i = editor->CaretX() - 1;
  if (i > static_cast<int>(line.size())) return;
  while (i >= 1) {
    const unsigned char c = static_cast<unsigned char>(line[std::size_t(i - 1)]);
    if (IsBlank(c) || endOfTokenChr_.find(static_cast<char>(c)) != std::string::npos) break;
    --i;
  }
  ExecuteCompletion(line.substr(std::size_t(i), std::size_t(editor->CaretX() - 1 - i)), editor);
}

void TCustomCodeAutoComplete::ExecuteCompletion(const std::string& token, TCustomCodeEdit* editor) {
  ParseIfNeeded();
  if (token.empty() || !editor || editor->ReadOnly() || completions_.Count() == 0) return;

  int found = -1;
  int prefixCount = 0;
  int firstPrefix = -1;
  // The scan runs from last to first, so an exact match picks the last such name. When no exact
  // match exists, the whole list has been scanned and prefixCount is complete.
  for (int i = completions_.Count() - 1; i >= 0; --i) {
    const std::string name = completions_.Get(i);
    if (SameBytes(name, token, caseSensitive_)) {
      found = i;
      break;
    }
    if (name.size() >= token.size() &&
        SameBytes(std::string_view(name).substr(0, token.size()), token, caseSensitive_)) {
      ++prefixCount;
      firstPrefix = i;
    }
  }
  if (found < 0 && prefixCount == 1) found = firstPrefix;
  if (found < 0) return;

  const int tokenLength = static_cast<int>(token.size());
  editor->BeginUpdate();
  try {
    TPoint p = editor->CaretXY();
    const TCodeSelectionMode oldMode = editor->SelectionMode();
    editor->SetSelectionMode(smNormal);
    // A stream selection spanning the token, from its first column to the caret on the same line,
    // is what SetSelTextExternal replaces.
    editor->SetBlockBegin({p.X - tokenLength, p.Y});
    editor->SetBlockEnd(p);
    // This is the 0-based column of the token's start. Example: caret X 7 and token length 2 give
    // an indent of 4. Only lines after the first get these spaces, because the first line keeps
    // the text already left of the token.
    const int indent = p.X - tokenLength - 1;
    p = editor->BlockBegin();

    TStringList lines;
    lines.SetText(completionValues_.Get(found));
    if (indent > 0 && lines.Count() > 1)
      for (int j = 1; j < lines.Count(); ++j)
        lines.Put(j, std::string(std::size_t(indent), ' ') + lines.Get(j));

    bool haveTarget = false;
    TPoint target;
    for (int j = 0; j < lines.Count() && !haveTarget; ++j) {
      std::string s = lines.Get(j);
      const std::size_t bar = s.find('|');
      if (bar == std::string::npos) continue;
      s.erase(bar, 1);
      lines.Put(j, s);
      const int k = static_cast<int>(bar) + 1;
      target = j == 0 ? TPoint{p.X + k - 1, p.Y} : TPoint{k, p.Y + j};
      haveTarget = true;
    }

    std::string text;
    for (int j = 0; j < lines.Count(); ++j) text += lines.Get(j) + "\r\n";
    // Drops the CRLF added after the last line, so no extra line break is inserted.
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    editor->SetSelTextExternal(text);
    editor->SetSelectionMode(oldMode);
    if (haveTarget) editor->SetCaretXY(target);
  } catch (...) {
    editor->EndUpdate();
    throw;
  }
  editor->EndUpdate();
}

bool TCustomCodeAutoComplete::AddEditor(TCustomCodeEdit* editor) {
  if (!editor) return false;
  if (std::find(editors_.begin(), editors_.end(), editor) != editors_.end()) return true;
  // The free notification lets Notification drop the pointer if the editor is destroyed. While
  // loading, the command hook is deferred to Loaded.
  editor->FreeNotification(this);
  editors_.push_back(editor);
  if (!Loading()) editor->RegisterCommandHandler(CommandHandler(), nullptr);
  return true;
}

void TCustomCodeAutoComplete::RemoveEditor(TCustomCodeEdit* editor) {
  const auto it = std::find(editors_.begin(), editors_.end(), editor);
  if (!editor || it == editors_.end()) return;
  if (editor_ == editor) editor_ = nullptr;
  editors_.erase(it);
  // While loading, AddEditor registered no handler, so none is unregistered here.
  if (!Loading()) editor->UnregisterCommandHandler(CommandHandler());
  editor->RemoveFreeNotification(this);
}

void TCustomCodeAutoComplete::SetEditor(TCustomCodeEdit* value) {
  if (value == editor_) return;
  if (editor_) RemoveEditor(editor_);
  editor_ = nullptr;
  // A null value leaves editor_ null, because AddEditor returns false for it.
  if (AddEditor(value)) editor_ = value;
}

void TCustomCodeAutoComplete::Loaded() {
  TComponent::Loaded();
  for (TCustomCodeEdit* editor : editors_)
    editor->RegisterCommandHandler(CommandHandler(), nullptr);
}

void TCustomCodeAutoComplete::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove) {
    // An editor being destroyed: only the pointers go, its handler list goes with it.
    for (auto it = editors_.begin(); it != editors_.end(); ++it) {
      if (static_cast<TComponent*>(*it) == component) {
        if (editor_ == *it) editor_ = nullptr;
        // erase invalidates it, so the loop must stop here.
        editors_.erase(it);
        break;
      }
    }
  }
  TComponent::Notification(component, operation);
}

void TCustomCodeAutoComplete::EditorCommandHandler(TObject* sender, bool afterProcessing,
                                                   bool& handled, TCodeEditorCommand& command,
                                                   char&, void*, void*) {
  // Only ecAutoCompletion is handled, and only before the editor processes it. Marking it handled
  // keeps later handlers from acting on it again.
  if (afterProcessing || handled || command != ecAutoCompletion) return;
  handled = true;
  auto* editor = dynamic_cast<TCustomCodeEdit*>(sender);
  if (editor) Execute(editor);
}

}  // namespace kv::editor
