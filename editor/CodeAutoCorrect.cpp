// Auto-correction of the word just typed, and of the last edited line on a mouse click.
#include "editor/CodeAutoCorrect.h"

#include <memory>
#include <vector>

#include "platform/Cp1256.h"

namespace kv::editor {

namespace {

// Every byte at or below a space (control characters, tab, space) separates words. The unsigned
// cast keeps Cp1256 bytes above 127 counting as word characters.
bool IsBlank(unsigned char c) { return c <= ' '; }

// A pair line split at its last comma.
void SplitPair(const std::string& line, std::string& from, std::string& to) {
  // Splitting at the last comma lets from itself hold commas: "a,b,c" gives from "a,b" and to "c".
  // A line with no comma is all from, with an empty to.
  const std::size_t comma = line.rfind(',');
  if (comma == std::string::npos) {
    from = line;
    to.clear();
  } else {
    from = line.substr(0, comma);
    to = line.substr(comma + 1);
  }
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(Cp1256Upper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(Cp1256Lower(static_cast<unsigned char>(c)));
  return s;
}

// Lower case with the first character upper-cased when it is one of a-z.
std::string Capitalised(std::string s) {
  s = Lower(std::move(s));
  // The empty check guards s[0]. Only AsciiUpper is applied, so a non-ASCII first letter stays
  // lower case.
  if (!s.empty()) s[0] = AsciiUpper(s[0]);
  return s;
}

// Digit key codes (VK_0..VK_9) lie inside 47..64, so a caller that must leave digits out tests
// IsDigitKey separately.
bool IsDelimiterKey(TVirtualKey key) {
  return (key >= 33 && key <= 45) || (key >= 47 && key <= 64) || (key >= 91 && key <= 95) ||
         (key >= 106 && key <= 255);
}

bool IsDigitKey(TVirtualKey key) { return key >= VK_0 && key <= VK_9; }

}  // namespace

TCodeAutoCorrect::TCodeAutoCorrect(TComponent* owner) : TComponent(owner) {}

TCodeAutoCorrect::~TCodeAutoCorrect() { Unbind(); }

// With Shift held, every delimiter key ends a word, digits included. Without Shift, digits do not,
// so "abc1" keeps growing. Return, Tab, Space and the arrow keys always end a word.
bool TCodeAutoCorrect::IsWordEndKey(TVirtualKey key, TShiftState shift) {
  if ((shift & ssShift) && key != VK_SHIFT && IsDelimiterKey(key)) return true;
  if (IsDelimiterKey(key) && !IsDigitKey(key)) return true;
  return key == VK_RETURN || key == VK_TAB || key == VK_SPACE || (key >= VK_LEFT && key <= VK_DOWN);
}

// Zeroing both fields means no later command has its undo items renumbered.
void TCodeAutoCorrect::CloseJoin() {
  joinChange_ = 0;
  joinArmed_ = 0;
}

// Runs twice per command, before and after processing. Before, it arms the join only for
// character, line-break and tab commands, and consumes joinChange_ so that only this one command
// can join. After, it renumbers what the command recorded.
void TCodeAutoCorrect::EditorCommand(TObject* sender, bool afterProcessing, bool&,
                                     TCodeEditorCommand& command, char&, void*, void*) {
  if (!editor_ || sender != static_cast<TObject*>(editor_)) return;
  if (!afterProcessing) {
    joinArmed_ =
        (command == ecChar || command == ecLineBreak || command == ecTab) ? joinChange_ : 0;
    joinChange_ = 0;
    return;
  }
  const int change = joinArmed_;
  joinArmed_ = 0;
  if (change == 0) return;
  // The changes the command recorded (numbered after the correction) take the correction's number.
  TCodeEditUndoList& undo = editor_->UndoList();
  std::vector<std::unique_ptr<TCodeEditUndoItem>> added;
  // Pops items from the top while they are newer than the correction, stopping at a group break.
  while (const TCodeEditUndoItem* top = undo.PeekItem()) {
    if (top->Reason == crGroupBreak || top->ChangeNumber <= change) break;
    added.push_back(undo.PopItem());
  }
  // Pushing back in reverse pop order restores the original order. Example: correction 7, command
  // records 8 and 9; pops give 9, 8; pushes give 8, 9, both renumbered 7, so one undo removes all
  // three.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    (*it)->ChangeNumber = change;
    undo.PushItem(std::move(*it));
  }
}

// Handlers are restored only if they are still ours, so a handler installed over ours later is
// left alone.
void TCodeAutoCorrect::Unbind() {
  if (!editor_) return;
  CloseJoin();
  editor_->UnregisterCommandHandler(CommandHandler());
  // The editor's own handlers come back, unless someone has replaced ours since.
  if (editor_->OnKeyDown() == KeyDownHandler()) editor_->SetOnKeyDown(previousEvents_.KeyDown);
  if (editor_->OnMouseDown == MouseDownHandler()) editor_->OnMouseDown = previousEvents_.MouseDown;
  editor_->RemoveFreeNotification(this);
  editor_ = nullptr;
  previousEvents_.KeyDown = nullptr;
  previousEvents_.MouseDown = nullptr;
  // -1 turns off the mouse-down pass until a key is pressed on a bound editor.
  prevLine_ = -1;
}

// The editor's current handlers are saved before ours replace them, so that ours can chain to them
// and Unbind can give them back. FreeNotification makes Notification run when the editor is
// destroyed.
void TCodeAutoCorrect::SetEditor(TCustomCodeEdit* value) {
  if (value == editor_) return;
  Unbind();
  editor_ = value;
  if (!editor_) return;
  previousEvents_.KeyDown = editor_->OnKeyDown();
  previousEvents_.MouseDown = editor_->OnMouseDown;
  editor_->FreeNotification(this);
  editor_->SetOnKeyDown(KeyDownHandler());
  editor_->OnMouseDown = MouseDownHandler();
  editor_->RegisterCommandHandler(CommandHandler(), nullptr);
}

// Unbind is not called here because the editor is being removed; the corrector only forgets it and
// the saved handlers.
void TCodeAutoCorrect::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove && editor_ &&
      static_cast<TComponent*>(editor_) == component) {
    // The editor is going: its handlers go with it.
    editor_ = nullptr;
    previousEvents_.KeyDown = nullptr;
    previousEvents_.MouseDown = nullptr;
    prevLine_ = -1;
    CloseJoin();
  }
  TComponent::Notification(component, operation);
}

