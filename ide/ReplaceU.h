// TReplaceForm: the replace window. A dialog shown modally over the code window; Replace and
// Replace all close it and replace in the active module's editor, each match going through
// the editor frame's question unless "ask before replacing" is cleared. Made once with the
// code window and reused. UI thread only.
#pragma once

#include <QDialog>

#include "editor/CodeEdit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace kv {

class TMainForm;

inline constexpr const char* kArReplaceCaption = "بجث و استبدال";
inline constexpr const char* kArReplaceWith = "استبدال بـ :";
inline constexpr const char* kArAskBeforeReplacing = "السؤال قبل الإستبدال";
inline constexpr const char* kArReplace = "استبدال";
inline constexpr const char* kArReplaceAllButton = "استبدال الكل";

class TReplaceForm : public QDialog {
 public:
  // Main: the code window whose active editor is searched; it outlives this window.
  explicit TReplaceForm(TMainForm& main, QWidget* parent = nullptr);

  TCodeSearchOptions Options() const { return options_; }
  void SetOptions(TCodeSearchOptions options) { options_ = options; }
  QComboBox* ComboBox1() const { return comboBox1_; }
  QComboBox* ComboBox2() const { return comboBox2_; }
  QComboBox* ComboBox3() const { return comboBox3_; }
  QCheckBox* CheckBox1() const { return checkBox1_; }
  QCheckBox* CheckBox2() const { return checkBox2_; }
  QCheckBox* CheckBox3() const { return checkBox3_; }
  QCheckBox* CheckBox4() const { return checkBox4_; }
  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  QPushButton* Button3() const { return button3_; }

  // Replace: closes the window; with a module open a new search text joins the history with
  // the replacement, and the first match from the caret is replaced.
  void Button1Click();
  // Replace all: closes the window and replaces every match from the caret on.
  void Button2Click();

 private:
  void Replace();

  TMainForm& main_;
  TCodeSearchOptions options_ = ssoPrompt;
  QComboBox* comboBox1_;
  QComboBox* comboBox2_;
  QComboBox* comboBox3_;
  QCheckBox* checkBox1_;
  QCheckBox* checkBox2_;
  QCheckBox* checkBox3_;
  QCheckBox* checkBox4_;
  QGroupBox* groupBox1_;
  QPushButton* button1_;
  QPushButton* button2_;
  QPushButton* button3_;
};

}  // namespace kv
