// Keeping the program's boxes above its other windows for as long as they are open.
#include "platform/qt/DialogStacking.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qt/EventGuard.h"

namespace kv {

namespace {

constexpr const char* kRaiserName = "kvRaiseWhenShown";
constexpr const char* kKeeperName = "kvOpenBoxes";

bool StaysOnTop(const QWidget& window) {
  return bool(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

// A window of the program that can stand over a box: shown, and neither a tooltip nor a popup
// (a box's own lists drop down over it).
bool Stands(const QWidget& window) {
  return window.isVisible() && window.windowType() != Qt::ToolTip &&
         window.windowType() != Qt::Popup;
}

// Some visible window of the program, other than Box, stays on top of the others.
bool AnotherWindowStaysOnTop(const QWidget& box) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != &box && Stands(*window) && StaysOnTop(*window)) return true;
  return false;
}

xcb_connection_t* XConnection() {
  // Only the X11 platform's windows are X windows (others may still answer for X11).
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t XRoot(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t XAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The boxes of the program that are open, in the order they opened, and the watch that keeps
// them above every other window of the program while any is open. A window comes over a box
// whenever it is shown, made full screen, raised or clicked (the window manager raises what is
// clicked, whatever the program's modality), and the window manager is free to place a box it
// did not see coming under the window the learner worked in last: deciding the stacking once,
// when the box opens, does not hold. So while a box is open every change of the stacking is
// looked at, and the boxes are raised again when another window of the program stands over
// them. On X11 the window manager's own stacking order says so; where there is none, the boxes
// are raised whenever another window of the program is shown, activated or changes state.
//
// Kept by the application object (there is one stacking of the process's windows); UI thread.
class TOpenBoxes : public QObject, public QAbstractNativeEventFilter {
 public:
  static TOpenBoxes& Of() {
    TOpenBoxes* keeper = Find();
    return keeper ? *keeper : *new TOpenBoxes;
  }
  static TOpenBoxes* Find() {
    return qApp ? qApp->findChild<TOpenBoxes*>(QString::fromLatin1(kKeeperName),
                                               Qt::FindDirectChildrenOnly)
                : nullptr;
  }

  void Opened(QWidget& box) {
    Forget(&box);
    boxes_.emplace_back(&box);
    Watch(true);
    stacking_.clear();
    Schedule();
  }

  void Closed(const QObject* box) {
    Forget(box);
    if (Open().empty()) Watch(false);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::WindowStateChange:
      case QEvent::WindowActivate:
        GuardEvent([&] {
          if (Comes(watched)) Schedule();
        });
        break;
      default:
        break;
    }
    return false;
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    if (stackingAtom_ != XCB_ATOM_NONE && change->atom == stackingAtom_ && change->window == root_)
      Schedule();
    return false;
  }

 private:
  TOpenBoxes() : QObject(qApp) {
    setObjectName(QString::fromLatin1(kKeeperName));
    restack_.setSingleShot(true);
    restack_.setInterval(0);
    connect(&restack_, &QTimer::timeout, this, [this] { GuardEvent([&] { Restack(); }); });
    if ((x_ = XConnection())) {
      root_ = XRoot(x_);
      stackingAtom_ = XAtom(x_, "_NET_CLIENT_LIST_STACKING");
    }
  }

  void Forget(const QObject* box) {
    boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(),
                                [&](const QPointer<QWidget>& b) {
                                  return !b || static_cast<const QObject*>(b.data()) == box;
                                }),
                 boxes_.end());
  }

  // The open boxes still on screen, first opened first.
  std::vector<QWidget*> Open() const {
    std::vector<QWidget*> open;
    for (const QPointer<QWidget>& box : boxes_)
      if (box && box->isVisible()) open.push_back(box);
    return open;
  }

  bool IsBox(const QWidget* window) const {
    return std::any_of(boxes_.begin(), boxes_.end(),
                       [&](const QPointer<QWidget>& b) { return b && b == window; });
  }

  // The box Window belongs to (itself, or the box it was opened over: a box's own questions
  // stand above it), or null.
  QWidget* BoxOf(const QWidget* window) const {
    for (const QWidget* w = window; w; w = w->parentWidget())
      if (IsBox(w)) return const_cast<QWidget*>(w);
    return nullptr;
  }

  // Watched is a window of the program, no box's, that may have come over the boxes.
  bool Comes(QObject* watched) const {
    if (!watched->isWidgetType()) return false;
    const auto* window = static_cast<QWidget*>(watched);
    return window->isWindow() && Stands(*window) && !BoxOf(window);
  }

