// TSearchWindow: what the search and the replace window share. The search text with its label,
// the options group whose clicks set the window's search options, the row of three buttons,
// the search of the code window's active editor, and the histories both windows keep. UI thread
// only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "editor/CodeEdit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kv::editor {
class TCodeEdit;
}  // namespace kv::editor

namespace kv::ide {

class TMainForm;

inline constexpr const char* kArSearchFor = "البحث عن :";
inline constexpr const char* kArSearchOptions = "خيارات البحث";
inline constexpr const char* kArMatchCase = "مطابقة حالة الأحرف";
inline constexpr const char* kArWholeWord = "البحث عن كلمة كاملة";
inline constexpr const char* kArSelectedOnly = "البحث ضمن النص المحدد فقط";
inline constexpr const char* kArDirection = "اتجاه البحث :";
inline constexpr const char* kArDirectionDown = "إلى الأسفل";
inline constexpr const char* kArDirectionUp = "إلى الأعلى";
inline constexpr const char* kArClose = "إغلاق";
inline constexpr const char* kArNotFound = "كلمة البحث غير موجودة";

namespace searchwindows {

// The options a click on a control of the windows gives: the check boxes set or clear their
// flag; the direction list: 0 down from the caret, 1 up to the caret, 2 the whole text down.
editor::TCodeSearchOptions WithFlag(editor::TCodeSearchOptions options,
                                    editor::TCodeSearchOptions flag, bool on);
editor::TCodeSearchOptions WithDirection(editor::TCodeSearchOptions options, int index);

// An editable history list, left to right.
QComboBox* MakeHistoryBox(QWidget* parent, const char* name);
bool HistoryHas(const QComboBox* box, const QString& text);
// Adds Text to Box's list unless it is empty or listed already.
void AddToHistory(QComboBox* box, const QString& text);
// Gives To the list of From, keeping what To's edit field holds.
void CopyHistory(const QComboBox* from, QComboBox* to);
// Tells the user that the search text was not found.
void ShowNotFound();
// Enter (either key) in Box, its list closed, calls Action instead of reaching the window.
void OnEnter(QComboBox* box, std::function<void()> action);

}  // namespace searchwindows

class TSearchWindow : public QDialog {
 public:
  editor::TCodeSearchOptions Options() const { return options_; }
  QComboBox* ComboBox1() const { return comboBox1_; }
  QComboBox* ComboBox2() const { return comboBox2_; }
  QCheckBox* CheckBox1() const { return checkBox1_; }
  QCheckBox* CheckBox2() const { return checkBox2_; }
  QCheckBox* CheckBox3() const { return checkBox3_; }
  QGroupBox* GroupBox1() const { return groupBox1_; }
  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  QPushButton* Button3() const { return button3_; }

  // The editor the window's searches act on until it is set to none: the one the window was
  // opened for, whichever module is active when its button is pressed. None: the active one.
  void SetTargetEditor(editor::TCodeEdit* editor);

 protected:
  // Main: the code window whose active editor is searched; it outlives this window. The
  // window reads right to left; its controls are made by the calls below.
  TSearchWindow(TMainForm& main, QWidget* parent);

  // The label "search for" (returned) and ComboBox1, its buddy: a history list.
  QLabel* MakeSearchText();
  // GroupBox1: match case, whole word and selected only, then a check box captioned Extra
  // (when given; returned, unnamed and clear), then the direction list (ComboBox2, down
  // first). Clicks on the shared ones set Options().
  QCheckBox* MakeOptions(const char* extra = nullptr);
  // Button1 (the default, First), Button2 (Second) and Button3 (close) in a row ending in a
  // stretch; connecting their clicks is the window's.
  QHBoxLayout* MakeButtons(const char* first, const char* second);

  // Searches the target editor (or, without one, the active editor) for Text (replacing by By
  // as Options() say) and says so when nothing was found; nothing without an editor, and
  // nothing when the target has gone.
  void SearchActiveEditor(const QString& text, const QString& by);

  TMainForm& main_;
  bool targeted_ = false;
  QPointer<editor::TCodeEdit> target_;
  editor::TCodeSearchOptions options_ = editor::ssoPrompt;
  QComboBox* comboBox1_ = nullptr;
  QComboBox* comboBox2_ = nullptr;
  QCheckBox* checkBox1_ = nullptr;
  QCheckBox* checkBox2_ = nullptr;
  QCheckBox* checkBox3_ = nullptr;
  QGroupBox* groupBox1_ = nullptr;
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* button3_ = nullptr;
};

}  // namespace kv::ide
