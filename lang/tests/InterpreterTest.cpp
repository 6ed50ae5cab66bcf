// The interpreter object on its own thread, with a real Qt event loop as the UI thread: the
// order and thread of the callbacks, the input hand-over, pause, halt and stop, and the end
// notification. The parse and run steps here are scripts that call the interpreter's services
// the way the parser and the executor do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "lang/tests/ProgramHarness.h"
#include "platform/Beep.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/qt/QtUiInvoker.h"

namespace kv::lang {
namespace {

using namespace std::chrono_literals;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "kv_lang_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                              : new QCoreApplication(argc, argv);
  return *app;
}

// Runs the event loop until done() holds or a generous time has passed.
bool SpinUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ScriptSteps : public TRunSteps {
 public:
  std::function<bool(const std::string&)> compile;
  std::function<void()> run;
  bool Compile(const std::string& fileName) override { return compile ? compile(fileName) : true; }
  void RunMain() override {
    if (run) run();
  }
};

// The host's side: every callback writes one line, and notes whether it ran on the UI thread.
class Host {
 public:
  std::vector<std::string> events;
  bool allOnUiThread = true;
  std::function<void()> onInput;

  std::unique_ptr<TZidudUdavizoz> Make(UiInvoker& invoker,
                                       std::string keyFile = DefaultKeywordFile()) {
    auto note = [this](std::string e) {
      if (std::this_thread::get_id() != uiThread_) allOnUiThread = false;
      events.push_back(std::move(e));
    };
    return std::make_unique<TZidudUdavizoz>(
        [=](const std::string& n, TNameKind k) { note("var " + n + " " + std::to_string(int(k))); },
        [=](const std::string& n, TNameKind k) {
          note("proc " + n + " " + std::to_string(int(k)));
        },
        [=](const std::string& n, const std::string& p) { note("file " + n + " " + p); },
        [=](TErrorCode code, TErrorKind kind, int col, int line, const std::string& msg,
            const std::string& hint, const std::string& file) {
          note("error " + std::to_string(int(code)) + " " + std::to_string(int(kind)) + " " +
               std::to_string(line) + ":" + std::to_string(col) + " " + file +
               (msg.empty() ? "" : " msg") + (hint.empty() ? "" : " hint"));
        },
        [=](const std::string& text, bool nl) { note("print " + text + (nl ? " nl" : "")); },
        [=, this](const std::string& cur) {
          note("input " + cur);
          if (onInput) onInput();
        },
        [=] { note("cls"); }, invoker, std::move(keyFile));
  }

