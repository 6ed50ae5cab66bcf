// The layered windows on a real X server: while a compositing manager holds the screen they keep
// every soft pixel of their picture in their shape; without one only those at least half
// covered.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

#include "ide/SplashU.h"
#include "platform/Paths.h"

namespace kv::ide::test {
namespace {

// Stands in for a compositing manager, a client of its own: holds the screen's compositor
// selection while it lives (the selection goes with its connection).
class TCompositorSelection {
 public:
  TCompositorSelection() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(name.size()), name.c_str()),
        nullptr);
    if (!atom) return;
    xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom->atom), nullptr);
    held_ = owner && owner->owner == window;
    std::free(owner);
    std::free(atom);
  }
  ~TCompositorSelection() { xcb_disconnect(connection_); }
  TCompositorSelection(const TCompositorSelection&) = delete;
  TCompositorSelection& operator=(const TCompositorSelection&) = delete;
  bool Held() const { return held_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  bool held_ = false;
};

// Whether the splash's shape is exactly the pixels of its picture with at least that alpha.
::testing::AssertionResult SplashShapeTakes(int leastAlpha) {
  const QImage picture = QImage(QString::fromStdString(ProgramDir() + "/Forms/splash.png"))
                             .convertToFormat(QImage::Format_ARGB32);
  TfrmSplash splash({ProgramDir(), [](const std::string&) {}});
  if (!splash.Layered()) return ::testing::AssertionFailure() << "no picture beside the program";
  const QRegion mask = splash.mask();
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (mask.contains(QPoint(x, y)) != (qAlpha(picture.pixel(x, y)) >= leastAlpha))
        return ::testing::AssertionFailure() << "at " << x << "," << y;
  return ::testing::AssertionSuccess();
}

TEST(LayeredDesktopTest, ACompositorKeepsEverySoftPixelAndNoneOnlyTheHalfCoveredOnes) {
  ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
  ASSERT_FALSE(DesktopBlendsWindows()) << "the test's X server runs no compositor";
  {
    TCompositorSelection compositor;
    ASSERT_TRUE(compositor.Held());
    ASSERT_TRUE(DesktopBlendsWindows());
    EXPECT_TRUE(SplashShapeTakes(1));
  }
  EXPECT_FALSE(DesktopBlendsWindows());
  EXPECT_TRUE(SplashShapeTakes(kOpaqueShapeAlpha));
}

}  // namespace
}  // namespace kv::ide::test
