// The executor's flattened form of a statement list: the list with every If and While nested in
// it laid out as one array of steps with conditional and backward jumps. A procedure body, a
// Case arm and the main block each get their own code, since a failure or Break ends only
// them. Common statement shapes get steps of their own whose operand kinds are checked on each
// run; any doubt runs the statement on the general path, which reports what it finds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lang/Arena.h"
#include "lang/ProgramTree.h"

namespace kv::lang {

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

// Where a test goes on to.
struct TJumps {
  int32_t True;   // where a true condition goes; Jump: the target
  int32_t False;  // where a false condition (or a loop's Break) goes
};

// One step. Its statement's expression, when the step needs it, is the statement's own (the
// assigned expression, the condition of an If or While), so a step keeps only what its own
// code reads: a loop's body costs a small multiple of its text.
struct TStep {
  // The executor's code for Op, filled in on the code's first run (a cache of the run's
  // thread), so that going on to a step takes one load.
  mutable const void* Code = nullptr;
  const TStmt* Stmt = nullptr;  // the statement (of a test: the If or While)
  union {
    const TValue* A = nullptr;  // left leaf (a variable's value or a literal)
    const TCallSite* LeftCall;  // AssignCalls of two operands: the left one when it is a call
    const TIntStep* Form;       // AssignForm, TestForm: the steps of the expression's compact
                                // integer form (for AssignForm, Operator is its TIntForm::Bool)
  };
  union {
    const TValue* B = nullptr;   // right leaf
    const TCallSite* RightCall;  // AssignCalls of two operands: the right one when it is a call
  };
  union {
    TValue* Target = nullptr;  // Assign*: the assigned variable's value
    TJumps To;                 // Test*, Jump
  };
  int32_t BreakTo = 0;  // where a Break goes: the loop's end step or the list's End
  TStepOp Op = TStepOp::End;
  TStepEntry Entry = TStepEntry::None;
  uint8_t Operator = 0;  // AssignCalls of two operands: the operator's node kind; AssignForm:
                         // its form gives a boolean
};
static_assert(sizeof(TStep) <= 48);

// The expression of a statement's step: an assignment's, or the condition of an If or While.
const TExpr& StepExpr(const TStep& step);

// A list's code: Count steps, the last one End. A list's cached code lives in the program's
// arena; the main block's stretches in the runtime's own buffer.
struct TStmtCode {
  TStep* Steps = nullptr;
  uint32_t Count = 0;
  mutable bool Linked = false;  // every step's Code is filled in
};

// Lays out a statement list in the program's arena (the compact integer forms its statements
// use are made there too). The code points into the program, which must outlive it.
const TStmtCode* MakeStmtCode(const TStmtList& list, TArena& arena);

// The steps a statement takes in the code of the list that holds it.
size_t StepCount(const TStmt& s);

// The main block is laid out a stretch of its statements at a time, since it runs once: a long
// program never holds the steps of all of it. A stretch ends in two End steps: the first one
// is reached when the stretch ran to its end (the block goes on with the next stretch), the
// second one (BreakEnd) when a Break ended the block.
struct TStretch {
  const TStmt* First = nullptr;  // the stretch's first statement
  uint32_t Statements = 0;       // how many of the block's statements it holds
  size_t Steps = 0;              // their steps (StepCount summed)
  bool AfterIf = false;          // the statement before the stretch is an If
};
// Lays out a stretch into steps (resized to Steps + 2), which Code then runs; its statements run
// once, except those in a loop, so only those get compact integer forms (made in arena).
void MakeStretchCode(const TStretch& stretch, std::vector<TStep>& steps, TStmtCode& code,
                     TArena& arena);
// The index of a stretch's BreakEnd step.
inline size_t BreakEndOf(const TStretch& stretch) { return stretch.Steps + 1; }

}  // namespace kv::lang