 private:
  std::thread::id uiThread_ = std::this_thread::get_id();
};

// The set-up every threaded test shares: the Qt event loop as the UI thread, its invoker, a
// host that writes down its callbacks, and an interpreter with script steps (steps_) whose end
// notification sets terminated_.
class InterpreterTest : public testing::Test {
 protected:
  InterpreterTest() {
    App();
    z = host.Make(invoker);
    zp = z.get();
    auto steps = std::make_unique<ScriptSteps>();
    steps_ = steps.get();
    z->SetRunSteps(std::move(steps));
    z->SetOnTerminate([this] { terminated_ = true; });
  }
  // Every event posted so far has been delivered: a callback that was wrongly posted after a
  // stop would have run by now.
  static void DeliverPosted() { QCoreApplication::sendPostedEvents(); }
  // Blocks until the worker waits at one of its safe points (a pause, an input, a halt).
  void WaitUntilHeld() {
    while (z->Control().WaitingCount() == 0) std::this_thread::yield();
  }

  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z;
  TZidudUdavizoz* zp = nullptr;
  ScriptSteps* steps_ = nullptr;  // owned by z
  bool terminated_ = false;
};

TEST_F(InterpreterTest, CallbacksArriveOnTheUiThreadInStatementOrder) {
  ScriptSteps* steps = steps_;
  steps->compile = [zp = zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\n  x := 1.2.3;\nEnd;\n\n");
    while (zp->Lexer().NextToken() != tkEof) {
    }
    zp->NewVar("x");
    zp->NewProc("P");
    return true;
  };
  steps->run = [zp = zp] {
    zp->Print("a", false);
    std::string answer;
    EXPECT_TRUE(zp->Input("cur", answer));
    zp->Print(answer, true);
    zp->Cls();
    zp->ReportErrorAt(emDivisionByZero, ekRunTime, ErrorText(emDivisionByZero), TPosition{7, 3},
                      zp->FileName());
    zp->Lexer().CloseCurrentFile();
  };
  host.onInput = [this] { QTimer::singleShot(30, [this] { zp->SetInput("typed"); }); };
  z->SetOnTerminate([&] {
    host.events.push_back("terminate");
    terminated_ = true;
  });
  z->Run("/p/Main.kvr");
  ASSERT_TRUE(SpinUntil([&] { return terminated_; }));
  z->WaitFor();
  EXPECT_TRUE(host.allOnUiThread);
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "file Main.kvr /p/Main.kvr",
                             "error 11 0 2:11 /p/Main.kvr msg",
                             "var x 0",
                             "proc P 1",
                             "print a",
                             "input cur",
                             "print typed nl",
                             "cls",
                             "error 33 3 7:3 /p/Main.kvr msg",
                             "terminate",
                         }));
  EXPECT_EQ(z->ErrorCount(), 2);
  EXPECT_EQ(z->State(), TRunState::Ended);
}

// The host's Stop while the program waits for input: it holds the run, asks, and on "Yes"
// ends it. The answer typed afterwards goes nowhere, nothing more is called, no end
// notification comes and the run's open files are closed.
TEST_F(InterpreterTest, StopWhileWaitingForInputEndsTheRun) {
  bool inputReturned = true;
  ScriptSteps* steps = steps_;
  steps->compile = [zp = zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\nEnd;\n");
    return true;
  };
  steps->run = [&] {
    zp->Print("before", true);
    std::string answer;
    inputReturned = zp->Input("", answer);
    // Whatever a careless step does next, a stopped run reaches the host no more.
    zp->Print("after", true);
    zp->ReportError(emDivisionByZero, ekRunTime, ErrorText(emDivisionByZero));
    EXPECT_FALSE(zp->Checkpoint());
    EXPECT_FALSE(zp->Sleep(10000));
  };
  host.onInput = [this] {
    QTimer::singleShot(20, [this] {
      zp->Pause();
      EXPECT_EQ(zp->State(), TRunState::Paused);
      zp->Stop();
      zp->SetInput("late");
    });
  };
  z->Run("/p/Main.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->Finished(); }));
  z->WaitFor();
  DeliverPosted();
  EXPECT_FALSE(inputReturned);
  EXPECT_FALSE(terminated_);
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"file Main.kvr /p/Main.kvr", "print before nl", "input "}));
  EXPECT_EQ(z->Lexer().OpenFileCount(), 0u);
}

TEST_F(InterpreterTest, PauseHoldsTheRunUntilResumed) {
  steps_->run = [zp = zp] {
    for (int i = 0; i < 3; ++i) {
      if (!zp->Checkpoint()) return;
      zp->Print(std::to_string(i), false);
    }
  };
  z->Pause();
  z->Run("/p/x.kvr");
  WaitUntilHeld();  // the worker says it is held at its first safe point
  DeliverPosted();
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(z->State(), TRunState::Paused);
  z->Resume();
  ASSERT_TRUE(SpinUntil([&] { return terminated_; }));
  EXPECT_EQ(host.events, (std::vector<std::string>{"print 0", "print 1", "print 2"}));
}

