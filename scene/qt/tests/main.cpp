// The GL tests need a GUI application; contexts of the scene share with Qt's global one.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "scene/qt/GLQtContext.h"

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  kv::RegisterGLQtContextClass();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
