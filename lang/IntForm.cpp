// Making the compact integer form of a chain: the postfix chain is read into a tree, and the
// tree is laid out for an accumulator, a leaf operand fused into the operator that takes it.
#include "lang/IntForm.h"

#include <algorithm>
#include <vector>

#include "lang/Builtins.h"

namespace kv::lang {

namespace {

struct TNode {
  uint8_t Bin = 0xff;         // a TIntBin, or 0xff for a leaf or a unary operator
  uint8_t Unary = 0;          // kIntNeg or kIntNot; 0 for none
  int Left = -1, Right = -1;  // a binary node's operands; a unary node's operand in Left
  const TValue* Var = nullptr;
  int32_t Literal = 0;
  bool IsLeaf = false;
};

// The form's operator for a chain operator, or -1.
int BinaryOf(uint8_t k) {
  switch (k) {
    case kOpAdd:
      return kIbAdd;
    case kOpSub:
      return kIbSub;
    case kOpMul:
      return kIbMul;
    case kOpDiv:
      return kIbDiv;
    case kOpAnd:
      return kIbAnd;
    case kOpOr:
      return kIbOr;
    case kOpLess:
      return kIbLess;
    case kOpLessEq:
      return kIbLessEq;
    case kOpGreater:
      return kIbGreater;
    case kOpGreaterEq:
      return kIbGreaterEq;
    case kOpEqual:
      return kIbEqual;
    case kOpNotEqual:
      return kIbNotEqual;
    default:
      return -1;
  }
}

// The operator with its operands exchanged: x op acc as acc op' x.
int Swapped(int op) {
  switch (op) {
    case kIbSub:
      return kIbRSub;
    case kIbDiv:
      return kIbRDiv;
    case kIbLess:
      return kIbGreater;
    case kIbLessEq:
      return kIbGreaterEq;
    case kIbGreater:
      return kIbLess;
    case kIbGreaterEq:
      return kIbLessEq;
    default:
      return op;  // the others are symmetric
  }
}

class TLayout {
 public:
  explicit TLayout(const std::vector<TNode>& nodes) : nodes_(nodes) {}

  // Lays out node i so that its value ends in the accumulator; false when the form would
  // need more stack or nesting than it has.
  bool Emit(int i, int depth) {
    if (depth > kMaxNesting) return false;
    // A chain of operators each with a leaf right operand (a long sum) is laid out in one loop.
    std::vector<int> spine;
    while (!nodes_[i].IsLeaf && nodes_[i].Bin != 0xff && nodes_[nodes_[i].Right].IsLeaf) {
      spine.push_back(i);
      i = nodes_[i].Left;
    }
    const TNode& n = nodes_[i];
    if (n.IsLeaf) {
      Leaf(n, n.Var ? kIntLoadVar : kIntLoadLit);
    } else if (n.Bin == 0xff) {
      if (!Emit(n.Left, depth + 1)) return false;
      if (n.Unary) steps_.push_back({n.Unary, 0, nullptr});
    } else if (nodes_[n.Left].IsLeaf) {
      if (!Emit(n.Right, depth + 1)) return false;
      Operand(Swapped(n.Bin), nodes_[n.Left]);
    } else {
      if (!Emit(n.Right, depth + 1)) return false;
      steps_.push_back({kIntPush, 0, nullptr});
      if (++pushed_ > kMaxIntDepth) return false;
      if (!Emit(n.Left, depth + 1)) return false;
      --pushed_;
      steps_.push_back({intform::Code(n.Bin, kIntFromPop), 0, nullptr});
    }
    for (size_t k = spine.size(); k-- > 0;) {
      const TNode& s = nodes_[spine[k]];
      Operand(s.Bin, nodes_[s.Right]);
    }
    return true;
  }

  std::vector<TIntStep> steps_;

 private:
  static constexpr int kMaxNesting = 200;

  void Leaf(const TNode& n, uint8_t op) { steps_.push_back({op, n.Literal, n.Var}); }
  void Operand(int op, const TNode& leaf) {
    steps_.push_back(
        {intform::Code(op, leaf.Var ? kIntFromVar : kIntFromLit), leaf.Literal, leaf.Var});
  }

