// Statement execution: every statement by small programs, the Break and failure rules, the
// robot statements and settings, statement positions, and Input, Stop and Pause with the
// interpreter on its own thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "lang/Parser.h"
#include "lang/Runtime.h"
#include "lang/tests/ProgramHarness.h"

namespace kv::lang {
namespace {

using test::RunMain;
using test::RunText;

struct TOutCase {
  const char* source;  // a whole program, or the body of Main when it has no "Main"
  const char* out;
  const char* where;
};

void RunTable(const std::vector<TOutCase>& cases) {
  for (const TOutCase& c : cases) {
    SCOPED_TRACE(c.source);
    std::string src = c.source;
    test::TRunOutcome r = src.find("Main") == std::string::npos ? RunMain(src) : RunText(src);
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(r.Where(), c.where);
  }
}

TEST(ExecutorTest, Statements) {
  RunTable({
      {"Print;\nPrintLN;\nPrint(\"x\");", "\nx", ""},
      {"Print(1, \"a\", 2.5, True);", "1a2.5True", ""},
      {"x := 5; x := \"s\"; PrintLN(x, Length(x));", "s1\n", ""},
      {"y := u; PrintLN(\"[\", y, \"]\");", "[]\n", ""},
      {"a := 1; b := \"x\"; a :=: b; PrintLN(a, b);", "x1\n", ""},
      {"Cls; Print(1); Cls;", "\f1\f", ""},
      {"If 1 Then Print(\"a\"); Else Print(\"b\"); EndIf If \"\" Then Print(\"c\"); Else "
       "Print(\"d\"); EndIf If 0.0 Then Print(\"e\"); EndIf",
       "ad", ""},
      {"i := 0; While i < 3 Do Print(i); i := i + 1; EndWhile", "012", ""},
      {"s := \"\"; i := 0; While i < 4 Do s := s + i; s := s + \"-\"; i := i + 1; EndWhile "
       "PrintLN(s);",
       "0-1-2-3-\n", ""},
      {"n := 1; n := n + 2.5; PrintLN(n);", "3.5\n", ""},
      {"Case \"b\" Of \"a\": Print(1); End \"b\": Print(2); End \"b\": Print(3); End EndCase", "2",
       ""},
      // An integer selector does not match a real arm of the same number.
      {"Case 1 Of 1.0: Print(\"real\"); End 1: Print(\"int\"); End EndCase", "int", ""},
      {"Case True Of 1: Print(1); End EndCase Print(\"none\");", "none", ""},
      {"Sleep(1); Sleep(-5); PrintLN(\"slept\");", "slept\n", ""},
      {"Sleep(\"a\");", "", "28/3@2:11"},
      {"Sleep(u);", "", "28/3@2:9"},
      {"Beep(1, \"x\");", "", "28/3@2:13"},
  });
}

TEST(ExecutorTest, NegativeDurationsWaitNothing) {
  test::TRunOutcome r = RunMain("Beep(440, 50); Beep(440, -5);");
  EXPECT_EQ(r.Beeps, (std::vector<std::pair<int, int>>{{440, 50}, {440, 0}}));
}

TEST(ExecutorTest, InputStoresAStringAndShowsTheCurrentValue) {
  test::TRunOptions opt;
  opt.Inputs = {"7", "hello"};
  test::TRunOutcome r = RunMain("x := 5; Input(x); PrintLN(x + 1); Input(y); PrintLN(y);", opt);
  EXPECT_EQ(r.Out, "71\nhello\n");
  EXPECT_EQ(r.Inputs, (std::vector<std::string>{"5", ""}));
  EXPECT_EQ(r.Where(), "");
}

TEST(ExecutorTest, BreakRules) {
  RunTable({
      // Break leaves the loop without running the rest of the body.
      {"x := 0; While True Do If x = 3 Then Break; EndIf x := x + 1; EndWhile PrintLN(x);", "3\n",
       ""},
      // In a Case arm: the statements after the Case still run once more, then the loop ends.
      {"i := 0;\nWhile i < 10 Do\n i := i + 1;\n Case i Of 2: Break; End EndCase\n PrintLN(i);\n"
       "EndWhile\nPrintLN(\"end \", i);",
       "1\n2\nend 2\n", ""},
      // Through a Call likewise.
      {"Procedure P() Break; PrintLN(\"no\"); End\nMain\n i := 0;\n While i < 5 Do\n"
       "  i := i + 1; Call P; PrintLN(i);\n EndWhile\nEnd;\n",
       "1\n", ""},
      // A pending Break makes the next If end the list.
      {"Procedure P() Break; End\nMain\n While True Do\n  Call P; If True Then EndIf "
       "PrintLN(\"no\");\n EndWhile\n PrintLN(\"out\");\nEnd;\n",
       "out\n", ""},
      // Only the innermost loop ends.
      {"i := 0; While i < 2 Do j := 0; While True Do j := j + 1; If j = 2 Then Break; EndIf "
       "EndWhile Print(i, j); i := i + 1; EndWhile",
       "0212", ""},
      // Outside any loop Break ends the main block and reports 52.
      {"PrintLN(1);\nBreak;\nPrintLN(2);", "1\n", "52/3@3:6"},
  });
}

// A long main block is laid out a stretch of a few thousand steps at a time; it still runs as
// one list wherever a Break, a Break left pending by a call, or an If stands among its
// stretches (the places below run across the first stretch's end).
TEST(ExecutorTest, ALongMainBlockRunsAsOneList) {
  auto count = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "n := n + 1;\n";
    return s;
  };
  for (int before = 4088; before <= 4098; ++before) {
    SCOPED_TRACE(before);
    const std::string head = "n := 0;\n" + count(before);
    // A Break ends the block at once, and is reported as pending at its end.
    test::TRunOutcome r = RunMain(head + "PrintLN(n);\nBreak;\n" + count(3) + "PrintLN(n);");
    EXPECT_EQ(r.Out, std::to_string(before) + "\n");
    EXPECT_EQ(r.Codes(), std::vector<int>{52});
    // A Break left pending by a call: the block goes on up to the end of the next If.
    for (int after = 0; after <= 2; ++after) {
      SCOPED_TRACE(after);
      r = RunText("Procedure P() Break; End\nMain\n" + head + "Call P;\n" + count(after) +
                  "PrintLN(n);\nIf n > 0 Then n := 0; EndIf\nPrintLN(\"no\");\nEnd;\n");
      EXPECT_EQ(r.Out, std::to_string(before + after) + "\n");
      EXPECT_EQ(r.Codes(), std::vector<int>{52});
    }
    // An If with both branches, and a loop, wherever the stretch ends.
    r = RunMain(head +
                "If n > 0 Then n := n + 1; Else n := 0; EndIf\ni := 0;\n"
                "While i < 3 Do i := i + 1; If i = 2 Then Break; EndIf EndWhile\n"
                "PrintLN(n, \" \", i);");
    EXPECT_EQ(r.Out, std::to_string(before + 1) + " 2\n");
    EXPECT_EQ(r.Where(), "");
  }
}

TEST(ExecutorTest, FailureRules) {
  RunTable({
      // A failed statement ends the run, through any If and While.
      {"PrintLN(1);\nx := 1 / 0;\nPrintLN(2);", "1\n", "33/3@3:12 47/3@3:12"},
      {"i := 0; While i < 3 Do If i = 1 Then x := 1 / 0; EndIf Print(i); i := i + 1; EndWhile "
       "Print(\"after\");",
       "0", "33/3@2:49 47/3@2:49"},
      // In a procedure body it ends the body only.
      {"Procedure P() x := 1 / 0; PrintLN(\"no\"); End\nMain\n Call P;\n PrintLN(\"after\");\n"
       "End;\n",
       "after\n", "33/3@1:26 47/3@1:26"},
      // After a call the errors of the calling statement point at that statement again.
      {"Function F() Result := 1; End\nMain\n x := F() / 0;\nEnd;\n", "", "33/3@3:15 47/3@3:15"},
      // In a Case arm it ends the arm only.
      {"Case 1 Of 1: x := 1 / 0; Print(\"no\"); End EndCase Print(\"after\");", "after",
       "33/3@2:25 47/3@2:25"},
      // A Case selector without value fails the Case, at the Case's own position.
      {"PrintLN(1);\nCase 1 / 0 Of 1: Print(2); End EndCase\nPrint(3);", "1\n", "33/3@3:14"},
      // A condition without kind is no condition.
      {"If u Then PrintLN(1); EndIf PrintLN(2);", "", "46/3@2:10"},
      {"While u Do EndWhile", "", "46/3@2:11"},
      {"If 1 / 0 Then EndIf", "", "33/3@2:14 46/3@2:14"},
  });
}

TEST(ExecutorTest, CallsAndParameters) {
  RunTable({
      // Parameters are the global variables of those names, swapped around the call.
      {"Procedure P(a, b) PrintLN(a, b); a := 9; c := 3; End\nMain\n a := \"A\";\n"
       " Call P(1, 2);\n PrintLN(a, c);\nEnd;\n",
       "12\nA3\n", ""},
      {"Procedure P(a) End\nMain\n Call P;\nEnd;\n", "", "41/3@3:6"},
      {"Procedure P() End\nMain\n Call P(1);\nEnd;\n", "", "41/3@3:11"},
      {"Procedure P(a) End\nMain\n Call P(1, 2);\nEnd;\n", "", "41/3@3:14"},
      {"Procedure P(a) End\nMain\n Call P(1 / 0);\nEnd;\n", "", "33/3@3:15"},
      // A parameter named twice gets back its own value.
      {"Procedure P(a, a) End\nMain\n a := 5;\n Call P(1, 2);\n PrintLN(a);\nEnd;\n", "5\n", ""},
      // One argument of integer leaves is read ahead; another kind in a leaf, or a parameter
      // holding a string, takes the general path, and the parameter gets its value back.
      {"Function F(x) Result := x * 2; End\nMain\n a := 1.5;\n x := \"s\";\n"
       " PrintLN(F(a + 1), \" \", F(a), \" \", F(3 - a), \" \", x);\n x := 7;\n"
       " PrintLN(F(a), \" \", F(x Or 8), \" \", x);\nEnd;\n",
       "5 3 3 s\n3 30 7\n", ""},
      // A literal right operand, with each operator read ahead, and a real left operand.
      {"Function F(x) Result := x; End\nMain\n a := 6;\n"
       " PrintLN(F(a - 2), \" \", F(a + 2), \" \", F(a * 2), \" \", F(a And 3), \" \", F(a Or "
       "1));\n"
       " a := 1.5;\n PrintLN(F(a * 2), \" \", F(a - 1) * 2);\nEnd;\n",
       "4 8 12 2 7\n3 1\n", ""},
      // Calls as the operands of an assignment: string results, an argument that fails (the
      // call's errors and then the expression's), and a body that fails (the call gives the
      // Result it finds).
      {"Function F(s) Result := s + \"b\"; End\nMain\n x := F(\"a\") + F(\"c\");\n"
       " PrintLN(x, F(\"z\"));\nEnd;\n",
       "abcbzb\n", ""},
      {"Function F(n) Result := n; End\nMain\n x := 1 + F(1 / 0);\n PrintLN(x);\nEnd;\n", "",
       "33/3@3:20 41/3@3:20 47/3@3:20"},
      {"Function F(n) x := 1 / 0; Result := n; End\nMain\n Result := 5;\n x := F(1) + 1;\n"
       " PrintLN(x);\n x := 2 - F(1);\n PrintLN(x);\nEnd;\n",
       "6\n-3\n", "33/3@1:26 47/3@1:26 33/3@1:26 47/3@1:26"},
      // Two calls as operands, each giving an integer or not, and operators that fail on the
      // results.
      {"Function F(v) Result := v; End\nMain\n x := \"s\";\n x := F(7) - F(2);\n PrintLN(x);\n"
       " x := F(1.5) + F(2);\n PrintLN(x);\n x := F(2) * F(1.5);\n"
       " PrintLN(x, F(3) < F(4));\n x := F(\"a\") + F(1 < 2);\nEnd;\n",
       "5\n3.5\n3True\n", "26/3@10:25 47/3@10:25"},
      {"Function F(v) Result := v; End\nMain\n x := F(4) / F(0);\nEnd;\n", "",
       "33/3@3:19 47/3@3:19"},
      // An integer comparison passed as the argument arrives as a boolean.
      {"Function F(x)\n Result := x + 1;\nEnd\nMain\n a := 1;\n PrintLN(F(a - 1));\n"
       " PrintLN(F(a < 2));\nEnd;\n",
       "1\n1\n", "26/3@2:18 47/3@2:18"},
  });
}

TEST(ExecutorTest, RobotStatements) {
  struct Case {
    const char* body;
    std::vector<std::string> robot;
    const char* where;
  } cases[] = {
      {"Rotate(2, 45); Rotate(0, -10.5);", {"SetJointAngle 2 45", "SetJointAngle 0 -10.5"}, ""},
      {"Rotate(5, 10);", {}, "53/3@2:14"},
      {"Rotate(-1, 10);", {}, "53/3@2:15"},
      {"Rotate(1.0, 10);", {}, "28/3@2:16"},
      {"Rotate(1, \"a\");", {}, "32/3@2:15"},
      {"Rotate(u, 1);", {}, "28/3@2:13"},
      {"Reset;",
       {"SetJointAngle 0 0", "SetJointAngle 1 0", "SetJointAngle 2 0", "SetJointAngle 3 0",
        "SetJointAngle 4 0", "Timer3"},
       ""},
      {"FullScreen := True; FullScreen := False;", {"Timer1", "Timer2"}, ""},
      {"FullScreen := 1;", {}, "34/3@2:11"},
      {"Grip := 100.0; Grip := 0; Grip := 50;",
       {"SetGripper 100", "SetGripper 0", "SetGripper 50"},
       ""},
      {"Grip := 100.5;", {}, "54/3@2:5"},
      {"Grip := -1;", {}, "54/3@2:5"},
      {"Grip := 101;", {}, "54/3@2:5"},
      {"Grip := \"a\";", {}, "32/3@2:5"},
      {"ShowAxis := True; PointStyle := 2; PointSize := 1; LineStyle := 3; LineWidth := 2.5;",
       {"ShowAxis True", "PointStyle 2", "PointSize 1", "LineStyle 3", "LineWidth 2.5"},
       ""},
      {"ShowAxis := 1;", {}, "34/3@2:9"},
      {"PointStyle := 1.5;", {}, "28/3@2:11"},
      {"PointSize := True;", {}, "32/3@2:10"},
      {"LineStyle := \"a\";", {}, "28/3@2:10"},
      {"LineWidth := \"a\";", {}, "32/3@2:10"},
      {"Trace := False; TraceClear := True; TraceClear := False;",
       {"SetTracerEnabled False", "ClearTracer"},
       ""},
      {"Trace := 1;", {}, "34/3@2:6"},
      {"TraceClear := 0;", {}, "34/3@2:11"},
      {"MoveX := 1; MoveY := 2.5; MoveZ := -3;",
       {"SetTargetX 1", "SetTargetY 2.5", "SetTargetZ -3"},
       ""},
      {"MoveY := \"a\";", {}, "32/3@2:6"},
      {"Connected := 1;", {}, "34/3@2:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    test::TRunOutcome r = RunMain(c.body);
    EXPECT_EQ(r.Robot, c.robot);
    EXPECT_EQ(r.Where(), c.where);
  }
}

TEST(ExecutorTest, ResetWhenConnectedSynchronizes) {
  test::TRunOutcome r = RunMain("Connected := True; Reset;");
  EXPECT_EQ(r.Out,
            "Synchroning, this operation will take 1~4 minutes.\nSynchronization completed.\n");
  EXPECT_EQ(r.Robot,
            (std::vector<std::string>{"SetConnected True", "SetJointAngle 0 0", "SetJointAngle 1 0",
                                      "SetJointAngle 2 0", "SetJointAngle 3 0", "SetJointAngle 4 0",
                                      "SynchronizeArm", "Timer3"}));
}

TEST(ExecutorTest, SettingsReadBackFromTheRobotWindow) {
  test::TRunOutcome r = RunMain(
      "PrintLN(Trace, \" \", Grip, \" \", MoveX, \" \", Connected);\n"
      "Trace := False; Grip := 42; MoveX := 0.1; MoveZ := 7; Connected := True;\n"
      "PrintLN(Trace, \" \", Grip, \" \", MoveX, \" \", MoveZ, \" \", Connected);\n"
      "x := ShowAxis; PrintLN(\"[\", x, \"]\");\n"
      "x := TraceClear;");
  // The target's position is held in single precision by the robot window.
  EXPECT_EQ(r.Out, "True 0 0 False\nFalse 42 0.100000001490116 7 True\n[]\n");
  EXPECT_EQ(r.Where(), "55/3@6:17 47/3@6:17");
}

TEST(ExecutorTest, ErrorsInAnIncludedFileNameThatFile) {
  test::TTempDir dir;
  dir.Write("lib.kvr", "Procedure P()\n  x := 1 / 0;\nEnd\n");
  test::TRunOutcome r = test::RunFile(
      dir.Write("main.kvr", "Include \"lib.kvr\"\nMain\n Call P;\n y := 1 / 0;\nEnd;\n"));
  ASSERT_EQ(r.Codes(), (std::vector<int>{33, 47, 33, 47}));
  EXPECT_EQ(r.Errors[0].File, "lib.kvr");
  EXPECT_EQ(r.Errors[0].Line, 2);
  EXPECT_EQ(r.Errors[2].File, "main.kvr");
  EXPECT_EQ(r.Errors[2].Line, 4);
}

TEST(ExecutorTest, UnboundedRecursionReportsStackOverflowAndHalts) {
  test::TRunOutcome r = RunText(
      "Function F(n) Result := F(n + 1); End\nProcedure P() Call P; End\n"
      "Main\n PrintLN(1);\n x := F(1);\n PrintLN(2);\nEnd;\n");
  EXPECT_TRUE(r.Halted);
  EXPECT_EQ(r.Out, "1\n");
  ASSERT_EQ(r.Codes(), std::vector<int>{36});
  EXPECT_NE(r.Errors[0].Message.find("Stack overflow"), std::string::npos);
  EXPECT_EQ(r.Beeps, (std::vector<std::pair<int, int>>{{400, 100}}));
  test::TRunOutcome p = RunText("Procedure P() Call P; End\nMain\n Call P;\nEnd;\n");
  EXPECT_TRUE(p.Halted);
  EXPECT_EQ(p.Codes(), std::vector<int>{36});
}

// A failure to get memory anywhere in a statement (here in the robot window it drives) is
// message 36 "Out of memory" at that statement, and the run halts as after any unexpected
// failure; it used to surface as the library's own text at the position parsing left behind.
TEST(ExecutorTest, OutOfMemoryIsReportedAtTheRunningStatement) {
  struct TStarvedRobot : TRecordingRobot {
    bool SetJointAngle(int, double) override { throw std::bad_alloc(); }
  } robot;
  test::TRunOptions opt;
  opt.Robot = &robot;
  test::TRunOutcome r = RunMain("PrintLN(1);\nRotate(1, 10);\nPrintLN(2);", opt);
  EXPECT_TRUE(r.Halted);
  EXPECT_EQ(r.Out, "1\n");
  ASSERT_EQ(r.Where(), "36/2@3:14");
  EXPECT_EQ(r.Errors[0].Message, ErrorText(emSeriousError, "Out of memory"));
  EXPECT_EQ(r.Beeps, (std::vector<std::pair<int, int>>{{400, 100}}));
}

// A host that is told to stop by the program's first print, as the Stop command may come at
// any moment: from then on its attention flag is up and its safe point says stop.
class StopAtPrintHost : public TRunHost {
 public:
  void ReportError(TErrorCode code, TErrorKind, const std::string&, int, int,
                   const std::string&) override {
    Calls.push_back("E" + std::to_string(int(code)));
  }
  void Print(const std::string& text, bool) override {
    Calls.push_back(text);
    Attention = true;
  }
  void Cls() override { Calls.push_back("cls"); }
  bool Input(const std::string&, std::string&) override { return false; }
  bool Checkpoint() override { return !Attention; }
  const std::atomic<bool>* AttentionFlag() override { return &Attention; }
  bool Sleep(int32_t) override { return !Attention; }
  bool Beep(int32_t, int32_t) override { return !Attention; }
  uint32_t TickCount() override { return 0; }
  void Halt() override {}
  std::atomic<bool> Attention{false};
  std::vector<std::string> Calls;
};

TEST(ExecutorTest, StopIsHonouredBeforeTheVeryNextStatement) {
  // Statements that only change variables used to be let through a few dozen at a time.
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(test::KeyFile()), TSymbolTable::TLoadResult::Ok);
  const char* const bodies[] = {
      "PrintLN(\"stop\");\n x := 1;",
      "i := 0;\n While i < 5 Do\n  i := i + 1;\n  If i = 3 Then PrintLN(\"stop\"); x := i; EndIf\n"
      " EndWhile",
      "Call P;\n x := 2;",
      "y := F();\n x := 3;",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    int errors = 0;
    TLexer lexer(keywords, [&](TErrorCode, TErrorKind, const std::string&) { ++errors; });
    TProgram program;
    TParser::THooks hooks;
    hooks.Report = [&](TErrorCode, TErrorKind, const std::string&) { ++errors; };
    hooks.IncludesFromDisk = false;
    TParser parser(lexer, program, hooks);
    std::string source = std::string("Procedure P() PrintLN(\"stop\"); z := 1; End\n") +
                         "Function F() PrintLN(\"stop\"); Result := 1; z := 1; End\n" + "Main\n " +
                         body + "\n PrintLN(\"no\");\nEnd;\n";
    ASSERT_EQ(parser.ParseProgramText("p.kvr", source), TParser::TOutcome::Parsed);
    ASSERT_EQ(errors, 0);
    StopAtPrintHost host;
    TRuntime runtime(program, host, TRoboLink());
    EXPECT_FALSE(runtime.RunMain());
    EXPECT_TRUE(runtime.Stopped());
    EXPECT_EQ(host.Calls, std::vector<std::string>{"stop"});
    for (const char* name : {"x", "z"}) {
      if (const TVar* v = program.FindVar(name)) {
        EXPECT_EQ(v->Value.Kind, kNone) << name;
      }
    }
  }
}

// --- Input, Stop and Pause with the interpreter on its own thread ---

class LiveRun {
 public:
  explicit LiveRun(const std::string& source)
      : interp_(
            {}, {}, {},
            [this](TErrorCode code, TErrorKind, int, int, const std::string&, const std::string&,
                   const std::string&) { Add("E" + std::to_string(int(code))); },
            [this](const std::string& t, bool) { Add(t); },
            [this](const std::string&) {
              Add("?");
              waiting_ = true;
            },
            {}, invoker_, test::KeyFile()) {
    InstallProgramSteps(interp_);
    interp_.Run(dir_.Write("p.kvr", source));
  }
  bool WaitUntil(const std::function<bool()>& done) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(m_);
    return log_;
  }
  TZidudUdavizoz& Interp() { return interp_; }
  std::atomic<bool> waiting_{false};

