// Every operator and built-in function by a table of small programs "PrintLN(<expr>);": the
// printed value, or the numbered errors reported (an expression with an error prints an empty
// line; message 36 halts the run).
#include <gtest/gtest.h>

#include "lang/Builtins.h"
#include "lang/tests/ProgramHarness.h"

namespace kv::lang {
namespace {

// One row of a table: the expression is wrapped as the argument of PrintLN, out is what that
// prints, codes are the reported message numbers. A row may expect text and a code together:
// StrToInt("12a") reports 48 and still prints "12a".
struct TExprCase {
  const char* expr;
  const char* out;    // printed text without the line end
  const char* codes;  // reported codes, blank-separated ("" for none)
};

// Joins the reported codes with single blanks so a whole row compares as one string: codes {36,
// 46} give "36 46", no codes give "".
std::string CodesText(const test::TRunOutcome& r) {
  std::string s;
  for (int c : r.Codes()) s += (s.empty() ? "" : " ") + std::to_string(c);
  return s;
}

// Runs each row as its own main block, so a failure in one row cannot leak into the next.
// SCOPED_TRACE names the row's expression in any failure message.
void RunTable(const std::vector<TExprCase>& cases) {
  for (const TExprCase& c : cases) {
    SCOPED_TRACE(c.expr);
    test::TRunOutcome r = test::RunMain(std::string("PrintLN(") + c.expr + ");");
    EXPECT_EQ(CodesText(r), c.codes);
    // A halted run stops before PrintLN writes its line end, so the line end is expected only when
    // the run went on: "1e308 * 10" halts with 36 and expects "", while "True + 1" reports 26 and
    // expects "\n".
    EXPECT_EQ(r.Out, r.Halted ? std::string(c.out) : std::string(c.out) + "\n");
  }
}

// Integer "/" truncates toward zero (-7 / 2 gives -3) and integer "+", "-" and "*" wrap in 32 bits
// (65536 * 65536 gives 0). Real overflow and the one overflowing integer division instead halt
// with 36.
TEST(BuiltinsTest, ArithmeticOperators) {
  RunTable({
      {"7 / 2", "3", ""},
      {"7 / 2.0", "3.5", ""},
      {"-7 / 2", "-3", ""},
      {"1 + 2 * 3", "7", ""},
      {"(1 + 2) * 3", "9", ""},
      {"10 - 2 - 3", "5", ""},
      {"100 / 10 / 5", "2", ""},
      {"1 + 2.5", "3.5", ""},
      {"2147483647 + 1", "-2147483648", ""},
      {"-2147483647 - 2", "2147483647", ""},
      {"65536 * 65536", "0", ""},
      {"0.1 + 0.2", "0.3", ""},
      {"1e20", "1E20", ""},
      {"\"a\" + \"b\"", "ab", ""},
      {"\"a\" + 1", "a1", ""},
      {"1 + \"a\"", "1a", ""},
      {"1.5 + \"x\"", "1.5x", ""},
      {"True + 1", "", "26"},
      {"\"a\" - 1", "", "32"},
      {"2 * True", "", "32"},
      {"1 / 0", "", "33"},
      {"1.0 / 0.0", "", "33"},
      {"1 / 0.0", "", "33"},
      {"+3", "3", ""},
      {"-(2.5)", "-2.5", ""},
      {"-\"a\"", "", "32"},
      {"+\"a\"", "", "32"},
      {"1e308 * 10", "", "36"},
      {"(-2147483647 - 1) / -1", "", "36"},
  });
}

// Strings compare case-sensitively, so "B" < "a" is True. The code for mixed kinds depends on
// which side holds which kind: 1 < "a" gives 32, "a" < 1 gives 27. On integers And, Or and Not act
// bitwise: 3 And 5 gives 1, Not 0 gives -1.
TEST(BuiltinsTest, RelationalAndLogicalOperators) {
  RunTable({
      {"\"B\" < \"a\"", "True", ""},
      {"\"abc\" = \"abc\"", "True", ""},
      {"\"ab\" < \"abc\"", "True", ""},
      {"1 = 1.0", "True", ""},
      {"2 <= 1", "False", ""},
      {"2.5 > 2", "True", ""},
      {"3 >= 3", "True", ""},
      {"3 <> 3", "False", ""},
      {"False < True", "True", ""},
      {"1 < 2 = True", "True", ""},
      {"1 < \"a\"", "", "32"},
      {"\"a\" < 1", "", "27"},
      {"True < 1", "", "34"},
      {"3 And 5", "1", ""},
      {"3 Or 4", "7", ""},
      {"True And False", "False", ""},
      {"False Or True", "True", ""},
      {"1 < 2 And 2 < 3", "True", ""},
      {"True Or 1", "", "34"},
      {"1 And True", "", "28"},
      {"\"a\" And 1", "", "35"},
      {"Not 0", "-1", ""},
      {"Not True", "False", ""},
      {"Not 1.5", "", "25"},
  });
}

// Trigonometric functions take degrees (Sin(90) gives 1) and the inverse ones return radians.
// Round sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. The shift
// rows expect ShL(1, 33) to give 2 and ShR(-1, 28) to give 15.
TEST(BuiltinsTest, NumericFunctions) {
  RunTable({
      {"Sin(90)", "1", ""},
      {"Cos(0)", "1", ""},
      {"Tan(45)", "1", ""},
      {"Cotan(45)", "1", ""},
      {"Cotan(0)", "", "36"},
      {"Sin(\"a\")", "", "32"},
      {"ArcSin(1)", "1.5707963267949", ""},
      {"ArcCos(1)", "0", ""},
      {"ArcSin(2)", "", "50"},
      {"ArcCos(-1.5)", "", "50"},
      {"Log(100)", "2", ""},
      {"Log(0.5)", "-0.301029995663981", ""},
      {"Log(0)", "", "51"},
      {"Log(-1.0)", "", "51"},
      {"Exp(0)", "1", ""},
      {"Exp(1000)", "", "36"},
      {"Abs(-3)", "3", ""},
      {"Abs(-2.5)", "2.5", ""},
      {"Abs(\"a\")", "", "32"},
      {"Round(2.5)", "2", ""},
      {"Round(3.5)", "4", ""},
      {"Round(-2.5)", "-2", ""},
      {"Round(7)", "7", ""},
      {"Round(1e20)", "", "36"},
      {"Round(\"a\")", "", "32"},
      {"ArcTan(1)", "0.785398163397448", ""},
      {"ArcCoTan(0)", "1.5707963267949", ""},
      {"ArcCoTan(1)", "0.785398163397448", ""},
      {"Random(1)", "0", ""},
      {"Random(0)", "0", ""},
      {"Random(1.5)", "", "28"},
      {"GetTickCount(0) > 0", "True", ""},
      {"Power(2, 10)", "1024", ""},
      {"Power(2, 0.5)", "1.4142135623731", ""},
      {"Power(\"a\", 1)", "", "32"},
      {"Power(1, \"a\")", "", "32"},
      {"Power(-8, 1 / 3.0)", "", "36"},
      {"Power(0, -1)", "", "36"},
      {"ArcTan2(1, 1)", "0.785398163397448", ""},
      {"ArcTan2(1, -1)", "2.35619449019234", ""},
      {"ArcTan2(-1, -1)", "-2.35619449019234", ""},
      {"ArcTan2(0, -1)", "3.14159265358979", ""},
      {"ArcTan2(\"a\", 1)", "", "32"},
      {"ArcTan2(1, True)", "", "32"},
      {"ShL(1, 4)", "16", ""},
      {"ShL(1, 33)", "2", ""},
      {"ShR(-1, 28)", "15", ""},
      {"ShR(1.0, 1)", "", "28"},
      {"ShL(1, \"a\")", "", "28"},
  });
}

// Chr(321) expects "A", the same as Chr(65) (321 - 256 = 65). A text that fails StrToInt or
// StrToFloat is still printed after its code is reported.
TEST(BuiltinsTest, TextFunctions) {
  RunTable({
      {"Length(\"abc\")", "3", ""},
      {"Length(1)", "", "27"},
      {"UpperCase(\"abC1\")", "ABC1", ""},
      {"LowerCase(\"ABc\")", "abc", ""},
      {"UpperCase(1)", "", "27"},
      {"StrToInt(\"42\") + 1", "43", ""},
      {"StrToInt(\" -7\")", "-7", ""},
      {"StrToInt(\"12a\")", "12a", "48"},
      {"StrToInt(5)", "", "27"},
      {"IntToStr(42) + \"x\"", "42x", ""},
      {"IntToStr(1.5)", "", "28"},
      {"FloatToStr(2.5)", "2.5", ""},
      {"FloatToStr(3)", "3", ""},
      {"FloatToStr(\"a\")", "", "28"},
      {"StrToFloat(\"2.5\") * 2", "5", ""},
      {"StrToFloat(\"x\")", "x", "49"},
      {"StrToFloat(1)", "", "27"},
      {"Chr(65)", "A", ""},
      {"Chr(321)", "A", ""},
      {"Chr(\"a\")", "", "28"},
      {"ASCII(\"A\")", "65", ""},
      {"ASCII(\"\")", "", "36"},
      {"ASCII(1)", "", "27"},
      {"IsInt(\"12\")", "True", ""},
      {"IsInt(\"1.5\")", "False", ""},
      {"IsFloat(\"1.5\")", "True", ""},
      {"IsFloat(\"x\")", "False", ""},
      {"IsInt(1)", "", "27"},
      {"Pos(\"b\", \"abc\")", "2", ""},
      {"Pos(\"z\", \"abc\")", "0", ""},
      {"Pos(1, \"a\")", "", "27"},
      {"Pos(\"a\", 1)", "", "27"},
      {"GetChar(\"abc\", 1)", "a", ""},
      {"GetChar(\"abc\", 4)", "", ""},
      {"GetChar(\"abc\", 5)", "a", ""},
      {"GetChar(\"abc\", 0)", "", ""},
      {"GetChar(\"abc\", -1)", "", ""},
      {"GetChar(1, 1)", "", "27"},
      {"GetChar(\"a\", \"b\")", "", "28"},
  });
}

// A failure the built-in cannot report as an ordinary error ends the whole run. Output printed
// before it stays, the statement after it never runs, and one beep pair {400, 100} is recorded.
TEST(BuiltinsTest, UnexpectedFailureHaltsWithBeepAndDescription) {
  test::TRunOutcome r = test::RunMain("PrintLN(1);\nx := Exp(1000);\nPrintLN(2);");
  EXPECT_TRUE(r.Halted);
  EXPECT_EQ(r.Out, "1\n");
  ASSERT_EQ(r.Where(), "36/2@3:16");
  EXPECT_NE(r.Errors[0].Message.find("Floating point overflow"), std::string::npos);
  EXPECT_EQ(r.Beeps, (std::vector<std::pair<int, int>>{{400, 100}}));
}

// Message 36 with an empty detail, reported like the other kind errors of an operator: the
// expression has no value and the run goes on as after any failed statement.
TEST(BuiltinsTest, RelationalOnAValueWithoutKindReports36WithEmptyDetail) {
  // u has no value, so the comparison reports 36 and the If then reports 46. The run neither halts
  // nor beeps.
  test::TRunOutcome r = test::RunMain("If u < 1 Then PrintLN(1); EndIf");
  EXPECT_FALSE(r.Halted);
  EXPECT_TRUE(r.Beeps.empty());
  ASSERT_EQ(r.Codes(), (std::vector<int>{36, 46}));
  EXPECT_EQ(r.Errors[0].Kind, 2);
  const std::string& m = r.Errors[0].Message;
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m.substr(m.size() - 2), ": ");
  // Inside a function body it stops only the body.
  test::TRunOutcome f = test::RunText(
      "Function F() Result := 1; Result := u = 2; End\nMain\n PrintLN(F());\n"
      " PrintLN(\"on\");\nEnd;\n");
  // Result keeps the 1 assigned before the failing statement, so PrintLN(F()) prints 1 after codes
  // 36 and 47. The main block then goes on to print "on".
  EXPECT_FALSE(f.Halted);
  EXPECT_EQ(f.Codes(), (std::vector<int>{36, 47}));
  EXPECT_EQ(f.Out, "1\non\n");
}

// "+" on strings builds the text in the left operand (the running total of a long sum) and
// hands it to the result's slot: the slot popped with the left operand keeps only the right
// operand's text. Keeping the total there made a sum of n terms hold n partial texts at once.
TEST(BuiltinsTest, StringSumLeavesNoCopyOfTheTotalBehind) {
  // Calls the operator directly: left holds a long running total and io the right operand, and the
  // result replaces io.
  TOpEnv env;
  const std::string total(100000, 'a');
  // Checks both a string and an integer right operand, since "+" on a string and a number also
  // concatenates.
  for (bool numberOnTheRight : {false, true}) {
    SCOPED_TRACE(numberOnTheRight);
    TValue left, io;
    left.SetStr(total);
    if (numberOnTheRight)
      io.SetInt(42);
    else
      io.SetStr("bc");
    TOpFault fault;
    ASSERT_TRUE(ApplyBinary(kOpAdd, left, io, env, fault));
    EXPECT_EQ(io.Kind, kStr);
    EXPECT_EQ(io.Str, total + (numberOnTheRight ? "42" : "bc"));
    // A capacity below the total's size shows that the total's buffer was handed to io rather than
    // copied, so left is left holding only the short text.
    EXPECT_LT(left.Str.capacity(), total.size());
  }
}

// With 1000 possible values, only about 0.2 of 200 draws should equal the draw before them. A run
// that reseeds before each call would repeat values and fall below the threshold of 180 changes.
TEST(BuiltinsTest, RandomIsSeededOncePerRun) {
  // Reseeding from the clock before every call gave runs of equal values in a tight loop.
  test::TRunOutcome r = test::RunMain(
      "i := 0; d := 0; p := -1;\n"
      "While i < 200 Do\n"
      "  r := Random(1000);\n"
      "  If r <> p Then d := d + 1; EndIf\n"
      "  If (r < 0) Or (r > 999) Or (Round(r) <> r) Then PrintLN(\"bad \", r); EndIf\n"
      "  p := r; i := i + 1;\n"
      "EndWhile\n"
      "PrintLN(d > 180);");
  EXPECT_EQ(r.Out, "True\n");
  EXPECT_TRUE(r.Errors.empty());
}

// With ',' as the separator, printing a real, StrToFloat, string plus real and FloatToStr all use
// ','. IsFloat("1.5") is False because '.' is then not a separator.
TEST(BuiltinsTest, RunTimeConversionsUseTheRegionalSeparator) {
  test::TRunOptions opt;
  opt.Separator = ',';
  test::TRunOutcome r = test::RunMain(
      "PrintLN(2.5, \" \", StrToFloat(\"1,5\") + 1, \" \", \"x\" + 0.5, \" \", FloatToStr(0.25), "
      "\" \", IsFloat(\"1.5\"));",
      opt);
  EXPECT_EQ(r.Out, "2,5 2,5 x0,5 0,25 False\n");
}

}  // namespace
}  // namespace kv::lang
