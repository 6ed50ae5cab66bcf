// The layout of statement lists as steps: the main block, which runs once, gives compact integer
// forms only to what runs each time round a loop (its tests included); a procedure's body, which
// may run often, gives them to everything that has one.
#include <gtest/gtest.h>

#include "lang/Parser.h"
#include "lang/StmtCode.h"
#include "lang/tests/ProgramHarness.h"

namespace kv::lang {
namespace {

std::vector<TStepOp> Ops(const TStep* steps, size_t count) {
  std::vector<TStepOp> ops;
  for (size_t i = 0; i < count; ++i) ops.push_back(steps[i].Op);
  return ops;
}

TEST(StmtCodeTest, OnlyWhatRunsEachTimeRoundALoopGetsAnIntegerForm) {
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(test::KeyFile()), TSymbolTable::TLoadResult::Ok);
  TLexer lexer(keywords, nullptr);
  TProgram program;
  TParser::THooks hooks;
  int errors = 0;
  hooks.Report = [&](TErrorCode, TErrorKind, const std::string&) { ++errors; };
  hooks.IncludesFromDisk = false;
  TParser parser(lexer, program, hooks);
  const std::string body =
      " x := a * 2 + 1;\n"
      " While i * 2 < 10 Do x := a * 2 + 1; i := i + 1; EndWhile\n";
  ASSERT_EQ(
      parser.ParseProgramText("p.kvr", "Procedure P()\n" + body + "End\nMain\n" + body + "End;\n"),
      TParser::TOutcome::Parsed);
  ASSERT_EQ(errors, 0);
  using enum TStepOp;
  // The main block: the first assignment runs once; the loop's tests and body each time round.
  TStretch stretch;
  stretch.First = program.Main.front();
  stretch.Statements = uint32_t(program.Main.size());
  for (const TStmt* s : program.Main) stretch.Steps += StepCount(*s);
  std::vector<TStep> steps;
  TStmtCode code;
  MakeStretchCode(stretch, steps, code, program.Arena());
  EXPECT_EQ(Ops(code.Steps, code.Count),
            (std::vector<TStepOp>{Assign, TestForm, AssignForm, AssignAdd, TestForm, End, End}));
  // A procedure's body.
  const TStmtCode* proc = MakeStmtCode(program.Procs().front().Body, program.Arena());
  EXPECT_EQ(Ops(proc->Steps, proc->Count),
            (std::vector<TStepOp>{AssignForm, TestForm, AssignForm, AssignAdd, TestForm, End}));
}

}  // namespace
}  // namespace kv::lang
