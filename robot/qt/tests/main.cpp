// The robot window's tests run with the mesh formats registered as at program start and with a
// widget application for the window and its viewers' GL contexts.
#include <gtest/gtest.h>

#include <QApplication>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DisplayLeakCheck.h"

int main(int argc, char** argv) {
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  kv::scene::CheckLeaksBeforeTheDisplayCloses();
  return status;
}