// Paused is what the host reads from its Pause on, also before the worker has started.
TEST_F(InterpreterTest, PauseRightAfterRunReadsPaused) {
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    Host other;
    std::unique_ptr<TZidudUdavizoz> run = other.Make(invoker);
    auto steps = std::make_unique<ScriptSteps>();
    TZidudUdavizoz* self = run.get();
    steps->run = [self] {
      while (self->Checkpoint()) {  // runs until stopped
      }
    };
    run->SetRunSteps(std::move(steps));
    EXPECT_EQ(run->State(), TRunState::Created);
    run->Run("/p/x.kvr");
    run->Pause();
    EXPECT_EQ(run->State(), TRunState::Paused);
    run->Stop();
    run->WaitFor();
  }
}

// After an unexpected failure the thread holds; the host's "No" does not let it go on, only
// the stop ends it.
TEST_F(InterpreterTest, HaltedRunWaitsForTheStop) {
  std::atomic<bool> pastHalt{false};
  steps_->run = [&] {
    zp->Halt();
    pastHalt = true;
    zp->Print("after halt", true);
  };
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->State() == TRunState::Halted; }));
  z->Pause();
  z->Resume();
  WaitUntilHeld();  // woken by the resume, the halted worker waits again
  EXPECT_FALSE(pastHalt);
  EXPECT_EQ(z->State(), TRunState::Halted);
  z->Stop();
  z->WaitFor();
  DeliverPosted();
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(terminated_);
}

TEST_F(InterpreterTest, TheEndHandlerMayDestroyTheObject) {
  z->SetOnTerminate([&] {
    EXPECT_TRUE(z->Finished());
    z->WaitFor();  // the body has ended: returns at once
    z->FreeOpenFiles();
    z->FreeClosedFiles();
    z.reset();
    terminated_ = true;
  });
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return terminated_; }));
  EXPECT_EQ(z, nullptr);
}

// A host that runs its event loop until the run is finished and then joins: the end handler
// has been delivered by then, so the join does not wait for the UI thread it blocks.
TEST_F(InterpreterTest, FinishedHoldsOnlyOnceTheEndHandlerIsCalled) {
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    Host other;
    std::unique_ptr<TZidudUdavizoz> run = other.Make(invoker);
    bool handled = false;
    run->SetOnTerminate([&] { handled = true; });
    run->Run("/p/x.kvr");
    ASSERT_TRUE(SpinUntil([&] { return run->Finished(); }));
    ASSERT_TRUE(handled);
    run->WaitFor();
  }
}

// The end handler and the beep sink may be replaced while the run is going (the code window
// closing, sound switched off) without racing the worker that uses them.
TEST_F(InterpreterTest, EndHandlerAndBeepSinkMayBeSetDuringARun) {
  auto first = std::make_shared<RecordingBeepSink>();
  auto second = std::make_shared<RecordingBeepSink>();
  z->SetBeepSink(first);
  steps_->run = [&] {
    EXPECT_TRUE(zp->Beep(100, 1));
    std::string answer;
    EXPECT_TRUE(zp->Input("", answer));
    EXPECT_TRUE(zp->Beep(200, 2));
  };
  bool secondHandler = false;
  host.onInput = [&] {
    z->SetBeepSink(second);
    z->SetOnTerminate([&] { secondHandler = true; });
    z->SetInput("go");
  };
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->Finished(); }));
  z->WaitFor();
  EXPECT_TRUE(secondHandler);
  EXPECT_FALSE(terminated_);
  using R = RecordingBeepSink::Record;
  EXPECT_EQ(first->Records(), (std::vector<R>{{100, 1}}));
  EXPECT_EQ(second->Records(), (std::vector<R>{{200, 2}}));
}

