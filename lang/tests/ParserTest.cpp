// Every error path of the parser with its message, kind and position, the include rules, and
// the shapes the grammar accepts. A program with any error never runs and ends with message 99.
#include <gtest/gtest.h>

#include <random>

#include "lang/LexicalU.h"
#include "lang/Parser.h"
#include "lang/StmtCode.h"
#include "lang/tests/ProgramHarness.h"
#include "platform/Paths.h"

namespace kv::lang {
namespace {

struct TParseCase {
  const char* source;
  const char* where;  // "code/kind@line:column ..." of every report, 99 included
};

void RunTable(const std::vector<TParseCase>& cases) {
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.source);
    test::TRunOutcome r = test::RunText(c.source);
    EXPECT_EQ(r.Where(), c.where);
    if (!r.Errors.empty() && r.Errors.back().Code == 99) {
      EXPECT_EQ(r.Out, "");
    }
  }
}

TEST(ParserTest, HeaderAndMainErrors) {
  RunTable({
      {"Procedure (a) End\nMain\nEnd;\n", "45/1@1:12 99/0@3:0"},
      {"Procedure P() End\nProcedure P() End\nMain\nEnd;\n", "3/1@2:12 99/0@4:0"},
      {"Procedure P a) End\nMain\nEnd;\n", "4/0@1:14 99/0@3:0"},
      {"Procedure P(a, 1) End\nMain\nEnd;\n", "5/0@1:17 6/0@1:17 23/0@1:17 23/0@1:18 99/0@3:0"},
      {"Procedure P(a b) End\nMain\nEnd;\n", "24/0@1:16 99/0@3:0"},
      {"Procedure P(a End\nMain\nEnd;\n", "24/0@1:18 6/0@1:18 99/0@3:0"},
      {"Function F() x := 1; End\nMain\nEnd;\n", "37/0@1:25 99/0@3:0"},
      {"x := 1;\nEnd;\n", "7/1@1:2 99/0@2:0"},
      {"Main\n x := 1;\n", "8/1@2:1 18/1@2:1 99/0@2:1"},
      {"Main\n x := 1;\nEnd\n", "18/1@3:0 99/0@3:0"},
      {"Main\n x := 1;\nEnd;\nPrintLN(1);\n", "42/1@4:0 99/0@4:0"},
      {"Main\n Call Q;\n y := G(1);\nEnd;\n", "9/3@4:0 9/3@4:0 99/0@4:0"},
      // The token found in place of the name is given back and read again.
      {"Include 5\nMain\nEnd;\n", "1/1@1:10 7/1@1:10 23/0@1:10 23/0@2:5 99/0@3:0"},
  });
}