  const std::vector<TNode>& nodes_;
  int pushed_ = 0;
};

}  // namespace

const TIntForm* MakeIntForm(const TExpr& e, TArena& arena) {
  const TNodeView chain = e.Nodes();
  const size_t count = chain.size();
  // The general path serves a longer chain as fast per node; the form would only cost memory.
  if (count > kMaxIntFormNodes) return nullptr;
  std::vector<TNode> nodes;
  std::vector<int> stack;
  bool isBool = false;
  for (size_t i = 0; i < count; ++i) {
    const TExp& x = chain[i];
    const uint8_t kind = x.Kind();
    TNode n;
    switch (kind) {
      case kNodeVarRef:
        n.IsLeaf = true;
        n.Var = &x.Var()->Value;
        break;
      case kInt:
        n.IsLeaf = true;
        n.Literal = x.Lit()->Int;
        break;
      case kOpMinus:
      case kOpNot:
      case kOpPlus:
        if (stack.empty()) return nullptr;
        n.Unary = kind == kOpMinus ? kIntNeg : kind == kOpNot ? kIntNot : 0;
        n.Left = stack.back();
        stack.pop_back();
        break;
      default: {
        const int op = BinaryOf(uint8_t(kind & ~kNodeLeafOp));
        if (op < 0) return nullptr;
        if (kind & kNodeLeafOp) {
          // Its leaf, read with its kind looked at as a variable's is: a literal leaf's kind
          // never changes, so that reads it as it is.
          TNode leaf;
          leaf.IsLeaf = true;
          leaf.Var = x.Lit();
          nodes.push_back(leaf);
          stack.push_back(int(nodes.size()) - 1);
        }
        if (stack.size() < 2) return nullptr;
        // A comparison gives a boolean, which no integer operator takes: it ends the form.
        if (op >= kIbLess) {
          if (i + 1 != count) return nullptr;
          isBool = true;
        }
        n.Bin = uint8_t(op);
        // The left operand is nearer to its operator: on top, unless the operator takes a leaf,
        // which is then on top.
        const bool leafOp = (kind & kNodeLeafOp) != 0;
        (leafOp ? n.Right : n.Left) = stack.back();
        stack.pop_back();
        (leafOp ? n.Left : n.Right) = stack.back();
        stack.pop_back();
        break;
      }
    }
    nodes.push_back(n);
    stack.push_back(int(nodes.size()) - 1);
  }
  if (stack.size() != 1) return nullptr;
  TLayout layout(nodes);
  if (!layout.Emit(stack.back(), 0)) return nullptr;
  layout.steps_.push_back({kIntEnd, 0, nullptr});
  TIntStep* steps = arena.NewArray<TIntStep>(layout.steps_.size());
  std::copy(layout.steps_.begin(), layout.steps_.end(), steps);
  TIntForm* form = arena.New<TIntForm>();
  form->Steps = steps;
  form->Bool = isBool;
  return form;
}

bool RunIntSteps(const TIntStep* s, int32_t& acc) {
  // Threaded: the code of each step goes straight on to the next step's, through the table of
  // the steps' codes (in the order of TIntOp, then intform::Code).
#define KV_BINARY_CODES(OP) &&OP##Var, &&OP##Lit, &&OP##Pop
  static const void* const kCode[] = {
      &&LoadVar,
      &&LoadLit,
      &&Push,
      &&Neg,
      &&Not,
      &&End,
      KV_BINARY_CODES(kIbAdd),
      KV_BINARY_CODES(kIbSub),
      KV_BINARY_CODES(kIbRSub),
      KV_BINARY_CODES(kIbMul),
      KV_BINARY_CODES(kIbDiv),
      KV_BINARY_CODES(kIbRDiv),
      KV_BINARY_CODES(kIbAnd),
      KV_BINARY_CODES(kIbOr),
      KV_BINARY_CODES(kIbLess),
      KV_BINARY_CODES(kIbLessEq),
      KV_BINARY_CODES(kIbGreater),
      KV_BINARY_CODES(kIbGreaterEq),
      KV_BINARY_CODES(kIbEqual),
      KV_BINARY_CODES(kIbNotEqual),
  };
#undef KV_BINARY_CODES
  static_assert(sizeof kCode / sizeof kCode[0] == intform::Code(kIbNotEqual, kIntFromPop) + 1u);
  int32_t st[kMaxIntDepth];
  int n = 0;
  acc = 0;
#define KV_NEXT goto* kCode[(++s)->Op]
  goto* kCode[s->Op];
LoadVar:
  if (s->Var->Kind != kInt) return false;
  acc = s->Var->Int;
  KV_NEXT;
LoadLit:
  acc = s->Literal;
  KV_NEXT;
Push:
  st[n++] = acc;
  KV_NEXT;
Neg:
  acc = intarith::Neg(acc);
  KV_NEXT;
Not:
  acc = intarith::Not(acc);
  KV_NEXT;
End:
  return true;
#define KV_BINARY(OP)                                                                        \
  OP##Var : if (s->Var->Kind != kInt || !intform::Apply<OP>(acc, s->Var->Int)) return false; \
  KV_NEXT;                                                                                   \
  OP##Lit : if (!intform::Apply<OP>(acc, s->Literal)) return false;                          \
  KV_NEXT;                                                                                   \
  OP##Pop : if (!intform::Apply<OP>(acc, st[--n])) return false;                             \
  KV_NEXT;
  KV_BINARY(kIbAdd)
  KV_BINARY(kIbSub)
  KV_BINARY(kIbRSub)
  KV_BINARY(kIbMul)
  KV_BINARY(kIbDiv)
  KV_BINARY(kIbRDiv)
  KV_BINARY(kIbAnd)
  KV_BINARY(kIbOr)
  KV_BINARY(kIbLess)
  KV_BINARY(kIbLessEq)
  KV_BINARY(kIbGreater)
  KV_BINARY(kIbGreaterEq)
  KV_BINARY(kIbEqual)
  KV_BINARY(kIbNotEqual)
#undef KV_BINARY
#undef KV_NEXT
}

}  // namespace kv::lang
