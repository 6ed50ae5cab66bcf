// The robot tests run with the mesh formats registered as at program start and with a widget
// application for the window and its viewers' GL contexts.
#include <gtest/gtest.h>

#include <QApplication>

#include "meshes/MeshesUnit.h"
#include "scene/qt/GLQtContext.h"

int main(int argc, char** argv) {
  kv::PrepareGLApplication();
  QApplication app(argc, argv);
  kv::RegisterGLQtContextClass();
  kv::RegisterGLVectorFileObjects();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