TEST(ParserTest, StatementErrors) {
  RunTable({
      {"Main\n  x 5;\nEnd;\n", "17/0@2:6 23/0@2:6 23/0@2:7 99/0@3:0"},
      {"Main\n  x := ;\nEnd;\n", "31/0@2:9 99/0@3:0"},
      {"Main\n  x := 1\n  PrintLN(x);\nEnd;\n", "18/0@3:10 99/0@4:0"},
      {"Main\n  If x Print(1); EndIf\nEnd;\n", "19/0@2:13 99/0@3:0"},
      {"Main\n  If x Then Print(1);\nEnd;\n", "20/0@3:0 99/0@3:0"},
      {"Main\n  While x Print(1); EndWhile\nEnd;\n", "21/0@2:16 99/0@3:0"},
      {"Main\n  While x Do Print(1);\nEnd;\n", "22/0@3:0 23/0@3:0 8/1@3:0 18/1@3:0 99/0@3:0"},
      {"Main\n  Print 1);\nEnd;\n", "4/0@2:10 99/0@3:0"},
      {"Main\n  Print(1;\nEnd;\n", "6/0@2:11 99/0@3:0"},
      {"Main\n  Input(1);\nEnd;\n",
       "45/1@2:10 6/0@2:10 18/0@2:10 23/0@2:10 23/0@2:11 23/0@2:12 99/0@3:0"},
      {"Procedure P(a) End\nMain\n  Call P 5;\nEnd;\n", "44/0@3:11 23/0@3:11 23/0@3:12 99/0@4:0"},
      {"Procedure P(a) End\nMain\n  Call P(1, );\nEnd;\n", "41/1@3:14 99/0@4:0"},
      {"Main\n  Beep(1 2);\nEnd;\n", "24/0@2:11 99/0@3:0"},
      {"Main\n  Then\nEnd;\n", "23/0@2:7 99/0@3:0"},
      {"Main\n  Grip 5;\nEnd;\n", "17/0@2:9 99/0@3:0"},
      {"Main\n  x := Sin();\nEnd;\n", "40/0@2:13 31/0@2:14 99/0@3:0"},
      {"Main\n  x := Power(1);\nEnd;\n", "24/0@2:16 40/1@2:16 99/0@3:0"},
      {"Main\n  x := -;\nEnd;\n", "47/1@2:10 31/0@2:10 99/0@3:0"},
      // A blank between name and "(" makes a variable followed by a stray "(".
      {"Main\n  x := f (1);\nEnd;\n", "18/0@2:11 23/0@2:11 23/0@2:12 23/0@2:13 23/0@2:14 99/0@3:0"},
      // Built-in arguments are additive-level expressions.
      {"Main\n  x := Sin(a < b);\nEnd;\n", "6/0@2:15 18/0@2:18 23/0@2:18 23/0@2:19 99/0@3:0"},
  });
}

TEST(ParserTest, MessageTextsAreFormatted) {
  test::TRunOutcome r = test::RunText("Procedure P() End\nProcedure P() End\nMain\n Then\nEnd;\n");
  ASSERT_EQ(r.Codes(), (std::vector<int>{3, 23, 99}));
  EXPECT_EQ(r.Errors[0].Message, Utf8ToCp1256("الإجرائية \"P\" معرفة مسبقاً"));
  EXPECT_EQ(r.Errors[1].Message, Utf8ToCp1256("مقترح وجود تعليمة, لا يجب وجود \"THEN\""));
  EXPECT_EQ(r.Errors[0].File, "prog.kvr");
}