// Strings of different lengths never match. With ignoreCase_ set, each byte pair is compared after
// Cp1256Upper.
bool TCodeAutoCorrect::SameText(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  if (!ignoreCase_) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Cp1256Upper(static_cast<unsigned char>(a[i])) !=
        Cp1256Upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string TCodeAutoCorrect::CaseOfReplacement(const std::string& matched,
                                                const std::string& to) const {
  // Examples: matched "TEH" gives Upper(to), "teh" gives Lower(to), "Teh" gives Capitalised(to),
  // and "tEh" leaves to as it is. A match with no letters, such as "123", passes the first test
  // and gets Upper(to).
  if (!maintainCase_) return to;
  if (matched == Upper(matched)) return Upper(to);
  if (matched == Lower(matched)) return Lower(to);
  if (matched == Capitalised(matched)) return Capitalised(to);
  return to;
}

void TCodeAutoCorrect::EditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift) {
  TCustomCodeEdit* editor = editor_;
  // A join left over from an earlier key is dropped, so only a correction made by this key can be
  // joined.
  CloseJoin();
  if (editor && enabled_ && sender == static_cast<TObject*>(editor)) {
    // The caret line is recorded for every key while enabled, not only for word-ending keys; the
    // mouse-down pass rewrites that line.
    prevLine_ = editor->CaretY();
    if (IsWordEndKey(key, shift)) {
      const std::string line = editor->LineText(editor->CaretY());
      const int end = editor->CaretX() - 1;  // characters left of the caret
      std::string word;
      // CaretX is 1-based. A caret in virtual space past the line end makes end exceed the size,
      // so word stays empty.
      if (end <= static_cast<int>(line.size())) {
        int start = end;
        // Walks back over non-blank bytes. Example: line "if teh", CaretX 7 gives end 6; start
        // stops at 3, so word is "teh".
        while (start > 0 && !IsBlank(static_cast<unsigned char>(line[std::size_t(start - 1)])))
          --start;
        word = line.substr(std::size_t(start), std::size_t(end - start));
      }
      if (!word.empty()) {
        bool corrected = false;
        std::string from, to;
        // The first pair that matches wins; later pairs are not tried.
        for (int i = 0; i < replaceItems_.Count() && !corrected; ++i) {
          SplitPair(replaceItems_.Get(i), from, to);
          corrected = CorrectWord(word, from, to);
        }
        // OnReplaceText may have rebound the corrector. The change number now on top of the undo
        // list is what EditorCommand joins the key's typing to.
        if (corrected && editor_ == editor) {
          if (const TCodeEditUndoItem* last = editor->UndoList().PeekItem())
            joinChange_ = last->ChangeNumber;
        }
        if (corrected && beepOnAutoCorrect_) Beep();
      }
    }
  }
  // The editor's own handler (the frame's status bar, say) still sees every key.
  if (editor_ && previousEvents_.KeyDown) previousEvents_.KeyDown(sender, key, shift);
}

