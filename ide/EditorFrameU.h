// TEditorFrame: the content of one module tab of the code window: the editor of the module,
// the module's file and the line marked by the last error jump. Its handlers keep the code
// window's status bar current, paint the error line and ask before each prompted replacement.
// UI thread only.
#pragma once

#include <QWidget>
#include <string>

#include "editor/qt/CodeEditWidget.h"
#include "ide/EditorFrameHost.h"
#include "platform/Object.h"

namespace kv::ide {

// The status texts.
inline constexpr const char* kArLineNumber = "رقم السطر: ";
inline constexpr const char* kArColumnNumber = "رقم العمود: ";
inline constexpr const char* kArFileModified = "الملف معدل";
inline constexpr const char* kArFileSaved = "محفوظ";
inline constexpr const char* kArReplaceNextWord = "هل تريد استبدال الكلمة التالية؟";

// The error line's colours: white on maroon.
inline constexpr TColor kErrorLineForeground = 0xFFFFFF;
inline constexpr TColor kErrorLineBackground = 0x000080;

class TEditorFrame : public QWidget, public TObject {
 public:
  // The frame fills parent (a tab sheet) and reports to host, which must outlive it.
  TEditorFrame(QWidget* parent, TEditorFrameHost& host);
  ~TEditorFrame() override;

  editor::TCodeEdit* CodeEditor() const { return codeEditor_; }
  // The module's file as a file-system path (absolute); empty for a module never saved.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  // 1-based line marked as the error line, -1 for none.
  int ErrorLine() const { return errorLine_; }
  void SetErrorLine(int line);

  // The status bar from the editor's caret and modified flag.
  void UpdateStatusBar();

  // The editor's event handlers.
  void CodeEditorKeyDown(TObject* sender, TVirtualKey& key, TShiftState shift);
  void CodeEditorStatusChange(TObject* sender, editor::TCodeStatusChanges changes);
  void CodeEditorSpecialLineColors(TObject* sender, int line, bool& special, TColor& fg,
                                   TColor& bg);
  void CodeEditorChange(TObject* sender);
  void CodeEditorCommandProcessed(TObject* sender, editor::TCodeEditorCommand& command, char& ch,
                                  void* data);
  void CodeEditorReplaceText(TObject* sender, const std::string& search, const std::string& replace,
                             int line, int column, editor::TCodeReplaceAction& action);

 private:
  TEditorFrameHost& host_;
  editor::TCodeEdit* codeEditor_;  // a Qt child of the frame
  std::string fileName_;
  int errorLine_ = -1;
};

}  // namespace kv::ide
