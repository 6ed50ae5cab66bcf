// Sections: leaves, one-operand operators and functions; two-operand levels; taking a chain
// out.
#include "lang/ChainBuilder.h"

#include <algorithm>
#include <new>

#include "lang/Builtins.h"
#include "lang/IntArith.h"

namespace kv::lang {

namespace {

// A run of at least this many leaf operands at one level is laid out left to right.
constexpr size_t kLeafRunMin = 16;
// A chain of at least this many nodes is kept in a block of its own rather than the arena.
constexpr size_t kLongChain = size_t(1) << 16;

// The most values a chain has on the stack at once: a leaf, a call or a setting pushes one, a
// two-operand operator takes two and gives one, a one-operand operator keeps one.
uint32_t StackDepth(TNodeView nodes) {
  uint32_t depth = 0, most = 0;
  for (const TExp& n : nodes) {
    const uint8_t k = n.Kind();
    if (k & kNodeLeafOp) {
      most = std::max(most, depth + 1);  // its leaf is read onto the stack in its turn
    } else if (IsBinaryOp(k)) {
      if (depth > 0) --depth;
    } else if (!IsUnaryOp(k)) {
      most = std::max(most, ++depth);
    }
  }
  return most;
}

}  // namespace

// ------------------------------------------------ leaves, one-operand operators and functions

TChainBuilder::TOperand TChainBuilder::Push(TExp node, bool calls) {
  const size_t at = scratch_.size();
  scratch_.push_back(node);
  TOperand out;
  out.piece_ = Run(at, at + 1);
  out.calls_ = calls;
  return out;
}

TChainBuilder::TOperand TChainBuilder::Literal(const TValue& value) {
  return Push(TExp::Literal(program_.Literal(value)), false);
}

TChainBuilder::TOperand TChainBuilder::Variable(TVar* var) {
  return Push(TExp::VarRef(var), false);
}

TChainBuilder::TOperand TChainBuilder::Call(TCallSite* site) {
  return Push(TExp::UserCall(site), true);
}

TChainBuilder::TOperand TChainBuilder::Setting(uint8_t code) { return Push(TExp::Op(code), false); }

TChainBuilder::TOperand TChainBuilder::Unary(uint8_t op, TOperand operand) {
  const TPiece& p = operand.piece_;
  if (op != kOpNot && !p.Seq && p.B == p.A + 1) {
    const uint8_t k = scratch_[p.A].Kind();
    if (k == kInt || k == kReal) {
      // A signed number is a literal of its own ("-1"): the sign cannot fail on a number, and
      // the literal is a leaf, which a long run of such terms needs.
      TValue v;
      v.Assign(*scratch_[p.A].Lit());
      if (op == kOpMinus) {
        if (v.Kind == kInt)
          v.Int = intarith::Neg(v.Int);
        else
          v.Real = -v.Real;
      }
      scratch_[p.A] = TExp::Literal(program_.Literal(v));
      return operand;
    }
  }
  const TOperand node = Push(TExp::Op(op), false);
  operand.piece_ = Join({operand.piece_, node.piece_});
  return operand;
}

TChainBuilder::TOperand TChainBuilder::Function(uint8_t code, TOperand arg) {
  const TOperand node = Push(TExp::Op(code), false);
  arg.piece_ = Join({arg.piece_, node.piece_});
  return arg;
}

// Two arguments are laid out second, first, function, as the operands of an operator.
TChainBuilder::TOperand TChainBuilder::Function(uint8_t code, TOperand first, TOperand second) {
  const TOperand node = Push(TExp::Op(code), false);
  TOperand out;
  out.piece_ = Join({second.piece_, first.piece_, node.piece_});
  out.calls_ = first.calls_ || second.calls_;
  return out;
}

// -------------------------------------------------------------------- two-operand levels
//
// The chain of ((e0 o1 e1) o2 e2) ... ok ek is ek ... e1 e0 o1 ... ok: the operands are built one
// after another in the scratch, and the level's piece takes them in that order, so that a long
// sum costs no more than its nodes. When e1 ... ek are kLeafRunMin or more leaves, the chain is
// laid out e0 o1(e1) o2(e2) ... as it is read (leaf operators, kNodeLeafOp), one node per term,
// and needs two stack slots instead of k + 1: reading a leaf after e0 rather than before it
// changes nothing, unless e0 calls a procedure that may change a variable, so then only
// literals count as such leaves. An operand that is no such leaf ends the run, which then stands
// as the first operand of the rest.
//
// The level's operators and operands are kept above the outer levels' ones on stacks that every
// level shares, so that an expression allocates nothing once they have grown.

TChainBuilder::TLevel TChainBuilder::BeginLevel(TOperand first) {
  TLevel level;
  level.first_ = first;
  level.base_ = level.end_ = scratch_.size();
  level.opBase_ = opStack_.size();
  level.operandBase_ = operandStack_.size();
  level.calls_ = first.calls_;
  return level;
}

bool TChainBuilder::LateLeaf(const TLevel& level, const TOperand& right) const {
  const TPiece& p = right.piece_;
  if (p.Seq || p.A != level.end_ || p.B != p.A + 1 || LeafValue(scratch_[p.A]) == nullptr)
    return false;
  return !level.first_.calls_ || scratch_[p.A].Kind() != kNodeVarRef;
}

void TChainBuilder::LeavesWait(const TLevel& level) {
  for (size_t j = 0; j < opStack_.size() - level.opBase_; ++j)
    operandStack_.push_back(Run(level.base_ + j, level.base_ + j + 1));
}

void TChainBuilder::Operator(TLevel& level, uint8_t op, TOperand right) {
  level.calls_ = level.calls_ || right.calls_;
  const bool lateLeaf = level.leaves_ && LateLeaf(level, right);
  const size_t at = level.end_;  // where right begins
  level.end_ = scratch_.size();
  if (lateLeaf) {
    if (level.streaming_) {
      scratch_[at] = TExp::LeafOp(op, LeafValue(scratch_[at]));
      return;
    }
    opStack_.push_back(op);
    const size_t ops = opStack_.size() - level.opBase_;
    if (ops >= kLeafRunMin) {
      // e1 ... ek become o1(e1) ... ok(ek), in place; the operators are in the nodes now.
      for (size_t j = 0; j < ops; ++j) {
        TExp& leaf = scratch_[level.base_ + j];
        leaf = TExp::LeafOp(opStack_[level.opBase_ + j], LeafValue(leaf));
      }
      opStack_.resize(level.opBase_);
      level.streaming_ = true;
    }
    return;
  }
  if (level.leaves_) {
    if (level.streaming_) {
      // The run ends at an operand that is no such leaf: e0 with the run stands as the first
      // operand of the rest. Its leaves are read in its turn, after the operands that follow
      // (as all of e0 is), which changes nothing since they call nothing.
      level.first_.piece_ = Join({level.first_.piece_, Run(level.base_, at)});
      level.streaming_ = false;
    } else {
      LeavesWait(level);
    }
    level.leaves_ = false;
  }
  operandStack_.push_back(right.piece_);
  opStack_.push_back(op);
}

TChainBuilder::TOperand TChainBuilder::EndLevel(TLevel& level) {
  TOperand out;
  out.calls_ = level.calls_;
  out.piece_ = level.first_.piece_;
  const size_t ops = opStack_.size() - level.opBase_;
  if (level.streaming_) {
    out.piece_ = Join({level.first_.piece_, Run(level.base_, scratch_.size())});
  } else if (ops > 0) {
    if (level.leaves_) LeavesWait(level);
    // ek ... e1 e0 o1 ... ok.
    const size_t opsAt = scratch_.size();
    for (size_t j = 0; j < ops; ++j) scratch_.push_back(TExp::Op(opStack_[level.opBase_ + j]));
    std::reverse(operandStack_.begin() + ptrdiff_t(level.operandBase_), operandStack_.end());
    operandStack_.push_back(level.first_.piece_);
    operandStack_.push_back(Run(opsAt, scratch_.size()));
    out.piece_ = JoinParts(operandStack_.data() + level.operandBase_,
                           operandStack_.size() - level.operandBase_);
  }
  opStack_.resize(level.opBase_);
  operandStack_.resize(level.operandBase_);
  return out;
}

// ------------------------------------------------------------------- taking a chain out

template <typename Part>
TChainBuilder::TPiece TChainBuilder::JoinParts(const Part* parts, size_t count) {
  const size_t first = pieces_.size();
  for (size_t i = 0; i < count; ++i) {
    const TPiece& p = PieceOf(parts[i]);
    if (p.Empty()) continue;
    if (!p.Seq && pieces_.size() > first && !pieces_.back().Seq && pieces_.back().B == p.A) {
      pieces_.back().B = p.B;
      continue;
    }
    pieces_.push_back(p);
  }
  const size_t made = pieces_.size() - first;
  if (made == 0) return TPiece{};
  if (made == 1) {
    const TPiece one = pieces_.back();
    pieces_.pop_back();
    return one;
  }
  if (first > UINT32_MAX || made > UINT32_MAX) throw std::bad_alloc();
  return TPiece{uint32_t(first), uint32_t(made), true};
}

TChainBuilder::TPiece TChainBuilder::Join(std::initializer_list<TPiece> parts) {
  return JoinParts(parts.begin(), parts.size());
}

TExpr TChainBuilder::Take(TMark mark, std::span<const TOperand> exprs) {
  const TPiece whole = JoinParts(exprs.data(), exprs.size());
  const size_t node = mark.Node;
  const size_t nodes = scratch_.size() - node;
  if (nodes > UINT32_MAX) throw std::bad_alloc();
  TExpr out;
  if (!whole.Seq && whole.A == node && whole.B == scratch_.size()) {
    if (node == 0 && nodes >= kLongChain) {
      // A long chain that fills the scratch alone, in order, is handed over whole instead of
      // copied, so that it is never held twice.
      scratch_.ShrinkToFit();
      out.NodeData = program_.KeepNodes(std::move(scratch_));
    } else if (nodes > 0) {
      TExp* kept =
          static_cast<TExp*>(program_.Arena().Allocate(nodes * sizeof(TExp), alignof(TExp)));
      std::copy(scratch_.begin() + node, scratch_.end(), kept);
      out.NodeData = kept;
    }
    out.NodeCount = uint32_t(nodes);
  } else {
    // Laid out by the pieces, each node once: a long chain goes to a block of its own.
    TNodes block;
    TExp* kept;
    if (nodes >= kLongChain) {
      block.resize(nodes);
      kept = block.data();
    } else {
      kept = static_cast<TExp*>(program_.Arena().Allocate(nodes * sizeof(TExp), alignof(TExp)));
    }
    size_t at = 0;
    std::vector<TPiece> todo{whole};
    while (!todo.empty()) {
      const TPiece p = todo.back();
      todo.pop_back();
      if (p.Seq) {
        for (size_t i = p.A + p.B; i-- > p.A;) todo.push_back(pieces_[i]);
      } else {
        for (size_t i = p.A; i < p.B && at < nodes; ++i) kept[at++] = scratch_[i];
      }
    }
    out.NodeData = nodes >= kLongChain ? program_.KeepNodes(std::move(block)) : kept;
    out.NodeCount = uint32_t(at);
  }
  scratch_.resize(node);
  pieces_.resize(mark.Piece);
  out.Depth = StackDepth(out.Nodes());
  return out;
}

void TChainBuilder::Clear() {
  scratch_.clear();
  pieces_.clear();
  opStack_.clear();
  operandStack_.clear();
}

bool IsAppendTo(const TExpr& e, const TVar* var) {
  const TNodeView n = e.Nodes();
  return n.size() >= 3 && n.back().Kind() == kOpAdd && n[n.size() - 2].Kind() == kNodeVarRef &&
         n[n.size() - 2].Var() == var;
}

}  // namespace kv::lang
