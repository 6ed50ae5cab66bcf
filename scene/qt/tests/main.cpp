// The GL tests need an application with widgets; contexts of the scene share with Qt's global one.
#include <gtest/gtest.h>

#include <QApplication>

#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DisplayLeakCheck.h"

int main(int argc, char** argv) {
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  kv::scene::CheckLeaksBeforeTheDisplayCloses();
  return status;
}