// A window closed from a message box that an error callback opened: the worker is waiting for
// that callback, so the object cannot be destroyed there; it says so instead of hanging.
TEST(InterpreterDeathTest, DestroyingInsideACallbackIsRefusedClearly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        App();
        QtUiInvoker invoker;
        std::unique_ptr<TZidudUdavizoz> z;
        bool called = false;
        z = std::make_unique<TZidudUdavizoz>(
            nullptr, nullptr, nullptr, nullptr,
            [&](const std::string&, bool) {
              called = true;
              z.reset();
            },
            nullptr, nullptr, invoker, DefaultKeywordFile());
        auto steps = std::make_unique<ScriptSteps>();
        TZidudUdavizoz* zp = z.get();
        steps->run = [zp = zp] { zp->Print("x", true); };
        z->SetRunSteps(std::move(steps));
        z->Run("/p/x.kvr");
        SpinUntil([&] { return called; });
      },
      "destroyed inside its own callback");
}

// Start and stop cycles with random timing against the real event loop: tight loops, deep
// recursion, Input, Sleep, Beep and bursts of PrintLN, paused and resumed, stopped at once,
// later or racing the end. A stopped run calls nothing more (the host may free its output
// pane right after Stop), a run that ends by itself notifies once and is joined at once after
// Finished, and nothing hangs. KV_STRESS_CYCLES sets the number of cycles (the long test
// target runs a thousand).
TEST_F(InterpreterTest, StartStopCyclesWithRandomTiming) {
  const char* const programs[] = {
      "Main\n While True Do x := 1; EndWhile\nEnd;\n",
      "Function D(n)\n If n > 0 Then Result := D(n - 1); Else Result := 0; EndIf\nEnd\n"
      "Main\n While True Do PrintLN(D(2000)); EndWhile\nEnd;\n",
      "Main\n Input(x);\n PrintLN(x);\nEnd;\n",
      "Main\n PrintLN(1);\n Sleep(3);\n PrintLN(2);\nEnd;\n",
      "Main\n Beep(440, 2);\n PrintLN(\"b\");\nEnd;\n",
      "Main\n i := 0;\n While i < 200 Do PrintLN(i); i := i + 1; EndWhile\nEnd;\n",
      "Main\n PrintLN(\"end\");\nEnd;\n",
  };
  const bool endless[] = {true, true, false, false, false, false, false};
  const char* cyclesText = std::getenv("KV_STRESS_CYCLES");
  const int cycles = cyclesText ? std::atoi(cyclesText) : 60;
  test::TTempDir dir;
  std::vector<std::string> files;
  for (const char* p : programs) files.push_back(dir.Write(std::to_string(files.size()), p));
  std::mt19937 rng(20261210);
  auto spin = [&](int most) {
    for (int n = int(rng() % unsigned(most + 1)); n > 0; --n)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  };
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const size_t which = rng() % std::size(programs);
    const int action = int(rng() % 4);  // 0 stop at once, 1 stop later, 2 pause first, 3 end
    const bool letEnd = action == 3 && !endless[which];
    SCOPED_TRACE("cycle " + std::to_string(cycle) + " program " + std::to_string(which) +
                 " action " + std::to_string(action));
    bool stopped = false, handled = false;
    int afterStop = 0, handledCount = 0;
    auto pane = std::make_unique<std::vector<std::string>>();  // freed right after Stop
    auto show = [&](const std::string& text) {
      if (stopped)
        ++afterStop;
      else
        pane->push_back(text);
    };
    std::unique_ptr<TZidudUdavizoz> run;
    run = std::make_unique<TZidudUdavizoz>(
        nullptr, nullptr, nullptr,
        [&](TErrorCode code, TErrorKind, int, int, const std::string&, const std::string&,
            const std::string&) { show("error " + std::to_string(int(code))); },
        [&](const std::string& text, bool) { show(text); },
        [&](const std::string&) {
          show("input");
          if (letEnd || rng() % 2) run->SetInput("7");
        },
        nullptr, invoker, DefaultKeywordFile());
    run->SetBeepSink(std::make_shared<SilentBeepSink>());
    run->SetOnTerminate([&] {
      handled = true;
      ++handledCount;
    });
    InstallProgramSteps(*run);
    run->Run(files[which]);
    spin(action == 0 ? 0 : 300);
    if (action == 2) {
      run->Pause();
      spin(50);
      EXPECT_EQ(run->State(), run->Finished() ? TRunState::Ended : TRunState::Paused);
      run->Resume();
      spin(50);
    }
    if (letEnd) {
      ASSERT_TRUE(SpinUntil([&] { return run->Finished(); }, 60000));
      EXPECT_TRUE(handled);
      run->WaitFor();
    } else {
      const bool endedBefore = handled;
      run->Stop();
      stopped = true;
      pane.reset();
      ASSERT_TRUE(SpinUntil([&] { return run->Finished(); }, 60000));
      run->WaitFor();
      DeliverPosted();
      EXPECT_EQ(handled, endedBefore);  // no end notification after the stop
    }
    EXPECT_EQ(afterStop, 0);
    EXPECT_LE(handledCount, 1);
    run.reset();
  }
}

