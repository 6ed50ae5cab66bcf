// An empty window title reaching the window system empty (X11).
#include "platform/qt/WindowCaption.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "platform/qt/EventGuard.h"

namespace kv {

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Empties the X11 names of Window's native window, which Qt has just set (to the program's
// name when the title is empty). The requests go out after Qt's on the same connection.
void EmptySystemCaption(QWidget* window) {
  // Only the X11 platform's windows are X windows (others may still answer for X11).
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  const QWindow* handle = window->windowHandle();
  if (!x11 || !x11->connection() || !handle || !handle->handle()) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = xcb_window_t(window->winId());
  const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  if (netName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8, 0, nullptr);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      0, nullptr);
  xcb_flush(connection);
}

class TEmptyCaption : public QObject {
 public:
  static constexpr const char* kName = "kvEmptyCaption";

  explicit TEmptyCaption(QWidget* window) : QObject(window), window_(window) {
    setObjectName(kName);
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt gives the window system the title when it changes and when it makes the native
    // window (before the window is first shown).
    GuardEvent([&] {
      if (watched == window_ && window_->windowTitle().isEmpty()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowTitleChange || type == QEvent::WinIdChange ||
            type == QEvent::Show)
          EmptySystemCaption(window_);
      }
    });
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
};

}  // namespace

void KeepEmptyCaptionEmpty(QWidget* window) {
  if (window->findChild<QObject*>(TEmptyCaption::kName, Qt::FindDirectChildrenOnly)) return;
  new TEmptyCaption(window);
  if (window->windowTitle().isEmpty()) EmptySystemCaption(window);
}

}  // namespace kv
