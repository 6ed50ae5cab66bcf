// TSearchForm: the search window. A tool window that stays on top of the code window without
// blocking it; Find searches the active module's editor with the window's own options and says
// so when nothing is found. Made once with the code window and reused. UI thread only.
#pragma once

#include "ide/SearchWindow.h"

namespace kv::ide {

inline constexpr const char* kArSearchCaption = "البحث";
inline constexpr const char* kArFind = "بحث";
inline constexpr const char* kArFindNext = "بحث عن التالي";
inline constexpr const char* kArExpanded = "»";
inline constexpr const char* kArCollapsed = "«";

// The search window's client heights with and without its options, where its controls' font
// leaves them room (a taller font makes the window as tall as its controls need).
inline constexpr int kSearchExpandedHeight = 192;
inline constexpr int kSearchCollapsedHeight = 39;

class TSearchForm : public TSearchWindow {
 public:
  // Main: the code window whose active editor is searched; it outlives this window.
  explicit TSearchForm(TMainForm& main, QWidget* parent = nullptr);

  QPushButton* Button4() const { return button4_; }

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
  // The window's fixed size: kSearchWidth wide, Height tall or as tall as the controls shown
  // need, whichever is more.
  void FixHeight(int height);
  QPushButton* button4_;
};

}  // namespace kv::ide
