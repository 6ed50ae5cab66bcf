// The program itself, started from a folder that lacks one of its support files: its splash
// says which file is missing in a message box, and once the box is closed (here as a window
// manager closes a window) the program ends with status 1, so that whoever started it can tell.
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ide/app/tests/ProgramProcess.h"

namespace kv::ide::test {
namespace {

namespace fs = std::filesystem;

TEST(StartStatusTest, AMissingSupportFileEndsTheStartWithStatus1) {
  ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb");
  TXClient x;
  ASSERT_TRUE(x.Connected());
  struct Case {
    const char* missing;
    std::vector<std::string> present;
    bool closeSplash;  // closed by the window manager before its time is up
  };
  const Case cases[] = {{"Key.bin", {"Code Templates"}, false},
                        {"Code Templates", {"Key.bin"}, false},
                        {"Key.bin", {"Code Templates"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("without ") + c.missing + (c.closeSplash ? ", splash closed" : ""));
    TProgramFolder folder(c.present);
    QProcess program;
    StartProgram(program, folder);
    ASSERT_TRUE(program.waitForStarted());

    QElapsedTimer waited;
    waited.start();
    std::optional<xcb_window_t> splash;
    while (!splash && waited.elapsed() < 60000 && !program.waitForFinished(20))
      splash = x.ShownWindowOf(pid_t(program.processId()));
    ASSERT_TRUE(splash) << "no splash";
    if (c.closeSplash) x.Close(*splash);
    // The splash checks the files when its time is up (or it is closed), then shows the box
    // and waits for it.
    std::optional<xcb_window_t> box;
    while (!box && waited.elapsed() < 60000 && !program.waitForFinished(20))
      box = x.DialogOf(pid_t(program.processId()), *splash);
    ASSERT_TRUE(box) << "no message box; the program "
                     << (program.state() == QProcess::NotRunning ? "ended" : "runs on");
    EXPECT_EQ(program.state(), QProcess::Running);  // the box holds the start up

    x.Close(*box);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
  }
}

// A copy of the program carried with its support files beside it, next to an empty
// share/kinovar: the files beside it are its own, and the start passes the splash.
TEST(StartStatusTest, SupportFilesBesideTheProgramWinOverAnEmptySharedFolder) {
  TXClient x;
  ASSERT_TRUE(x.Connected());
  TProgramFolder folder({"Key.bin", "Code Templates"});
  fs::create_directories(folder.Root() / "share/kinovar");
  QProcess program;
  StartProgram(program, folder);
  ASSERT_TRUE(program.waitForStarted());
  // Past the splash the code window registers the file type in the user's settings.
  const fs::path registered = folder.Root() / "config/mimeapps.list";
  std::optional<xcb_window_t> splash;
  std::optional<xcb_window_t> box;
  QElapsedTimer waited;
  waited.start();
  while (!box && !fs::exists(registered) && waited.elapsed() < 60000 &&
         !program.waitForFinished(20)) {
    if (!splash)
      splash = x.ShownWindowOf(pid_t(program.processId()));
    else
      box = x.DialogOf(pid_t(program.processId()), *splash);
  }
  EXPECT_FALSE(box) << "the splash found a support file missing";
  EXPECT_TRUE(fs::exists(registered));
  program.kill();
  program.waitForFinished(60000);
}

}  // namespace
}  // namespace kv::ide::test