  void Watch(bool on) {
    if (on == watching_) return;
    watching_ = on;
    if (on) {
      qApp->installEventFilter(this);
      if (x_) {
        qApp->installNativeEventFilter(this);
        HearStackingChanges();
      }
    } else {
      qApp->removeEventFilter(this);
      if (x_) qApp->removeNativeEventFilter(this);
      restack_.stop();
    }
  }

  // The window manager says each change of the stacking on the root window; the toolkit asks
  // for the root's property changes as well, which this keeps.
  void HearStackingChanges() {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, root_), nullptr);
    if (!attributes) return;
    const uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    if (mask & XCB_EVENT_MASK_PROPERTY_CHANGE) return;
    const uint32_t values[] = {mask | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, values);
    xcb_flush(x_);
  }

  void Schedule() {
    if (watching_ && !restack_.isActive()) restack_.start();
  }

  // The window manager's stacking of the managed windows, bottom first (empty when it keeps
  // none).
  std::vector<xcb_window_t> Stacking() const {
    std::vector<xcb_window_t> order;
    if (!x_ || stackingAtom_ == XCB_ATOM_NONE) return order;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x_, xcb_get_property(x_, 0, root_, stackingAtom_, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
    if (reply) {
      const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
      order.assign(data, data + xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)));
      std::free(reply);
    }
    return order;
  }

  void Restack() {
    const std::vector<QWidget*> open = Open();
    if (open.empty()) {
      // The last box went without being hidden first.
      Watch(false);
      return;
    }
    // The boxes with the windows of the program opened over them, first opened first.
    std::vector<QWidget*> family;
    std::vector<QWidget*> others;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (Stands(*window) && !BoxOf(window)) others.push_back(window);
    for (QWidget* box : open) {
      family.push_back(box);
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window != box && Stands(*window) && BoxOf(window) == box) family.push_back(window);
    }
    // Above a window that stays on top only a window that does so too can stand: the boxes join
    // it (the toolkit asks the window manager without making the box's window again).
    if (std::any_of(others.begin(), others.end(), [](QWidget* w) { return StaysOnTop(*w); }))
      for (QWidget* window : family)
        if (!StaysOnTop(*window) && window->windowHandle()) {
          window->overrideWindowFlags(window->windowFlags() | Qt::WindowStaysOnTopHint);
          window->windowHandle()->setFlags(window->windowFlags());
        }
    const std::vector<xcb_window_t> stacking = Stacking();
    if (!stacking.empty()) {
      // Nothing moved since the last look: a raise the window manager did not grant is not
      // asked again and again.
      if (stacking == stacking_) return;
      stacking_ = stacking;
      const auto at = [&](QWidget* w) {
        const auto it = std::find(stacking.begin(), stacking.end(), xcb_window_t(w->winId()));
        return it == stacking.end() ? -1 : int(it - stacking.begin());
      };
      int lowest = INT_MAX;
      for (QWidget* window : family)
        if (at(window) >= 0) lowest = std::min(lowest, at(window));
      if (lowest == INT_MAX ||
          std::none_of(others.begin(), others.end(), [&](QWidget* w) { return at(w) > lowest; }))
        return;
      // Raised in the order they stand now among themselves.
      std::stable_sort(family.begin(), family.end(),
                       [&](QWidget* a, QWidget* b) { return at(a) < at(b); });
    }
    for (QWidget* window : family) window->raise();
  }

  std::vector<QPointer<QWidget>> boxes_;
  bool watching_ = false;
  QTimer restack_;
  xcb_connection_t* x_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t stackingAtom_ = XCB_ATOM_NONE;
  // The stacking as last looked at.
  std::vector<xcb_window_t> stacking_;
};

// Raises its box and makes it the active window each time it is shown, and keeps it with the
// open boxes until it is hidden. A child of the box, so that it goes with it and is made once
// however often the box is shown.
class TRaiseWhenShown : public QObject {
 public:
  explicit TRaiseWhenShown(QWidget& box) : QObject(&box) {
    setObjectName(QString::fromLatin1(kRaiserName));
    box.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    auto* box = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
      GuardEvent([&] {
        // A box belongs to the program, not to the window it was opened from. The window
        // manager raises a dialog kept for one window only together with that window, and not
        // at all where that window stands in a lower layer than the box (under the windows
        // that stay on top); a dialog kept for the program as a whole is raised on its own. The
        // window system hears whose it is as the box is shown, after this event.
        if (QWindow* handle = box->windowHandle(); handle && XConnection())
          handle->setTransientParent(nullptr);
        box->raise();
        box->activateWindow();
        TOpenBoxes::Of().Opened(*box);
      });
    } else if (event->type() == QEvent::Hide) {
      GuardEvent([&] {
        if (TOpenBoxes* boxes = TOpenBoxes::Find()) boxes->Closed(box);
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
  if (StaysOnTop(box) == onTop) return;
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