bool TCodeAutoCorrect::CorrectWord(const std::string& word, const std::string& from,
                                   const std::string& to) {
  TCustomCodeEdit* editor = editor_;
  // SameText requires equal length, so from.size() equals the word's length and the block set
  // below covers exactly the word.
  if (editor->ReadOnly() || from.empty() || !SameText(word, from)) return false;
  const std::string replacement = CaseOfReplacement(word, to);
  if (OnReplaceText) {
    TCodeReplaceAction action = raReplace;
    OnReplaceText(this, from, replacement, editor->CaretY(), editor->CaretX(), action);
    // Aborts when the handler cancelled or the corrector was rebound during the call.
    if (action == raCancel || editor_ != editor) return false;
  }
  editor->BeginUpdate();
  // On an exception, EndUpdate is called before rethrowing, so the editor's update count stays
  // balanced.
  try {
    const TPoint caret = editor->CaretXY();
    const TCodeSelectionMode oldMode = editor->SelectionMode();
    // Normal mode makes the block a plain stream span even if the user was in column mode; the old
    // mode is restored afterwards.
    editor->SetSelectionMode(smNormal);
    editor->SetBlockBegin({caret.X - static_cast<int>(from.size()), caret.Y});
    editor->SetBlockEnd(caret);
    editor->SetSelTextExternal(replacement);
    editor->SetSelectionMode(oldMode);
  } catch (...) {
    editor->EndUpdate();
    throw;
  }
  editor->EndUpdate();
  return true;
}

void TCodeAutoCorrect::EditorMouseDown(TObject* sender, TMouseButton button, TShiftState shift,
                                       int x, int y) {
  TCustomCodeEdit* editor = editor_;
  if (autoCorrectOnMouseDown_ && editor && enabled_ && prevLine_ != -1 &&
      sender == static_cast<TObject*>(editor) && !editor->ReadOnly() &&
      prevLine_ <= editor->Lines().Count()) {
    const std::string old = editor->LineText(prevLine_);
    std::string s = old;
    bool corrected = false;
    std::string from, to;
    // Unlike the key path, every whole-word occurrence of the first pair that matches is replaced,
    // and then the loop stops.
    for (int i = 0; i < replaceItems_.Count() && !corrected; ++i) {
      SplitPair(replaceItems_.Get(i), from, to);
      // An empty from would match at every position.
      if (from.empty()) continue;
      std::size_t pos = 0;
      while (pos + from.size() <= s.size()) {
        const bool startsRun = pos == 0 || IsBlank(static_cast<unsigned char>(s[pos - 1]));
        const std::size_t after = pos + from.size();
        const bool endsRun = after == s.size() || IsBlank(static_cast<unsigned char>(s[after]));
        if (startsRun && endsRun && SameText(std::string_view(s).substr(pos, from.size()), from)) {
          const std::string replacement = CaseOfReplacement(s.substr(pos, from.size()), to);
          s.replace(pos, from.size(), replacement);
          // Skipping past the inserted text keeps a replacement that contains from from being
          // matched again. Example: "a" to "aa" on "a b" gives "aa b", not a loop.
          pos += replacement.size();  // on after the inserted text
          corrected = true;
        } else {
          ++pos;
        }
      }
    }
    // A case-insensitive match that produces the same text counts as no change.
    bool apply = corrected && s != old;
    if (apply && OnReplaceText) {
      TCodeReplaceAction action = raReplace;
      OnReplaceText(this, old, s, editor->CaretY(), 0, action);
      // The handler may have edited the line, so the line must still equal old.
      apply = action != raCancel && editor_ == editor && editor->LineText(prevLine_) == old;
    }
    if (apply) {
      editor->BeginUpdate();
      try {
        const TPoint caret = editor->CaretXY();
        const TCodeSelectionMode oldMode = editor->SelectionMode();
        editor->SetSelectionMode(smNormal);
        editor->SetBlockBegin({1, prevLine_});
        // The block runs from column 1 to just past the last character, replacing the whole line.
        editor->SetBlockEnd({static_cast<int>(old.size()) + 1, prevLine_});
        editor->SetSelTextExternal(s);
        editor->SetSelectionMode(oldMode);
        // Replacing the text moves the caret, so it is put back where the user had it.
        editor->SetCaretXY(caret);
      } catch (...) {
        editor->EndUpdate();
        throw;
      }
      editor->EndUpdate();
      if (beepOnAutoCorrect_) Beep();
    }
  }
  if (editor_ && previousEvents_.MouseDown) previousEvents_.MouseDown(sender, button, shift, x, y);
}

}  // namespace kv::editor
