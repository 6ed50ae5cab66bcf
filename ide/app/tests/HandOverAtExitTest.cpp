// The program itself, asked to end while a later start hands a file over: the file is opened in
// a window the learner sees, never lost with the ending program. Real processes on the tests'
// X server under a window manager, with keys and closes sent as the keyboard and the window
// manager send them.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "ide/app/tests/ProgramProcess.h"
#include "platform/SingleInstance.h"

namespace kv::ide::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits up to Ms (a minute: the sanitized program is slow to start) for Found to give
// something, while Program runs.
template <typename F>
auto WaitFor(QProcess& program, F found, int ms = 60000) -> decltype(found()) {
  QElapsedTimer waited;
  waited.start();
  decltype(found()) result{};
  while (!(result = found()) && waited.elapsed() < ms && !program.waitForFinished(20)) {
  }
  return result;
}

class HandOverAtExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_.Connected()) << "the tests run on an X server";
    wm_ = std::make_unique<TProgramWindowManager>();
    ASSERT_TRUE(wm_->Started()) << "no window manager: install openbox (tools/packages.txt)";
    work_ = folder_.Root() / "work";
    fs::create_directories(work_);
    a_ = (work_ / "a.kvr").string();
    c_ = (work_ / "c.kvr").string();
    h1_ = (work_ / "h1.kvr").string();
    WriteFile(a_, "Main\r\nEnd;\r\n");
    WriteFile(c_, "Main\r\nEnd;\r\n");
    WriteFile(h1_, "Main\r\n  PrintLN(1);\r\nEnd;\r\n");
  }

  // The code window of Program once it shows the module at Path.
  std::optional<xcb_window_t> CodeWindowShowing(QProcess& program, const std::string& path) {
    return WaitFor(program, [&] { return x_.WindowNamed(pid_t(program.processId()), path); });
  }

  // A box of Program over its code window Window: another window of it that shows.
  std::optional<xcb_window_t> BoxOver(QProcess& program, xcb_window_t window, int ms = 60000) {
    return WaitFor(
        program,
        [&]() -> std::optional<xcb_window_t> {
          for (xcb_window_t w : x_.ShownWindowsOf(pid_t(program.processId())))
            if (w != window) return w;
          return std::nullopt;
        },
        ms);
  }

  // Answers the question of Box with the button of Answer, as the keyboard does: Return for the
  // focused Yes, Tab to No first, Esc for Cancel.
  void AnswerBox(xcb_window_t box, const std::string& answer) {
    if (answer == "Cancel") return x_.Key(box, TXClient::kEscape);
    if (answer == "No") x_.Key(box, TXClient::kTab);
    x_.Key(box, TXClient::kReturn);
  }

  // Ends Program by its window's close button, answering No to a question about a module still
  // edited, and expects status 0.
  void EndProgram(QProcess& program, xcb_window_t window, bool edited) {
    x_.Close(window);
    if (edited) {
      const std::optional<xcb_window_t> box = BoxOver(program, window);
      ASSERT_TRUE(box) << "no question about the edited module";
      AnswerBox(*box, "No");
    }
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }

  TXClient x_;
  std::unique_ptr<TProgramWindowManager> wm_;
  TProgramFolder folder_{{"Key.bin", "Code Templates"}};
  fs::path work_;
  std::string a_, c_, h1_;
};

