// TSearchForm: the search window. A tool window that stays on top of the code window without
// blocking it; Find searches the active module's editor with the window's own options and says
// so when nothing is found. Made once with the code window and reused. UI thread only.
#pragma once

#include <QDialog>
#include <functional>

#include "editor/CodeEdit.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace kv {

class TMainForm;

inline constexpr const char* kArSearchCaption = "البحث";
inline constexpr const char* kArSearchFor = "البحث عن :";
inline constexpr const char* kArSearchOptions = "خيارات البحث";
inline constexpr const char* kArMatchCase = "مطابقة حالة الأحرف";
inline constexpr const char* kArWholeWord = "البحث عن كلمة كاملة";
inline constexpr const char* kArSelectedOnly = "البحث ضمن النص المحدد فقط";
inline constexpr const char* kArDirection = "اتجاه البحث :";
inline constexpr const char* kArDirectionDown = "إلى الأسفل";
inline constexpr const char* kArDirectionUp = "إلى الأعلى";
inline constexpr const char* kArFind = "بحث";
inline constexpr const char* kArFindNext = "بحث عن التالي";
inline constexpr const char* kArClose = "إغلاق";
inline constexpr const char* kArNotFound = "كلمة البحث غير موجودة";
inline constexpr const char* kArExpanded = "»";
inline constexpr const char* kArCollapsed = "«";

// The search window's client heights with and without its options.
inline constexpr int kSearchExpandedHeight = 192;
inline constexpr int kSearchCollapsedHeight = 39;

// The options and histories both search windows share in form.
namespace searchwindows {

// The options a click on a control of the windows gives: the check boxes set or clear their
// flag; the direction list: 0 down from the caret, 1 up to the caret, 2 the whole text down.
TCodeSearchOptions WithFlag(TCodeSearchOptions options, TCodeSearchOptions flag, bool on);
TCodeSearchOptions WithDirection(TCodeSearchOptions options, int index);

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

class TSearchForm : public QDialog {
 public:
  // Main: the code window whose active editor is searched; it outlives this window.
  explicit TSearchForm(TMainForm& main, QWidget* parent = nullptr);

  TCodeSearchOptions Options() const { return options_; }
  QComboBox* ComboBox1() const { return comboBox1_; }
  QComboBox* ComboBox2() const { return comboBox2_; }
  QCheckBox* CheckBox1() const { return checkBox1_; }
  QCheckBox* CheckBox2() const { return checkBox2_; }
  QCheckBox* CheckBox3() const { return checkBox3_; }
  QPushButton* Button1() const { return button1_; }
  QPushButton* Button2() const { return button2_; }
  QPushButton* Button3() const { return button3_; }
  QPushButton* Button4() const { return button4_; }
  QGroupBox* GroupBox1() const { return groupBox1_; }

  // Find: with a module open, the search text joins the shared history, the active editor is
  // searched and "not found" is said when nothing was.
  void Button1Click();
  // Close: hides the window.
  void Button3Click() { hide(); }
  // The fold button.
  void Button4Click();
  void CollapseOptions();
  void ExpandOptions();

 private:
  TMainForm& main_;
  TCodeSearchOptions options_ = ssoPrompt;
  QComboBox* comboBox1_;
  QComboBox* comboBox2_;
  QCheckBox* checkBox1_;
  QCheckBox* checkBox2_;
  QCheckBox* checkBox3_;
  QGroupBox* groupBox1_;
  QPushButton* button1_;
  QPushButton* button2_;
  QPushButton* button3_;
  QPushButton* button4_;
};

}  // namespace kv