TEST(ParserTest, ShapesTheGrammarAccepts) {
  struct Case {
    const char* source;
    const char* out;
  } cases[] = {
      {"Main\n If False Then x := Sin((1 < 2)); EndIf\nEnd;\n", ""},
      // An And without its right operand is dropped without a message.
      {"Main\n a := 5;\n x := a And ;\n PrintLN(x);\nEnd;\n", "5\n"},
      // A procedure body may end with Else, End, EndWhile, EndIf or Until.
      {"Procedure A() x:=1; Else\nProcedure B() x:=2; EndWhile\nProcedure C() x:=3; EndIf\n"
       "Procedure D() x:=4; Until\nMain\n Call D; PrintLN(x);\nEnd;\n",
       "4\n"},
      // A Case may be closed by End, EndWhile, EndIf or EndCase.
      {"Main\n Case 1 Of 1: Print(\"a\"); End End\n Case 2 Of 2: Print(\"b\"); End EndWhile\n"
       " Case 3 Of 3: Print(\"c\"); End EndIf\n Case 4 Of 4: Print(\"d\"); End EndCase\nEnd;\n",
       "abcd"},
      // Text after "End;" on the last line is not examined.
      {"Main\n PrintLN(1);\nEnd; PrintLN(2);\n", "1\n"},
      // Print stops at the first empty argument.
      {"Main\n Print(1, );\nEnd;\n", "1"},
      // Two-operand levels are left-associative.
      {"Main\n PrintLN(10 - 2 - 3, 100 / 10 / 5, 2 - 3 * 4 - 1, 1 + 2 + \"a\");\nEnd;\n",
       "52-113a\n"},
      {"Main\n\n   // only comments\n /* and\n blocks */\nEnd;\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::TRunOutcome r = test::RunText(c.source);
    EXPECT_EQ(r.Where(), "");
    EXPECT_EQ(r.Out, c.out);
  }
}

TEST(ParserTest, LongSumOnOneLineParsesAndRuns) {
  // Operands of a level are laid out once: a long sum parses in time linear in its length.
  std::string sum = "1";
  for (int i = 0; i < 20000; ++i) sum += " + 1";
  test::TRunOutcome r = test::RunText("Main\n PrintLN(" + sum + ");\nEnd;\n");
  EXPECT_EQ(r.Where(), "");
  EXPECT_EQ(r.Out, "20001\n");
}

// A long run of leaves (literals, variables) joined by the operators of one level is laid out
// to need two stack slots, whatever its length, and one node per term; where a leaf may not
// be read out of its turn (a procedure called before it may change it) the run keeps its
// operands one after another, and an operand that is no leaf ends the run, which then stands
// as the first operand of what follows.
TEST(ParserTest, LongRunsOfLeavesNeedTwoStackSlotsAndOneNodePerTerm) {
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(test::KeyFile()), TSymbolTable::TLoadResult::Ok);
  constexpr size_t kTerms = 50000;
  auto run = [](const char* first, const char* op, const char* term) {
    std::string e = first;
    for (size_t i = 1; i < kTerms; ++i) (e += op) += term;
    return e;
  };
  struct Case {
    std::string expr;
    uint32_t depth;
    size_t nodesPerTerm;
  };
  const Case cases[] = {
      {run("1", "+", "1"), 2, 1},
      {run("-1", "-", "1"), 2, 1},            // a first operand that is no leaf
      {run("x", "*", "y"), 2, 1},             // variables
      {run("F(1)", "+", "1"), 2, 1},          // literals after a call
      {run("F(1)", "+", "x"), kTerms, 2},     // variables after a call keep their turn
      {run("1", "+", "1") + "+(2*3)", 3, 1},  // a run ended by an operand that is no leaf
      {run("True", " Or ", "b"), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr.substr(0, 24));
    TLexer lexer(keywords, nullptr);
    TProgram program;
    TParser::THooks hooks;
    int errors = 0;
    hooks.Report = [&](TErrorCode, TErrorKind, const std::string&) { ++errors; };
    hooks.IncludesFromDisk = false;
    TParser parser(lexer, program, hooks);
    const std::string source =
        "Function F(a) Result := a; End\nMain\n x := " + c.expr + ";\nEnd;\n";
    ASSERT_EQ(parser.ParseProgramText("p.kvr", source), TParser::TOutcome::Parsed);
    ASSERT_EQ(errors, 0);
    ASSERT_EQ(program.Main.size(), 1u);
    const TExpr& e = static_cast<const TAssign&>(*program.Main.front()).Expr;
    EXPECT_EQ(e.Depth, c.depth);
    EXPECT_LE(e.Nodes().size(), c.nodesPerTerm * kTerms + 6);
    EXPECT_LE(e.Nodes().size() * sizeof(TExp), 8 * c.expr.size());
  }
}

// A long program costs a small multiple of its text: the records, chains and lists of 200,000
// statement lines take less than seven times the text, and a body's steps, made when it first
// runs, about four times more (one step of six words a line).
TEST(ParserTest, ALongProgramCostsASmallMultipleOfItsText) {
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(test::KeyFile()), TSymbolTable::TLoadResult::Ok);
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "x := x + 1;\n";
  TLexer lexer(keywords, nullptr);
  TProgram program;
  TParser::THooks hooks;
  int errors = 0;
  hooks.Report = [&](TErrorCode, TErrorKind, const std::string&) { ++errors; };
  hooks.IncludesFromDisk = false;
  TParser parser(lexer, program, hooks);
  ASSERT_EQ(parser.ParseProgramText("p.kvr", "Procedure P()\n" + lines + "End\nMain\nEnd;\n"),
            TParser::TOutcome::Parsed);
  ASSERT_EQ(errors, 0);
  const size_t parsed = program.Arena().BlockBytes();
  EXPECT_LT(parsed, 7 * lines.size());
  ASSERT_NE(MakeStmtCode(program.Procs().front().Body, program.Arena()), nullptr);
  EXPECT_LE(program.Arena().BlockBytes() - parsed, 4 * lines.size() + 1024);
}

