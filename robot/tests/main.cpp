// The robot tests run with the mesh formats registered as at program start and with a widget
// application for the window and its viewers' GL contexts.
#include <gtest/gtest.h>

#include <QApplication>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"
#include "scene/qt/GLQtContext.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define KV_LEAK_CHECK_BEFORE_DISPLAY_CLOSES 1
#endif

int main(int argc, char** argv) {
  kv::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::RegisterGLQtContextClass();
  kv::RegisterGLVectorFileObjects();
  kv::RegisterGL3DSVectorFile();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
#ifdef KV_LEAK_CHECK_BEFORE_DISPLAY_CLOSES
  // Leaks are looked for now, with every test's objects gone but the X display still open. When
  // the application closes the display, the X11 GL library unloads Mesa's driver, and blocks the
  // driver keeps (reachable only from its own statics) would be reported with frames in an image
  // no longer mapped, so that no suppression could name them. A leak of ours is found either way.
  __lsan_do_leak_check();
#endif
  return status;
}