// The program with two modules, one of them edited, is asked to end (Alt+X or its window's
// close button) and asks about the edited module. Meanwhile `kinovar h1.kvr` starts: it hands
// h1.kvr over and ends at once with status 0. Whatever the answer, the program then shows h1.kvr
// in its window: the modules go as answered, the program stays. While a run's stop question is
// open, the window manager's close does not end the program either: once answered, h1.kvr shows.
TEST_F(HandOverAtExitTest, AFileHandedOverWhileTheExitAsksIsOpenedAndTheProgramStays) {
  enum TWay { kAltX, kCloseButton, kCloseDuringStopQuestion };
  struct Case {
    const char* name;
    TWay way;
    const char* answer;
  };
  const Case cases[] = {
      {"Alt+X, Yes", kAltX, "Yes"},
      {"Alt+X, No", kAltX, "No"},
      {"close button, Yes", kCloseButton, "Yes"},
      {"close button, Cancel", kCloseButton, "Cancel"},
      {"close button during the stop question, Yes", kCloseDuringStopQuestion, "Yes"}};
  const std::string program = "Main\r\n While True Do\r\n  Sleep(5);\r\n EndWhile\r\nEnd;\r\n";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const bool run = k.way == kCloseDuringStopQuestion;
    WriteFile(a_, run ? program : "Main\r\nEnd;\r\n");
    QProcess kinovar;
    StartProgram(kinovar, folder_, {"c.kvr", "a.kvr"}, work_.string());
    ASSERT_TRUE(kinovar.waitForStarted());
    const pid_t pid = pid_t(kinovar.processId());
    const std::optional<xcb_window_t> window = CodeWindowShowing(kinovar, a_);
    ASSERT_TRUE(window) << "the code window does not show a.kvr";
    std::optional<xcb_window_t> box;
    if (run) {
      // F9 runs a.kvr; Esc asks whether to stop it, once the run is going.
      x_.Key(*window, TXClient::kF9);
      for (int tries = 0; tries < 20 && !box; ++tries) {
        x_.Key(*window, TXClient::kEscape);
        box = BoxOver(kinovar, *window, 3000);
      }
      ASSERT_TRUE(box) << "no stop question";
      x_.Close(*window);
    } else {
      x_.Type(*window, "edit ");
      if (k.way == kAltX)
        x_.Key(*window, 'x', TXClient::kAlt);
      else
        x_.Close(*window);
      box = BoxOver(kinovar, *window);
      ASSERT_TRUE(box) << "no save question";
    }

    QProcess later;
    StartProgram(later, folder_, {"h1.kvr"}, work_.string());
    ASSERT_TRUE(later.waitForFinished(60000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(x_.ShownWindowsOf(pid).size(), 2u) << "the question closed by itself";

    AnswerBox(*box, k.answer);
    const std::optional<xcb_window_t> shown = CodeWindowShowing(kinovar, h1_);
    ASSERT_TRUE(shown) << "the program "
                       << (kinovar.state() == QProcess::NotRunning ? "ended" : "runs on")
                       << " without showing h1.kvr";
    EXPECT_EQ(*shown, *window);
    if (run)
      EXPECT_EQ(ReadFile(a_), program);
    else
      EXPECT_EQ(ReadFile(a_).substr(0, 9),
                std::string(k.answer) == "Yes" ? "edit Main" : "Main\r\nEnd");
    EndProgram(kinovar, *shown, std::string(k.answer) == "Cancel");
  }
}

// The program that holds the lock is ending: it no longer listens (the connection it had not yet
// accepted is reset) and then it ends. `kinovar h1.kvr`, started meanwhile, learns that nothing
// took its file, waits for the lock and becomes the running program itself, showing h1.kvr.
TEST_F(HandOverAtExitTest, ALaterStartNotTakenInByAnEndingProgramOpensAWindowOfItsOwn) {
  auto holder = std::make_unique<TInstanceLock>(folder_.RuntimeDir());
  ASSERT_FALSE(holder->AlreadyRunning());
  int listening = ListenHandOver(HandOverSocketPath(folder_.RuntimeDir()));
  QProcess later;
  StartProgram(later, folder_, {"h1.kvr"}, work_.string());
  ASSERT_TRUE(later.waitForStarted());
  // The later start's connection waits in the kernel, unaccepted.
  pollfd pending{listening, POLLIN, 0};
  ASSERT_EQ(::poll(&pending, 1, 60000), 1);
  ::close(listening);
  holder.reset();
  const std::optional<xcb_window_t> window = CodeWindowShowing(later, h1_);
  ASSERT_TRUE(window) << "the later start "
                      << (later.state() == QProcess::NotRunning ? "ended" : "runs on")
                      << " without showing h1.kvr";
  // It is the running program now: the next start hands its file over to it.
  QProcess next;
  StartProgram(next, folder_, {"a.kvr"}, work_.string());
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_EQ(next.exitCode(), 0);
  ASSERT_TRUE(CodeWindowShowing(later, a_));
  EndProgram(later, *window, false);
}

}  // namespace
}  // namespace kv::ide::test