 private:
  void Add(const std::string& s) {
    std::lock_guard lock(m_);
    log_.push_back(s);
  }
  test::TTempDir dir_;
  DirectUiInvoker invoker_;
  std::mutex m_;
  std::vector<std::string> log_;
  TZidudUdavizoz interp_;
};

TEST(ExecutorTest, InputWaitsForTheHostOnTheWorkerThread) {
  LiveRun run("Main\n Input(x);\n PrintLN(\"got \" + x);\nEnd;\n");
  ASSERT_TRUE(run.WaitUntil([&] { return run.waiting_.load(); }));
  // The worker reports that it waits for the answer; until it comes nothing more happens.
  ASSERT_TRUE(run.WaitUntil([&] { return run.Interp().Control().WaitingCount() == 1; }));
  EXPECT_EQ(run.Interp().State(), TRunState::WaitingForInput);
  EXPECT_EQ(run.Log(), std::vector<std::string>{"?"});
  run.Interp().SetInput("abc");
  run.Interp().WaitFor();
  EXPECT_EQ(run.Log(), (std::vector<std::string>{"?", "got abc"}));
}

TEST(ExecutorTest, StopDuringInputRunsNothingMore) {
  LiveRun run("Main\n Input(x);\n PrintLN(\"after\");\nEnd;\n");
  ASSERT_TRUE(run.WaitUntil([&] { return run.waiting_.load(); }));
  run.Interp().Stop();
  run.Interp().SetInput("late");
  run.Interp().WaitFor();
  EXPECT_EQ(run.Log(), std::vector<std::string>{"?"});
}

