// The code window's caption as the X server holds it: empty while no module is open (Qt would
// put the program's name there), the module's path while one is.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>

#include "ide/tests/IdeTestSupport.h"

namespace kv::ide::test {
namespace {

// The window's name properties as the server answers, through Qt's own connection (so that
// every request Qt made before comes first).
struct TXNames {
  std::string netWmName, wmName;
};

std::string Property(xcb_connection_t* c, xcb_window_t window, const char* name) {
  const xcb_intern_atom_cookie_t ac = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, ac, nullptr);
  if (!atom) return "<no atom>";
  const xcb_get_property_cookie_t pc =
      xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
  std::free(atom);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, pc, nullptr);
  if (!reply) return "<no reply>";
  const std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          size_t(xcb_get_property_value_length(reply)));
  std::free(reply);
  return value;
}

TXNames Names(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return {"<not X11>", "<not X11>"};
  const auto id = xcb_window_t(window->winId());
  return {Property(x11->connection(), id, "_NET_WM_NAME"),
          Property(x11->connection(), id, "WM_NAME")};
}

using WindowCaptionTest = IdeWindowTest;

TEST_F(WindowCaptionTest, EmptyWithoutAModuleThePathWithOne) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_EQ(window_->windowTitle(), QString());
  EXPECT_EQ(window_->windowHandle()->title(), QString());
  TXNames names = Names(window_.get());
  EXPECT_EQ(names.netWmName, "");
  EXPECT_EQ(names.wmName, "");

  const std::string file = NewFile("caption.kvr");
  ASSERT_TRUE(window_->OpenFile(file));
  names = Names(window_.get());
  EXPECT_EQ(names.netWmName, file);
  EXPECT_EQ(names.wmName, file);

  window_->CloseActivePage();
  EXPECT_EQ(window_->windowTitle(), QString());
  names = Names(window_.get());
  EXPECT_EQ(names.netWmName, "");
  EXPECT_EQ(names.wmName, "");
}

}  // namespace
}  // namespace kv::ide::test
