// The evaluator's own rules: operand order, user function calls inside expressions with their
// parameters and the single Result variable, and the argument checks of a call.
#include <gtest/gtest.h>

#include "lang/tests/ProgramHarness.h"

namespace kv::lang {
namespace {

struct TCase {
  const char* source;
  const char* out;
  const char* codes;
};

void RunTable(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.source);
    test::TRunOutcome r = test::RunText(c.source);
    EXPECT_EQ(r.Out, c.out);
    std::string codes;
    for (int code : r.Codes()) codes += (codes.empty() ? "" : " ") + std::to_string(code);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(EvaluatorTest, UserFunctions) {
  RunTable({
      // The right operand is evaluated before the left one, arguments likewise.
      {"Function F(x) Result := x; Print(x); End\nMain\n y := F(1) + F(2);\n PrintLN(\" \", y);\n"
       " z := Power(F(3), F(4));\nEnd;\n",
       "21 3\n43", ""},
      {"Function Fact(n)\n If n < 2 Then Result := 1; Else Result := n * Fact(n - 1); EndIf\n"
       "End\nMain\n n := \"kept\";\n PrintLN(Fact(10), \" \", n);\nEnd;\n",
       "3628800 kept\n", ""},
      {"Function Fib(n)\n If n < 2 Then Result := n; Else Result := Fib(n - 1) + Fib(n - 2); "
       "EndIf\nEnd\nMain\n PrintLN(Fib(20));\nEnd;\n",
       "6765\n", ""},
      // Everything but the parameters stays assigned after the call.
      {"Function G(n) Result := n * 10; m := n; End\nMain\n n := 5;\n a := G(2);\n"
       " PrintLN(n, \" \", a, \" \", m);\nEnd;\n",
       "5 20 2\n", ""},
      // One Result for the whole program: a call that assigns none yields the last one.
      {"Function F(x) If x Then Result := 7; EndIf End\nMain\n a := F(True);\n b := F(False);\n"
       " PrintLN(a, b);\nEnd;\n",
       "77\n", ""},
      // A procedure used in an expression yields Result; without any Result, no value.
      {"Procedure P() x := 1; End\nMain\n y := P();\n PrintLN(\"[\", y, \"]\");\nEnd;\n", "[]\n",
       ""},
      {"Procedure P() x := 1; End\nMain\n Result := 3;\n y := P();\n PrintLN(y);\nEnd;\n", "3\n",
       ""},
      // A failure inside the body is reported but the expression goes on with Result.
      {"Function F() Result := 1; x := 1 / 0; Result := 2; End\nMain\n PrintLN(F() + 1);\nEnd;\n",
       "2\n", "33 47"},
      // Argument checks: count and values.
      {"Function F(a) Result := a; End\nMain\n x := F(1, 2);\n PrintLN(\"after\");\nEnd;\n", "",
       "41 47"},
      {"Function F(a) Result := a; End\nMain\n x := F();\nEnd;\n", "", "41 47"},
      {"Function F() Result := 1; End\nMain\n x := F(1);\nEnd;\n", "", "41 47"},
      {"Function F(a) Result := a; End\nMain\n x := F(1 / 0);\nEnd;\n", "", "33 41 47"},
      // A Break inside a function body stays pending for the enclosing loop.
      {"Function F() Result := 1; Break; End\nMain\n While True Do x := F(); PrintLN(x);"
       " EndWhile\n PrintLN(\"out\");\nEnd;\n",
       "1\nout\n", ""},
  });
}

// Every level evaluates its right operand before its left one, however deeply levels, signs,
// brackets and built-in arguments are nested: the calls print in that order.
TEST(EvaluatorTest, OperandOrderHoldsAtEveryNestingLevel) {
  const std::string f = "Function F(x) Result := x; Print(x); End\nMain\n x := ";
  std::string left = "F(1)", right = "F(1)", down, up;
  for (int i = 2; i <= 300; ++i) {
    left = "(" + left + " + F(" + std::to_string(i) + "))";
    right = "F(" + std::to_string(i) + ") - (" + right + ")";
  }
  for (int i = 1; i <= 300; ++i) {
    down = std::to_string(i) + down;
    up += std::to_string(i);
  }
  struct Case {
    std::string expr, out;
  } cases[] = {
      {"(F(1) - F(2)) * Power(F(3), F(4)) + -F(5)", "54321 -86"},
      {"Abs(-(F(1) * (F(2) - F(3)))) Or F(4) And F(5)", "54321 5"},
      {"F(1) + F(2) - F(3) + F(4) * F(5) - F(6)", "654321 14"},
      {left, down + " 45150"},  // ((F(1) + F(2)) + F(3)) ...: the last one first
      {right, up + " 150"},     // F(300) - (F(299) - (...)): the innermost one first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr.substr(0, 40));
    test::TRunOutcome r = test::RunText(f + c.expr + ";\n PrintLN(\" \", x);\nEnd;\n");
    EXPECT_EQ(r.Out, c.out + "\n");
    EXPECT_EQ(r.Where(), "");
  }
}

TEST(EvaluatorTest, StringBuildingKeepsTheChainsMeaning) {
  // "x := x + e" is built in place; its meaning must be the chain's in every kind case.
  RunTable({
      {"Main\n s := \"a\"; s := s + 1; s := s + 2.5; s := s + \"b\"; PrintLN(s);\nEnd;\n",
       "a12.5b\n", ""},
      {"Main\n n := 1; n := n + 2; n := n + 0.5; PrintLN(n);\nEnd;\n", "3.5\n", ""},
      {"Main\n b := True; b := b + 1;\nEnd;\n", "", "26 47"},
      {"Main\n s := \"a\"; s := s + True;\nEnd;\n", "", "26 47"},
      // e is evaluated before x is read: a function that changes x is seen.
      {"Function F() s := \"changed\"; Result := \"!\"; End\nMain\n s := \"a\";\n s := s + F();\n"
       " PrintLN(s);\nEnd;\n",
       "changed!\n", ""},
      {"Main\n u := u + \"x\";\nEnd;\n", "", "26 47"},
  });
}

// Chains of integer variables, literals and operators run through a compact integer form made
// on their first run. It gives the general path's results, wrapping included, and whatever it
// cannot vouch for (a variable that changed kind since, a zero divisor, the overflowing
// division) goes the general way, with the same message at the same statement.
TEST(EvaluatorTest, TheIntegerFormOfAChainNeverHidesAnError) {
  struct TWhereCase {
    const char* body;
    const char* out;
    const char* where;
  };
  const TWhereCase cases[] = {
      {"a := 2147483647; b := 3;\nx := (a * b + a) And 65535 Or 1;\nPrintLN(x, -x, Not x);",
       "65533-65533-65534\n", ""},
      {"a := 7; b := 2;\nIf a - a / b * b = 1 Then PrintLN(\"odd\"); EndIf\nx := a / b * b;"
       "\nPrintLN(x);",
       "odd\n6\n", ""},
      {"a := 1; i := 0;\nWhile i < 3 Do\n x := (a * 2 + 1) And 7;\n PrintLN(x);\n a := \"s\";\n"
       " i := i + 1;\nEndWhile",
       "3\n", "32/3@4:25 47/3@4:25"},
      {"a := 5; b := 1; i := 0;\nWhile i < 2 Do\n x := (a + 1) / b * 2;\n PrintLN(x);\n"
       " b := b - 1;\n i := i + 1;\nEndWhile",
       "12\n", "33/3@4:23 47/3@4:23"},
      {"a := -2147483647 - 1; b := -1;\nx := a / b + 1;\nPrintLN(x);", "", "36/2@3:16"},
      {"a := 3; c := True;\nIf (a * 2) - 1 = c Then PrintLN(1); EndIf", "", "32/3@3:24 46/3@3:24"},
  };
  for (const TWhereCase& c : cases) {
    SCOPED_TRACE(c.body);
    test::TRunOutcome r = test::RunMain(c.body);
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(r.Where(), c.where);
  }
}

}  // namespace
}  // namespace kv::lang
