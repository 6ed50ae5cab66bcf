// The interpreter object on its own thread, with a real Qt event loop as the UI thread: the
// order and thread of the callbacks, the input hand-over, pause, halt and stop, and the end
// notification. The parse and run steps here are scripts that call the interpreter's services
// the way the parser and the executor do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/Interpreter.h"
#include "lang/ProgramSteps.h"
#include "platform/Cp1256.h"
#include "platform/qt/QtUiInvoker.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "kv_lang_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? QCoreApplication::instance()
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
  bool Compile(const std::string& FileName) override { return compile ? compile(FileName) : true; }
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
        [=](const std::string& n, int k) { note("var " + n + " " + std::to_string(k)); },
        [=](const std::string& n, int k) { note("proc " + n + " " + std::to_string(k)); },
        [=](const std::string& n, const std::string& p) { note("file " + n + " " + p); },
        [=](int code, int kind, int col, int line, const std::string& msg,
            const std::string& hint, const std::string& file) {
          note("error " + std::to_string(code) + " " + std::to_string(kind) + " " +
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

TEST(InterpreterTest, CallbacksArriveOnTheUiThreadInStatementOrder) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->compile = [zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\n  x := 1.2.3;\nEnd;\n\n");
    while (zp->Lexer().NextToken() != tkEof) {
    }
    zp->NewVar("x");
    zp->NewProc("P");
    return true;
  };
  steps->run = [zp] {
    zp->Print("a", false);
    std::string answer;
    EXPECT_TRUE(zp->Input("cur", answer));
    zp->Print(answer, true);
    zp->Cls();
    zp->ReportErrorAt(emDivisionByZero, ekRunTime, ErrorText(emDivisionByZero),
                      TPosition{7, 3}, zp->FileName());
    zp->Lexer().CloseCurrentFile();
  };
  z->SetRunSteps(std::move(steps));
  host.onInput = [zp] { QTimer::singleShot(30, [zp] { zp->SetInput("typed"); }); };
  bool terminated = false;
  z->SetOnTerminate([&] {
    host.events.push_back("terminate");
    terminated = true;
  });
  z->Run("/p/Main.kvr");
  ASSERT_TRUE(SpinUntil([&] { return terminated; }));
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
TEST(InterpreterTest, StopWhileWaitingForInputEndsTheRun) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  TZidudUdavizoz* zp = z.get();
  bool inputReturned = true;
  auto steps = std::make_unique<ScriptSteps>();
  steps->compile = [zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\nEnd;\n");
    return true;
  };
  steps->run = [&, zp] {
    zp->Print("before", true);
    std::string answer;
    inputReturned = zp->Input("", answer);
    // Whatever a careless step does next, a stopped run reaches the host no more.
    zp->Print("after", true);
    zp->ReportError(emDivisionByZero, ekRunTime, ErrorText(emDivisionByZero));
    EXPECT_FALSE(zp->Checkpoint());
    EXPECT_FALSE(zp->Sleep(10000));
  };
  z->SetRunSteps(std::move(steps));
  bool terminated = false;
  z->SetOnTerminate([&] { terminated = true; });
  host.onInput = [zp] {
    QTimer::singleShot(20, [zp] {
      zp->Pause();
      EXPECT_EQ(zp->State(), TRunState::Paused);
      zp->Stop();
      zp->SetInput("late");
    });
  };
  z->Run("/p/Main.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->Finished(); }));
  z->WaitFor();
  SpinUntil([] { return false; }, 50);  // let anything wrongly posted arrive
  EXPECT_FALSE(inputReturned);
  EXPECT_FALSE(terminated);
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"file Main.kvr /p/Main.kvr", "print before nl", "input "}));
  EXPECT_EQ(z->Lexer().OpenFileCount(), 0u);
}

TEST(InterpreterTest, PauseHoldsTheRunUntilResumed) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->run = [zp] {
    for (int i = 0; i < 3; ++i) {
      if (!zp->Checkpoint()) return;
      zp->Print(std::to_string(i), false);
    }
  };
  z->SetRunSteps(std::move(steps));
  bool terminated = false;
  z->SetOnTerminate([&] { terminated = true; });
  z->Pause();
  z->Run("/p/x.kvr");
  SpinUntil([] { return false; }, 100);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(z->State(), TRunState::Paused);
  z->Resume();
  ASSERT_TRUE(SpinUntil([&] { return terminated; }));
  EXPECT_EQ(host.events, (std::vector<std::string>{"print 0", "print 1", "print 2"}));
}