TEST(ExecutorTest, StopEndsAnEndlessLoopAndPauseHoldsIt) {
  LiveRun run(
      "Main\n PrintLN(\"start\");\n i := 0;\n While True Do i := i + 1;"
      " If i = 1000 Then PrintLN(\"tick\"); i := 0; EndIf EndWhile\n"
      " PrintLN(\"no\");\nEnd;\n");
  ASSERT_TRUE(run.WaitUntil([&] { return run.Log().size() >= 2; }));
  run.Interp().Pause();
  // The worker reports that it is held at its safe point; from then on the output is still.
  ASSERT_TRUE(run.WaitUntil([&] { return run.Interp().Control().WaitingCount() == 1; }));
  const size_t held = run.Log().size();
  EXPECT_EQ(run.Interp().State(), TRunState::Paused);
  EXPECT_EQ(run.Interp().Control().WaitingCount(), 1);
  EXPECT_EQ(run.Log().size(), held);
  run.Interp().Resume();
  ASSERT_TRUE(run.WaitUntil([&] { return run.Log().size() > held; }));  // going on again
  run.Interp().Stop();
  run.Interp().WaitFor();
  std::vector<std::string> log = run.Log();
  EXPECT_EQ(log.front(), "start");
  EXPECT_EQ(std::count(log.begin(), log.end(), "no"), 0);
}

TEST(ExecutorTest, StopEndsSleep) {
  LiveRun run("Main\n PrintLN(\"start\");\n Sleep(100000);\n PrintLN(\"no\");\nEnd;\n");
  ASSERT_TRUE(run.WaitUntil([&] { return run.Log().size() == 1; }));
  auto start = std::chrono::steady_clock::now();
  run.Interp().Stop();
  run.Interp().WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.Log(), std::vector<std::string>{"start"});
}

}  // namespace
}  // namespace kv::lang
