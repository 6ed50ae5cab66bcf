// Opening the program's boxes above its windows that stay on top.
#include "platform/qt/DialogStacking.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

#include "platform/qt/EventGuard.h"

namespace kv {

namespace {

constexpr const char* kRaiserName = "kvRaiseWhenShown";

// Some visible window of the program, other than Box, stays on top of the others.
bool AnotherWindowStaysOnTop(const QWidget& box) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &box && window->isVisible() && window->windowType() != Qt::ToolTip &&
        window->windowType() != Qt::Popup && (window->windowFlags() & Qt::WindowStaysOnTopHint))
      return true;
  return false;
}

// Raises its box and makes it the active window each time it is shown. A child of the box, so
// that it goes with it and is made once however often the box is shown.
class TRaiseWhenShown : public QObject {
 public:
  explicit TRaiseWhenShown(QWidget& box) : QObject(&box) {
    setObjectName(QString::fromLatin1(kRaiserName));
    box.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      GuardEvent([&] {
        auto* box = static_cast<QWidget*>(watched);
        box->raise();
        box->activateWindow();
      });
    }
    return false;
  }
};

}  // namespace

void OpenAbove(QWidget& box) {
  if (!box.findChild<TRaiseWhenShown*>(QString::fromLatin1(kRaiserName),
                                       Qt::FindDirectChildrenOnly))
    new TRaiseWhenShown(box);
  if (box.isVisible()) return;
  const bool onTop = AnotherWindowStaysOnTop(box);
  if (bool(box.windowFlags() & Qt::WindowStaysOnTopHint) == onTop) return;
  // Changing the flags makes a new native window; the place the box was given stays.
  const QPoint at = box.pos();
  const bool placed = box.testAttribute(Qt::WA_Moved);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (placed) box.move(at);
}

int ExecAbove(QDialog& dialog) {
  OpenAbove(dialog);
  return dialog.exec();
}

void ShowAbove(QWidget& box) {
  OpenAbove(box);
  box.show();
}

}  // namespace kv