// The same run with its operands in groups of fewer than a run's length, which are laid out one
// operand after another: every result, output and error is the same.
TEST(ParserTest, ALongRunOfLeavesGivesWhatItsGroupedFormGives) {
  std::mt19937 rng(20240611);
  auto pick = [&](std::initializer_list<const char*> from) {
    return std::string(
        *(from.begin() + std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)));
  };
  const std::vector<std::vector<const char*>> levels = {
      {" + ", " - "}, {" * ", " / "}, {" And ", " And "}, {" Or ", " Or "}, {" < ", " <> "}};
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const auto& ops = levels[size_t(round) % (round % 3 == 1 ? 2 : levels.size())];
    const size_t terms = std::uniform_int_distribution<size_t>(20, 70)(rng);
    // Most rounds hold a run of leaves long enough to be laid out as a run, which the later
    // operands may break; the first operand may call a procedure.
    const size_t leavesUpTo =
        round % 5 == 4 ? 0 : std::uniform_int_distribution<size_t>(17, terms)(rng);
    // Some rounds hold integers only, which the runtime computes through its integer form.
    const bool integers = round % 3 == 1;
    std::vector<std::string> operands, opsUsed;
    for (size_t i = 0; i < terms; ++i) {
      const bool leaf = integers || (i >= 1 && i < leavesUpTo);
      const int kind = std::uniform_int_distribution<int>(0, leaf ? 79 : 99)(rng);
      if (integers)
        operands.push_back(pick({"1", "2", "3", "7", "v", "w"}));
      else if (kind < 45)
        operands.push_back(pick({"1", "2", "-3", "7", "2147483647", "0", "-1.5"}));
      else if (kind < 75)
        operands.push_back(pick({"v", "w", "r", "s", "b"}));
      else if (kind < 80)
        operands.push_back(pick({"1.5", "\"a\"", "True", "u"}));
      else if (kind < 90)
        operands.push_back(pick({"F(2)", "F(v)"}));
      else
        operands.push_back(pick({"(-v)", "(v * 2)"}));
      opsUsed.push_back(pick({ops[0], ops[1]}));
    }
    std::string flat = operands[0], grouped = operands[0];
    for (size_t i = 1; i < terms; ++i) {
      flat += opsUsed[i] + operands[i];
      if (i % 15 == 0) grouped = "(" + grouped + ")";
      grouped += opsUsed[i] + operands[i];
    }
    auto program = [](const std::string& e) {
      return "Function F(k) Print(\"f\", k, \";\"); v := v + 1; Result := k; End\n"
             "Main\n v := 5; w := 2; r := 0.5; s := \"t\"; b := False;\n x := " +
             e + ";\n PrintLN(x, \"/\", v);\nEnd;\n";
    };
    const test::TRunOutcome a = test::RunText(program(flat));
    const test::TRunOutcome g = test::RunText(program(grouped));
    SCOPED_TRACE(flat);
    EXPECT_EQ(a.Out, g.Out);
    EXPECT_EQ(a.Codes(), g.Codes());
    for (size_t i = 0; i < std::min(a.Errors.size(), g.Errors.size()); ++i)
      EXPECT_EQ(a.Errors[i].Message, g.Errors[i].Message);
    EXPECT_EQ(a.Halted, g.Halted);
  }
}

TEST(ParserTest, BlankProgramRunsNothingAndReportsNothing) {
  test::TRunOutcome r = test::RunText("\n   \n\t\n");
  EXPECT_EQ(r.Where(), "");
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Files, std::vector<std::string>{"prog.kvr"});
}

