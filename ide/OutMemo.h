// TOutMemo: the output pane of a run. Output is appended at the end; in input mode the pane is
// writable after the prompt only: every edit path (keys, paste, drop, input method) keeps the
// text before the input start intact. UI thread only.
#pragma once

#include <QPlainTextEdit>
#include <QTimer>
#include <functional>

namespace kv::ide {

// The longest line the pane shows: longer output goes on over further lines, so that a program
// printing megabytes without a line break cannot make each append lay out one endless line.
inline constexpr int kOutMemoMaxLine = 4096;
// How often streaming output is drawn, in milliseconds.
inline constexpr int kOutMemoDrawMs = 40;

class TOutMemo : public QPlainTextEdit {
 public:
  explicit TOutMemo(QWidget* parent = nullptr);

  // Appends Text (no line break added; lines over kOutMemoMaxLine characters are continued on
  // the next line) and puts the caret at the end.
  void Append(const QString& text);
  // Drawing is held back while output streams in, and done at most every kOutMemoDrawMs: a
  // program printing a line per statement would otherwise have the pane and its window drawn
  // for every line. Shows what is held back at once.
  void Flush();
  // Whether the last line holds text.
  bool LastLineEmpty() const;
  // Input mode: writable from the current end on, silver; Enter calls OnEnter.
  void BeginInput();
  void EndInput();
  bool InputMode() const { return inputMode_; }
  // The document position where the typed input starts.
  int InputStart() const { return inputStart_; }
  // The text typed after the input start (line breaks as '\n').
  QString InputText() const;

  std::function<void()> OnEnter;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Before an edit: a selection reaching into the prompt is cut back to the input start; a
  // caret before it goes to the end.
  void ClampForEdit();
  QTimer drawTimer_;
  bool sizeStale_ = false;  // text came in since the layout last told the size
  bool inputMode_ = false;
  int inputStart_ = 0;
};

}  // namespace kv::ide
