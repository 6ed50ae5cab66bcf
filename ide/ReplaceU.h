// TReplaceForm: the replace window. A dialog shown modally over the code window; Replace and
// Replace all close it and replace in the active module's editor, each match going through
// the editor frame's question unless "ask before replacing" is cleared. Made once with the
// code window and reused. UI thread only.
#pragma once

#include "ide/SearchWindow.h"

namespace kv::ide {

inline constexpr const char* kArReplaceCaption = "بجث و استبدال";
inline constexpr const char* kArReplaceWith = "استبدال بـ :";
inline constexpr const char* kArAskBeforeReplacing = "السؤال قبل الإستبدال";
inline constexpr const char* kArReplace = "استبدال";
inline constexpr const char* kArReplaceAllButton = "استبدال الكل";

class TReplaceForm : public TSearchWindow {
 public:
  // Main: the code window whose active editor is searched; it outlives this window.
  explicit TReplaceForm(TMainForm& main, QWidget* parent = nullptr);

  void SetOptions(editor::TCodeSearchOptions options) { options_ = options; }
  QComboBox* ComboBox3() const { return comboBox3_; }
  QCheckBox* CheckBox4() const { return checkBox4_; }

  // Replace: closes the window; with a module open a new search text joins the history with
  // the replacement, and the first match from the caret is replaced.
  void Button1Click();
  // Replace all: closes the window and replaces every match from the caret on.
  void Button2Click();

 private:
  void Replace();

  QComboBox* comboBox3_;
  QCheckBox* checkBox4_;
};

}  // namespace kv::ide