TEST(ParserTest, MissingProgramFileReportsMessage0WithThePath) {
  test::TRunOutcome r = test::RunFile("/nonexistent/dir/none.kvr");
  ASSERT_EQ(r.Codes(), std::vector<int>{0});
  EXPECT_EQ(r.Errors[0].Kind, 0);
  EXPECT_NE(r.Errors[0].Message.find("/nonexistent/dir/none.kvr"), std::string::npos);
}

TEST(ParserTest, WithoutKeywordFileEveryProgramFailsToParse) {
  test::TRunOptions opt;
  opt.KeyFile = "/nonexistent/Key.bin";
  test::TRunOutcome r = test::RunText("Main\n PrintLN(1);\nEnd;\n", opt);
  ASSERT_FALSE(r.Errors.empty());
  EXPECT_EQ(r.Errors.back().Code, 99);
  EXPECT_EQ(r.Out, "");
}

TEST(ParserTest, MissingOperandsAreReportedSoNoHalfExpressionRuns) {
  RunTable({
      {"Main\n x := 1 + ;\nEnd;\n", "47/1@2:12 99/0@3:0"},
      {"Main\n x := (1 + ) * 2;\nEnd;\n", "47/1@2:13 99/0@3:0"},
      {"Main\n x := 1 < ;\nEnd;\n", "47/1@2:12 99/0@3:0"},
      {"Main\n x := True Or ;\nEnd;\n", "47/1@2:16 99/0@3:0"},
      {"Main\n x := 2 * ;\nEnd;\n", "47/1@2:12 99/0@3:0"},
  });
}

TEST(ParserTest, ExchangeWithoutPartnerIsRejected) {
  RunTable({
      {"Main\n x := 1; x :=: 5;\nEnd;\n", "16/0@2:17 99/0@3:0"},
      // Result before any statement began with Result is no variable yet.
      {"Main\n x :=: Result;\nEnd;\n", "16/0@2:14 99/0@3:0"},
  });
  test::TRunOutcome r =
      test::RunText("Main\n Result := 2; x := 1; x :=: Result; PrintLN(x);\nEnd;\n");
  EXPECT_EQ(r.Out, "2\n");
}