// After an unexpected failure the thread holds; the host's "No" does not let it go on, only
// the stop ends it.
TEST(InterpreterTest, HaltedRunWaitsForTheStop) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->run = [zp] {
    zp->Halt();
    zp->Print("after halt", true);
  };
  z->SetRunSteps(std::move(steps));
  bool terminated = false;
  z->SetOnTerminate([&] { terminated = true; });
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->State() == TRunState::Halted; }));
  z->Pause();
  z->Resume();
  SpinUntil([] { return false; }, 50);
  EXPECT_EQ(z->State(), TRunState::Halted);
  z->Stop();
  z->WaitFor();
  SpinUntil([] { return false; }, 20);
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(terminated);
}

TEST(InterpreterTest, TheEndHandlerMayDestroyTheObject) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  bool terminated = false;
  z->SetOnTerminate([&] {
    z->WaitFor();  // the body has ended: returns at once
    z->FreeOpenFiles();
    z->FreeClosedFiles();
    z.reset();
    terminated = true;
  });
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return terminated; }));
  EXPECT_EQ(z, nullptr);
}

TEST(InterpreterTest, DestroyingAWaitingRunStopsIt) {
  App();
  QtUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker);
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->run = [zp] {
    std::string answer;
    (void)zp->Input("", answer);
  };
  z->SetRunSteps(std::move(steps));
  z->Run("/p/x.kvr");
  ASSERT_TRUE(SpinUntil([&] { return z->State() == TRunState::WaitingForInput; }));
  z.reset();
  EXPECT_EQ(host.events, (std::vector<std::string>{"input "}));
}

// A keyword file that is missing is counted while the object is made, before the host's
// callbacks are stored: nothing reaches the host, and every word scans as an identifier.
TEST(InterpreterTest, MissingKeywordFileIsCountedSilently) {
  DirectUiInvoker invoker;
  Host host;
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker, "/nonexistent/Key.bin");
  EXPECT_EQ(z->ErrorCount(), 1);
  EXPECT_TRUE(host.events.empty());
  TZidudUdavizoz* zp = z.get();
  auto steps = std::make_unique<ScriptSteps>();
  steps->compile = [zp](const std::string& file) {
    zp->Lexer().OpenSourceText(file, "Main\nEnd;");
    EXPECT_EQ(zp->Lexer().NextToken(), tkIdent);
    return zp->ErrorCount() == 0;
  };
  z->SetRunSteps(std::move(steps));
  z->Run("/p/x.kvr");
  z->WaitFor();
  EXPECT_EQ(host.events, (std::vector<std::string>{"file x.kvr /p/x.kvr"}));
}

TEST(InterpreterTest, ReportCarriesHintAndTopFile) {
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

TEST(InterpreterTest, KeywordFileWithAFolderForItsNameIsDamaged) {
  DirectUiInvoker invoker;
  Host host;
  std::string folder = std::filesystem::temp_directory_path().string();
  std::unique_ptr<TZidudUdavizoz> z = host.Make(invoker, folder);
  EXPECT_EQ(z->ErrorCount(), 1);
  std::vector<std::string> seen;
  TZidudUdavizoz again(nullptr, nullptr, nullptr,
                       [&](int code, int, int, int, const std::string& msg, const std::string&,
                           const std::string&) { seen.push_back(std::to_string(code) + msg); },
                       nullptr, nullptr, nullptr, invoker, folder);
  again.LoadKeywords();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "29" + ErrorText(emFileDamaged, Utf8ToCp1256(folder)));
}

// The whole road with the language's own parse and run steps and a real program file: with
// the keyword file the program prints; without it no word is a keyword, so the same program
// fails to parse and the list ends with message 99.
TEST(InterpreterTest, ProgramFileRunsOnlyWithTheKeywordFile) {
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
TEST(InterpreterTest, WholeRunsOfSmallPrograms) {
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
       {"file P.kvr " + file, "error 18 0 4:0 " + file + " msg", "error 99 0 4:0 " + file + " msg"}},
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
}  // namespace kv