// A program of random bytes reports errors by the ten thousand; each report reaches the host
// in order, one at a time, so the queue of calls to the UI thread never grows.
TEST_F(InterpreterTest, AFileOfRandomBytesReportsEveryErrorInBoundedSpace) {
  std::mt19937 rng(7);
  std::string bytes(200000, '\0');
  for (char& c : bytes) c = char(rng());
  test::TTempDir dir;
  const std::string file = dir.Write("garbage.kvr", bytes);
  int reports = 0, mostQueued = 0;
  TZidudUdavizoz run(
      nullptr, nullptr, nullptr,
      [&](TErrorCode, TErrorKind, int, int, const std::string&, const std::string&,
          const std::string&) {
        ++reports;
        mostQueued = std::max(mostQueued, invoker.QueuedCount());
      },
      nullptr, nullptr, nullptr, invoker, DefaultKeywordFile());
  InstallProgramSteps(run);
  QEventLoop loop;  // the host's own loop, which wakes for each posted report
  run.SetOnTerminate([&] { loop.quit(); });
  run.Run(file);
  loop.exec();
  ASSERT_TRUE(run.Finished());
  run.WaitFor();
  EXPECT_GT(reports, 50000);
  EXPECT_EQ(reports, run.ErrorCount());
  EXPECT_LE(mostQueued, 1);
}

TEST_F(InterpreterTest, DestroyingAWaitingRunStopsIt) {
  steps_->run = [zp = zp] {
    std::string answer;
    (void)zp->Input("", answer);
  };
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->State() == TRunState::WaitingForInput; }));
  z.reset();
  EXPECT_EQ(host.events, (std::vector<std::string>{"input "}));
}

// A keyword file that is missing is counted while the object is made, before the host's
// callbacks are stored: nothing reaches the host, and every word scans as an identifier.
TEST(InterpreterDirectTest, MissingKeywordFileIsCountedSilently) {
  DirectUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker, "/nonexistent/Key.bin");
  EXPECT_EQ(z->ErrorCount(), 1);
  EXPECT_TRUE(host.events.empty());
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->compile = [zp = zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\nEnd;");
    EXPECT_EQ(zp->Lexer().NextToken(), tkIdent);
    return zp->ErrorCount() == 0;
  };
  z->SetRunSteps(std::move(steps));
  z->Run("/p/x.kvr");
  z->WaitFor();
  EXPECT_EQ(host.events, (std::vector<std::string>{"file x.kvr /p/x.kvr"}));
}