TEST(ParserTest, CaseConditionsEndTheCompileWithTheirText) {
  struct Case {
    const char* source;
    const char* text;
  } cases[] = {
      {"Main\n Case 1 Print(1); End End\n x := ;\nEnd;\n", "No Of Found"},
      {"Main\n Case 1 Of 1 Print(1); End End\n x := ;\nEnd;\n", ": Not Found"},
      {"Main\n Case 1 Of 1: Print(1); EndIf End\n x := ;\nEnd;\n", "No End of value found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    test::TRunOutcome r = test::RunText(c.source);
    // No message after the condition's own, then 99; nothing runs.
    ASSERT_EQ(r.Codes(), (std::vector<int>{31, 99}));
    EXPECT_EQ(r.Errors[0].Message, c.text);
    EXPECT_EQ(r.Out, "");
  }
}

// Message 99 is the host's alone: the parser reports a compile's errors, the reason of one
// that ends at once included, and leaves the files open; the host, which counts every error,
// says once that nothing runs, against the file the compile ended in, and closes them.
TEST(ParserTest, OnlyTheHostSaysThatNothingRuns) {
  TSymbolTable keywords;
  ASSERT_EQ(keywords.Load(test::KeyFile()), TSymbolTable::TLoadResult::Ok);
  struct Case {
    std::string source;
    TParser::TOutcome outcome;
    std::vector<int> codes;  // the parser's own reports
  } cases[] = {
      {"Main\n Case 1 Print(1); End End\nEnd;\n", TParser::TOutcome::Aborted, {31}},
      {"Main\n Case 1 Of 1 Print(1); End End\nEnd;\n", TParser::TOutcome::Aborted, {31}},
      {"Main\n x := " + std::string(5000, '(') + "1;\nEnd;\n", TParser::TOutcome::Aborted, {36}},
      {"Main\n x := ;\nEnd;\n", TParser::TOutcome::Parsed, {31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    TLexer lexer(keywords, nullptr);
    TProgram program;
    TParser::THooks hooks;
    std::vector<int> codes;
    hooks.Report = [&](TErrorCode code, TErrorKind, const std::string&) {
      codes.push_back(int(code));
    };
    hooks.IncludesFromDisk = false;
    TParser parser(lexer, program, hooks);
    EXPECT_EQ(parser.ParseProgramText("p.kvr", c.source), c.outcome);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(lexer.OpenFileCount(), 1u);
  }

  // Through the interpreter: once, last, naming the included file the compile ended in.
  test::TTempDir dir;
  const std::string lib = dir.Write("lib.kvr", "Procedure P()\n Case 1 Print(1); End End\nEnd\n");
  const std::string main = dir.Write("a.kvr", "Include \"lib.kvr\"\nMain\n Call P;\nEnd;\n");
  test::TRunOutcome r = test::RunFile(main);
  ASSERT_EQ(r.Codes(), (std::vector<int>{31, 99}));
  EXPECT_EQ(r.Errors[1].Path, lib);
  EXPECT_EQ(r.Out, "");
}

TEST(ParserTest, DeepNestingEndsTheCompileInsteadOfTheStack) {
  std::string deep =
      "Main\n x := " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";\nEnd;\n";
  test::TRunOutcome r = test::RunText(deep);
  ASSERT_EQ(r.Codes(), (std::vector<int>{36, 99}));
  EXPECT_NE(r.Errors[0].Message.find("Stack overflow"), std::string::npos);
  // Ordinary nesting is far below the limit.
  std::string fine = "Main\n x := " + std::string(200, '(') + "1" + std::string(200, ')') +
                     ";\n PrintLN(x);\nEnd;\n";
  EXPECT_EQ(test::RunText(fine).Out, "1\n");
}

TEST(ParserTest, NamesAreAnnouncedOnceInOrderOfFirstUse) {
  test::TRunOutcome r = test::RunText(
      "Function F(n) Result := n; End\nMain\n a := F(b); a := a; Call P;\nEnd;\n"
      "Procedure P() End\n");
  EXPECT_EQ(r.Vars, (std::vector<std::string>{"n", "a", "b"}));
  EXPECT_EQ(r.Procs, (std::vector<std::string>{"F", "P"}));
}

// --- Includes ---

TEST(ParserTest, IncludesBesideTheFileOnceEachAndSkipsSelfInclusion) {
  // Folders written with "\" as on the system the programs come from.
  test::TTempDir dir;
  dir.Write("sub/b.kvr",
            "Include \"d.kvr\"\nInclude \"b.kvr\"\nProcedure B() PrintLN(\"B\"); End\n");
  dir.Write("sub/d.kvr", "Include \"../a.kvr\"\nProcedure D() PrintLN(\"D\"); End\n");
  dir.Write("c.kvr", "Include \"sub/d.kvr\"\nProcedure C() PrintLN(\"C\"); End\nignored text\n");
  std::string main = dir.Write("a.kvr",
                               "Include \"sub\\b.kvr\"\nInclude \"c.kvr\"\nInclude \"a.kvr\"\n"
                               "Main\n Call B; Call C; Call D;\nEnd;\n");
  test::TRunOutcome r = test::RunFile(main);
  EXPECT_EQ(r.Where(), "");
  EXPECT_EQ(r.Out, "B\nC\nD\n");
  EXPECT_EQ(r.Files, (std::vector<std::string>{"a.kvr", "b.kvr", "d.kvr", "c.kvr"}));
}

TEST(ParserTest, IncludeByFullPath) {
  test::TTempDir dir;
  std::string lib = dir.Write("lib/full.kvr", "Procedure F() PrintLN(\"full\"); End\n");
  std::string main = dir.Write("sub/a.kvr", "Include \"" + lib + "\"\nMain\n Call F;\nEnd;\n");
  test::TRunOutcome r = test::RunFile(main);
  EXPECT_EQ(r.Where(), "");
  EXPECT_EQ(r.Out, "full\n");
}

// Folders whose names the program's code page cannot write: the program runs from there,
// its includes are found beside it (an Arabic name in the program text too), the reports name
// the real files, and a message names a missing one readably.
TEST(ParserTest, ProgramsInFoldersOfAnyScriptRunWithTheirIncludes) {
  for (const std::string folder : {"Björn", "Тест", "テスト", "برامج"}) {
    SCOPED_TRACE(folder);
    test::TTempDir dir;
    const std::string lib = dir.Write(folder + "/مكتبة.kvr", "Procedure P() PrintLN(\"p\"); End\n");
    const std::string main =
        dir.Write(folder + "/prog.kvr", Utf8ToCp1256("Include \"مكتبة.kvr\"\nMain\n Call P;\n"
                                                     " x := \"a\" - 1;\nEnd;\n"));
    test::TRunOutcome r = test::RunFile(main);
    EXPECT_EQ(r.Out, "p\n");
    EXPECT_EQ(r.FilePaths, (std::vector<std::string>{main, lib}));
    ASSERT_FALSE(r.Errors.empty());
    EXPECT_EQ(r.Errors[0].Code, 32);
    EXPECT_EQ(r.Errors[0].Path, main);

    const std::string missing = (dir.Path / folder / "none.kvr").string();
    r = test::RunFile(missing);
    ASSERT_EQ(r.Codes(), std::vector<int>{0});
    EXPECT_EQ(r.Errors[0].Message, ErrorText(emFileNotFound, ReadableFileName(missing)));
  }
}

TEST(ParserTest, IncludeFoundNowhereIsASystemError) {
  test::TRunOutcome r = test::RunText("Include \"nowhere.kvr\"\nMain\nEnd;\n");
  ASSERT_EQ(r.Codes(), (std::vector<int>{0, 99}));
  EXPECT_EQ(r.Errors[0].Kind, 2);
  EXPECT_EQ(r.Errors[0].Message, Utf8ToCp1256("اسم ملف غير موجود \"nowhere.kvr\""));
  EXPECT_EQ(r.Errors[0].Hint, Utf8ToCp1256("تأكد من  أن الملف موجود على القرص"));
}

TEST(ParserTest, IncludeFallsBackToLibraryBesideTheProgram) {
  // "Library/" beside the running program: here the test binary's folder.
  std::string library = ProgramDir() + "/Library";
  std::filesystem::create_directories(library);
  std::string name = "kv_lang2_lib_" + std::to_string(::getpid()) + ".kvr";
  std::string libFile = library + "/" + name;
  std::ofstream(libFile) << "Procedure L() PrintLN(\"lib\"); End\n";
  test::TTempDir dir;
  dir.Write(name, "Procedure L() PrintLN(\"beside\"); End\n");
  std::string beside = dir.Write("a.kvr", "Include \"" + name + "\"\nMain\n Call L;\nEnd;\n");
  std::string viaLibrary =
      dir.Write("sub/a.kvr", "Include \"" + name + "\"\nMain\n Call L;\nEnd;\n");
  EXPECT_EQ(test::RunFile(beside).Out, "beside\n");
  EXPECT_EQ(test::RunFile(viaLibrary).Out, "lib\n");
  std::filesystem::remove(libFile);
}

TEST(ParserTest, ProcedureRunningIntoTheEndOfAnIncludedFileIsReported) {
  test::TTempDir dir;
  dir.Write("e.kvr", "Procedure E() PrintLN(\"E\");\n");
  test::TRunOutcome r =
      test::RunFile(dir.Write("f.kvr", "Include \"e.kvr\"\nMain\n Call E;\nEnd;\n"));
  ASSERT_EQ(r.Codes(), (std::vector<int>{8, 99}));
  EXPECT_EQ(r.Errors[0].File, "e.kvr");
  EXPECT_EQ(r.Out, "");
}

}  // namespace
}  // namespace kv::lang
