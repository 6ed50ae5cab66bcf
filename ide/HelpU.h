// TfrmHelp: the language reference in Arabic (functions and keywords), right to left, on top
// of the other windows, or docked at the right of the code window. UI thread only.
#pragma once

#include <QWidget>
#include <string>

class QTextBrowser;

namespace kv::ide {

inline constexpr const char* kArHelpCaption = "التوابع و الكلمات المفتاحية";
inline constexpr int kHelpWidth = 270;
inline constexpr int kHelpHeight = 540;

class TfrmHelp : public QWidget {
 public:
  // ProgramDir: the folder whose "Forms/help.html" is the text shown.
  explicit TfrmHelp(const std::string& programDir, QWidget* parent = nullptr);

  QTextBrowser* RichEdit1() const { return richEdit1_; }
  void FormCreate();

 private:
  std::string programDir_;
  QTextBrowser* richEdit1_;
};

// The help text's file beside the program.
std::string HelpFileName(const std::string& programDir);

}  // namespace kv::ide
