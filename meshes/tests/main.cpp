// The mesh tests run with the formats registered as the program's start-up registers them, and
// the physics item classes, with a GUI application for the drawing tests' GL contexts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/MeshesUnit.h"
#include "meshes/physics/ODEUnit.h"
#include "scene/qt/GLPictureBridge.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DisplayLeakCheck.h"

int main(int argc, char** argv) {
  kv::scene::PrepareGLApplication();
  QGuiApplication app(argc, argv);
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  kv::meshes::RegisterODEClasses();
  kv::scene::InstallGLPictureBridge();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  kv::scene::CheckLeaksBeforeTheDisplayCloses();
  return status;
}
