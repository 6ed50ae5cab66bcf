// The parse and run steps inside the interpreter object with a real Qt event loop as the UI
// thread: callbacks and robot calls arrive on the UI thread in statement order, and Input
// waits for the answer the UI thread hands over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

#include "lang/tests/ProgramHarness.h"
#include "platform/qt/QtUiInvoker.h"

namespace kv::lang {
namespace {

// Returns the process's one QCoreApplication, making it on first use; an instance that already
// exists is reused, because Qt allows only one per process. argc and argv are static because Qt
// keeps references to them for the application's whole life.
QCoreApplication& QtApp() {
  static int argc = 1;
  static char name[] = "kv_lang_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                              : new QCoreApplication(argc, argv);
  return *app;
}

TEST(ProgramStepsTest, RunsOnTheWorkerWithCallbacksOnTheUiThread) {
  QtApp();
  test::TTempDir dir;
  std::string path = dir.Write("p.kvr",
                               "Main\n PrintLN(\"a\");\n Input(x);\n Rotate(1, StrToInt(x) * 10);\n"
                               " PrintLN(\"got \" + x);\n y := 1 / 0;\n PrintLN(\"no\");\nEnd;\n");
  QtUiInvoker invoker;
  // The test thread pumps the Qt events, so it is the UI thread that every callback is checked
  // against.
  const std::thread::id ui = std::this_thread::get_id();
  std::vector<std::string> log;
  bool allOnUi = true;
  // Set after construction because the input callback must answer the very interpreter it is
  // passed into.
  TZidudUdavizoz* self = nullptr;
  auto note = [&](const std::string& s) {
    allOnUi = allOnUi && std::this_thread::get_id() == ui;
    log.push_back(s);
  };
  TZidudUdavizoz interp([&](const std::string& n, TNameKind) { note("var " + n); }, {}, {},
                        [&](TErrorCode code, TErrorKind, int, int line, const std::string&,
                            const std::string&, const std::string&) {
                          note("error " + std::to_string(int(code)) + "@" + std::to_string(line));
                        },
                        [&](const std::string& t, bool) { note(t); },
                        [&](const std::string&) {
                          note("?");
                          self->SetInput("5");
                        },
                        {}, invoker, test::KeyFile());
  self = &interp;
  TRecordingRobot robot;
  robot.OnRecord = [&](const std::string& s) { note("robot " + s); };
  interp.SetRobot(&robot);
  InstallProgramSteps(interp);
  interp.Run(path);
  QElapsedTimer timer;
  timer.start();
  // Queued callbacks run only inside processEvents, so this loop must keep pumping; it gives up
  // after 20000 ms.
  while (!interp.Finished() && timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  interp.WaitFor();
  EXPECT_TRUE(allOnUi);
  EXPECT_EQ(log, (std::vector<std::string>{"var x", "var y", "a", "?", "robot SetJointAngle 1 50",
                                           "got 5", "error 33@6", "error 47@6"}));
}

}  // namespace
}  // namespace kv::lang
