// Builds the evaluator's postfix chains (lang/ProgramTree.h) from the parts of expressions that
// the parser hands over, each in the order it was read. How a chain is laid out is decided
// here, for the evaluator that runs it: operands before their operator, the right one first;
// a long run of leaves joined by one level's operators as leaf operators, one node per term;
// a signed number as a literal of its own; and the stack room the chain needs.
//
// Owned by the parser and used on its thread. Nothing is stored in the program until an
// expression is taken out (Take): parts are kept in one scratch area, so that building an
// expression allocates nothing once the scratch has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "lang/ProgramTree.h"

namespace kv::lang {

class TChainBuilder {
 private:
  // A level's right operands come before its left one in the chain but are read after it.
  // Rather than moving nodes at every level, which would cost a deeply nested expression its
  // length at each level, a part says in which order its nodes are taken out (a piece), and
  // Take lays the chain out once.
  struct TPiece {
    // A run: the scratch's nodes A..B, in the chain's order. Else B pieces at pieces_[A].
    uint32_t A = 0, B = 0;
    bool Seq = false;
    bool Empty() const { return !Seq && A == B; }
  };

 public:
  // A part of an expression being built: a factor, an operand, a whole expression. An empty
  // one has no node (nothing was there to read).
  class TOperand {
   public:
    bool Empty() const { return piece_.Empty(); }

   private:
    friend class TChainBuilder;
    TPiece piece_;
    bool calls_ = false;  // it calls a user procedure or function
  };

  // Where the parts of one chain begin: what Take takes from.
  struct TMark {
    size_t Node = 0, Piece = 0;
  };

  // A level "e0 o1 e1 ... ok ek" of left-associative two-operand operators being built:
  // BeginLevel(e0), then Operator(oj, ej) for each operator whose two operands are there, then
  // EndLevel. Each operand is handed over as soon as it is built, so that a level's operands lie
  // one after another; levels nest as the parser's do (an operand's own levels end before it is
  // handed over).
  class TLevel {
   public:
    // No operand yet: the first one was empty, and so was every one handed over since.
    bool Empty() const { return first_.Empty(); }

   private:
    friend class TChainBuilder;
    TOperand first_;
    size_t base_ = 0;  // where the operands after the first begin in the scratch
    size_t end_ = 0;   // where the next operand begins
    size_t opBase_ = 0, operandBase_ = 0;
    bool calls_ = false;
    // Every operand after the first is a leaf that may be read out of its turn, operand j >= 1
    // being node base_ + j - 1. Once false, the operands after the first wait on the operand
    // stack.
    bool leaves_ = true;
    bool streaming_ = false;  // the leaves are laid out as leaf operators
  };

  explicit TChainBuilder(TProgram& program) : program_(program) {}

  TMark Mark() const { return TMark{scratch_.size(), pieces_.size()}; }

  // One node each: a literal (the program's one copy of its value), a variable, a call of a
  // user procedure or function, a robot setting.
  TOperand Literal(const TValue& value);
  TOperand Variable(TVar* var);
  TOperand Call(TCallSite* site);
  TOperand Setting(uint8_t code);
  // A one-operand operator (kOpPlus, kOpMinus, kOpNot) on a part that is not empty.
  TOperand Unary(uint8_t op, TOperand operand);
  // A built-in function of one argument, or of two in the order written; none empty.
  TOperand Function(uint8_t code, TOperand arg);
  TOperand Function(uint8_t code, TOperand first, TOperand second);

  TLevel BeginLevel(TOperand first);
  // Neither the level nor right is empty.
  void Operator(TLevel& level, uint8_t op, TOperand right);
  TOperand EndLevel(TLevel& level);

  // The expressions built since mark, in order (one chain may hold several, as the arguments of
  // a call), as one chain in the program's storage; what was built since mark is done with.
  TExpr Take(TMark mark, std::span<const TOperand> exprs);
  // Drops everything being built (a compile that ends in the middle of an expression).
  void Clear();

 private:
  static TPiece Run(size_t a, size_t b) { return TPiece{uint32_t(a), uint32_t(b), false}; }
  // One node at the scratch's end, as a part of its own.
  TOperand Push(TExp node, bool calls);
  // A piece of the parts in this order (empty ones left out, neighbouring runs joined).
  TPiece Join(std::initializer_list<TPiece> parts);
  template <typename Part>
  TPiece JoinParts(const Part* parts, size_t count);
  static const TPiece& PieceOf(const TPiece& p) { return p; }
  static const TPiece& PieceOf(const TOperand& o) { return o.piece_; }
  // Whether right, handed over to level, is a leaf that may be read before the level's first
  // operand is computed.
  bool LateLeaf(const TLevel& level, const TOperand& right) const;
  // The leaves of level so far become operands one after another, one node each.
  void LeavesWait(const TLevel& level);

  TProgram& program_;
  // The nodes being built (their call sites are in the program's arena from the start).
  TNodes scratch_;
  // The operators and the right operands of the levels being built, innermost last; the parts
  // of the Seq pieces of the expressions being built.
  std::vector<uint8_t> opStack_;
  std::vector<TPiece> operandStack_;
  std::vector<TPiece> pieces_;
};

// Whether e, a taken chain, is "var + e2" (laid out e2 var +): e without its last two nodes is
// then e2.
bool IsAppendTo(const TExpr& e, const TVar* var);

}  // namespace kv::lang
