// TCodeEdit: the editor control in a Qt window. A scroll area whose viewport is the client area
// (the gutter is painted inside it); it turns Qt's events into the editor's key, mouse, scroll,
// focus, paint and drag-and-drop operations and serves the editor's window needs (caret,
// scroll bars, timers, cursor, the scroll hint, the clipboard).
//
// Left to right always, also inside the program's right-to-left windows. No exception of the
// editor crosses into Qt's event loop: every handler is guarded.
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>
#include <memory>

#include "editor/CodeEdit.h"

class QLabel;
class QMimeData;

namespace kv::editor {

// The private clipboard and drag types.
inline constexpr const char* kCodeEditBlockMime = "application/x-codeedit-control-block-type";
inline constexpr const char* kCodeEditDragMime = "application/x-codeedit-drag-source";

class TCodeEdit : public QAbstractScrollArea, public TCustomCodeEdit {
 public:
  // Resources: what the editor shares with the program's other editors (see TCustomCodeEdit).
  explicit TCodeEdit(QWidget* parent = nullptr, TComponent* owner = nullptr,
                     TCodeEditResources* resources = nullptr);
  ~TCodeEdit() override;

  // The caret as the window shows it: its rectangle, and whether it is shown now.
  QRect CaretRect() const { return caretRect_; }
  bool CaretShown() const { return caretShown_; }
  // The shared scroll hint window (none until first shown).
  static QLabel* ScrollHintWindow();
  // The live editor with this drag serial in this process, or none.
  static TCodeEdit* FindBySerial(quint64 serial);
  quint64 Serial() const { return serial_; }

  QSize sizeHint() const override { return {200, 150}; }

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool next) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void scrollContentsBy(int, int) override {}

 private:
  class THost;
  class TClipboard;
  friend class THost;

  void OnScrollAction(bool vertical, int action);
  void ToggleBlink();
  void RepaintCaret();
  TCustomCodeEdit* DragSourceOf(const QMimeData* mime) const;
  // Whether a drag over P is taken (the caret follows it); runs inside the handlers' guards.
  bool AcceptsDrag(const QMimeData* mime, QPoint p, Qt::KeyboardModifiers mods);
  // Each character of Text as its cp1256 byte to the key-press stage; others are dropped.
  void TypeText(const QString& text);
  void ApplyStyle();

  std::unique_ptr<THost> host_;
  std::unique_ptr<TClipboard> clipboard_;
  QTimer scrollTimer_;
  QTimer blinkTimer_;
  QRect caretRect_;
  QSize caretSize_;
  bool caretExists_ = false;
  bool caretShown_ = false;  // shown by the editor
  bool blinkOn_ = true;      // the blink phase
  bool captured_ = false;
  quint64 serial_;
};

}  // namespace kv::editor
