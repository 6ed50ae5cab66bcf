// The program's tests start as the program does: the GL share group and context class, the
// mesh formats (the arm's links are 3DS), a widget application on the X server.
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
  kv::RegisterGLVectorFileObjects();
  kv::RegisterGL3DSVectorFile();
  kv::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::RegisterGLQtContextClass();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
#ifdef KV_LEAK_CHECK_BEFORE_DISPLAY_CLOSES
  // As in the robot tests: leaks are looked for while the display is open, before the X11 GL
  // library unloads the driver whose own blocks could then not be named by a suppression.
  __lsan_do_leak_check();
#endif
  return status;
}
