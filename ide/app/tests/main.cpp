// The program's tests start as the program does: the GL share group and context class, the
// mesh formats (the arm's links are 3DS), a widget application on the X server.
#include <gtest/gtest.h>

#include <QApplication>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DisplayLeakCheck.h"

int main(int argc, char** argv) {
  kv::RegisterGLVectorFileObjects();
  kv::RegisterGL3DSVectorFile();
  kv::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::RegisterGLQtContextClass();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  kv::CheckLeaksBeforeTheDisplayCloses();
  return status;
}