TEST(InterpreterDirectTest, ReportCarriesHintAndTopFile) {
  DirectUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  z->Lexer().OpenSourceText("/p/Main.kvr", "Include \"a.kvr\"\n\n");
  ASSERT_EQ(z->Lexer().NextToken(), tkInclude);
  z->ReportError(emFileNotFound, ekSystem, ErrorText(emFileNotFound, "a.kvr"));
  z->Lexer().OpenSourceText("/p/Lib.kvr", "x");
  ASSERT_EQ(z->Lexer().NextToken(), tkIdent);
  z->ReportError(emNoKeyFile, ekSyntax, ErrorText(emNoKeyFile));
  EXPECT_EQ(host.events, (std::vector<std::string>{
                             "file Main.kvr /p/Main.kvr",
                             "error 0 2 1:8 /p/Main.kvr msg hint",
                             "file Lib.kvr /p/Lib.kvr",
                             "error 10 0 1:0 /p/Lib.kvr msg",
                         }));
}

TEST(InterpreterDirectTest, KeywordFileWithAFolderForItsNameIsDamaged) {
  DirectUiInvoker invoker;
  Host host;
  std::string folder = std::filesystem::temp_directory_path().string();
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker, folder);
  EXPECT_EQ(z->ErrorCount(), 1);
  std::vector<std::string> seen;
  TZidudUdavizoz again(
      nullptr, nullptr, nullptr,
      [&](TErrorCode code, TErrorKind, int, int, const std::string& msg, const std::string&,
          const std::string&) { seen.push_back(std::to_string(int(code)) + msg); },
      nullptr, nullptr, nullptr, invoker, folder);
  again.LoadKeywords();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "29" + ErrorText(emFileDamaged, ReadableFileName(folder)));
}

// The whole road with the language's own parse and run steps and a real program file: with
// the keyword file the program prints; without it no word is a keyword, so the same program
// fails to parse and the list ends with message 99.
TEST(InterpreterDirectTest, ProgramFileRunsOnlyWithTheKeywordFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_interp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "Main.kvr").string();
  std::ofstream(file, std::ios::binary) << "Main\r\n  PrintLN(\"hi\");\r\nEnd;\r\n";
  for (bool withKeys : {true, false}) {
    SCOPED_TRACE(withKeys);
    DirectUiInvoker invoker;
    Host host;
    std::unique_ptr<TZidudUdavizoz> z =
        host.Make(invoker, withKeys ? DefaultKeywordFile() : (dir / "Key.bin").string());
    InstallProgramSteps(*z);
    z->Run(file);
    z->WaitFor();
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.front(), "file Main.kvr " + file);
    if (withKeys) {
      EXPECT_EQ(host.events.back(), "print hi nl");
      EXPECT_EQ(z->ErrorCount(), 0);
    } else {
      EXPECT_EQ(host.events.back().rfind("error 99 0 ", 0), 0u) << host.events.back();
      EXPECT_GT(z->ErrorCount(), 2);
    }
  }
  std::filesystem::remove_all(dir);
}

// Whole runs with the language's own steps: a program of blank lines runs and reports nothing;
// a program with a syntax error prints nothing and its error list ends with message 99; a
// missing program file is reported with its path and the hint.
TEST(InterpreterDirectTest, WholeRunsOfSmallPrograms) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_interp_runs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "P.kvr").string();
  struct Case {
    const char* text;  // nullptr: no file
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"\r\n   \r\n\t\r\n", {"file P.kvr " + file}},
      {"Main\n  PrintLN(\"a\");\n  PrintLN(\"b\")\nEnd;\n",
       {"file P.kvr " + file, "error 18 0 4:0 " + file + " msg",
        "error 99 0 4:0 " + file + " msg"}},
      {nullptr, {"error 0 0 0:0  msg hint"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    std::filesystem::remove(file);
    if (c.text) std::ofstream(file, std::ios::binary) << c.text;
    DirectUiInvoker invoker;
    Host host;
    std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
    InstallProgramSteps(*z);
    bool terminated = false;
    z->SetOnTerminate([&] { terminated = true; });
    z->Run(file);
    z->WaitFor();
    EXPECT_TRUE(terminated);
    EXPECT_EQ(host.events, c.events);
    EXPECT_EQ(z->Lexer().OpenFileCount(), 0u);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::lang
