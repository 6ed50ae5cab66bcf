// The completion list's window in Qt: a frameless tool window that shows a completion form, its
// scroll bar a child at the right edge. Qt's key, input-method, mouse, wheel, hide and
// activation events and the scroll bar's and the timer's signals go to the form, each inside
// the event guard; the form paints itself on the window's drawing surface.
#pragma once

#include <QTimer>
#include <QWidget>

#include "editor/CodeCompletionProposalForm.h"

class QScrollBar;

namespace kv::editor {

class TCodeCompletionPopup : public QWidget, public TCodeCompletionWindow {
 public:
  // The form owns its window and outlives the calls it makes on it.
  explicit TCodeCompletionPopup(TCodeBaseCompletionProposalForm& form);
  ~TCodeCompletionPopup() override;

  // The maker to hand a completion component: each form gets a popup of its own.
  static TCodeCompletionWindowMaker Maker();
  // The popup that shows a form, or none.
  static TCodeCompletionPopup* Of(const TCodeBaseCompletionProposalForm& form);
  QScrollBar* Scroll() const { return scroll_; }

  const TFontSystem& Fonts() const override;
  void SetBounds(const TRect& bounds) override;
  void Show(bool activate) override;
  void Hide() override { hide(); }
  bool Visible() const override { return isVisible(); }
  void SetStaysOnTop(bool onTop) override;
  void SetScrollBar(const TRect& place, bool visible, int max, int page, int value) override;
  int ScrollBarWidth() const override;
  void Invalidate(const TRect& r) override;
  TRect WorkArea(TPoint p) const override;
  bool ProgramActive() const override;
  void Flush() override;
  void SetTimer(int interval) override;
  bool TimerActive() const override { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  TCodeBaseCompletionProposalForm& form_;
  QScrollBar* scroll_ = nullptr;  // a child: Qt deletes it with the window
  QTimer timer_;
};

}  // namespace kv::editor
