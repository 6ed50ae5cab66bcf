// The program's tests start as the program does: its modules' start-up, the GL share group, a
// widget application on the X server (each test that shows the robot window makes its context
// manager, as the program does at its start).
#include <gtest/gtest.h>

#include <QApplication>

#include "ide/app/ProgramUnits.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DisplayLeakCheck.h"

int main(int argc, char** argv) {
  const kv::ide::TProgramUnits units;
  kv::scene::PrepareGLApplication();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  kv::scene::CheckLeaksBeforeTheDisplayCloses();
  return status;
}
