// The executor's flattened form of a statement list: the list with every If and While nested in
// it laid out as one array of steps with conditional and backward jumps. A procedure body, a
// Case arm and the main block each get their own code, since a failure or Break ends only
// them. Common statement shapes get steps of their own whose operand kinds are checked on each
// run; any doubt runs the statement on the general path, which reports what it finds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lang/ProgramTree.h"

namespace kv {

enum class TStepOp : uint8_t {
  Stmt,        // any other statement, run by the executor's general statement path
  Assign,      // x := e on the general path
  AssignLeaf,  // x := a variable or a literal
  AssignAdd,   // x := a + b of two leaves, computed here for two integers
  AssignSub,   // the same for "-", "*", And and Or
  AssignMul,
  AssignAnd,
  AssignOr,
  AssignForm,   // x := e through e's compact integer form
  AssignCalls,  // x := f(..), or two operands (at least one a call, the other a leaf) and a
                // two-operand operator: without the evaluator's loop
  Break,        // Break: the pending flag set, on to BreakTo
  Test,         // a condition on the general path: on to True or False
  TestLess,     // a < b, and the other comparisons of two leaves: on to True or False
  TestLessEq,
  TestGreater,
  TestGreaterEq,
  TestEqual,
  TestNotEqual,
  TestForm,  // a condition through its compact integer form
  Jump,      // on to True
  End,       // the list ran to its end
};

// What a step does before its work.
enum class TStepEntry : uint8_t {
  None,
  Statement,     // the safe point, then the statement becomes the last position
  AfterIf,       // as Statement, but first a Break left pending by the If before it ends the
                 // list (on to BreakTo)
  LoopEnd,       // the end of a While's body: a pending Break is cleared and leaves the loop
                 // (on to False)
  LoopEndEmpty,  // the same for an empty body, which still takes a safe point each time round
};

struct TStep {
  TStepOp Op = TStepOp::End;
  TStepEntry Entry = TStepEntry::None;
  uint8_t Operator = 0;  // AssignCalls of two operands: the operator's node kind
  int32_t True = 0;      // Test*: where a true condition goes; Jump: the target
  int32_t False = 0;     // Test*: where a false condition (or a loop's Break) goes
  int32_t BreakTo = 0;   // where a Break goes: the loop's end step or the list's End
  const TStmt* Stmt = nullptr;
  const TExpr* Expr = nullptr;  // the assigned expression or the condition
  union {
    const TValue* A = nullptr;  // left leaf (a variable's value or a literal)
    const TCallSite* LeftCall;  // AssignCalls of two operands: the left one when it is a call
  };
  union {
    const TValue* B = nullptr;   // right leaf
    const TCallSite* RightCall;  // AssignCalls of two operands: the right one when it is a call
  };
  TValue* Target = nullptr;  // assigned variable's value
  // The executor's code for Op, filled in on the code's first run (a cache of the run's
  // thread), so that going on to a step takes one load.
  mutable const void* Code = nullptr;
};

struct TStmtCode {
  std::vector<TStep> Steps;     // ends with End
  mutable bool Linked = false;  // every step's Code is filled in
};

// Lays out a statement list. The code points into the program, which must outlive it.
std::shared_ptr<const TStmtCode> MakeStmtCode(const TStmtList& list);

}  // namespace kv
