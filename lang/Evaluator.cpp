// The evaluator: reduces a postfix chain on a value stack. Operands come before their operator,
// the right one first, so when an operator is reached the left operand is on top and the right
// one just below it; the result takes the right operand's slot. The stack's slots are reused
// from one evaluation to the next, so the integer path allocates nothing.
#include <array>
#include <chrono>

#include "lang/IntArith.h"
#include "lang/Runtime.h"
#include "lang/RuntimeInline.h"
#include "platform/WorkerThread.h"

namespace kv::lang {

bool TRuntime::PushSetting(uint8_t code, TValue& slot) {
  if (!SafePoint()) return false;  // a read of the robot window reaches outside the program
  switch (code) {
    case tkTrace:
      slot.SetBool(robot_.Read(true, [](TRoboOps& r) { return r.TracerEnabled(); }));
      break;
    case tkTraceClear:
      Report(emTraceClearRead, ekRunTime);
      return false;
    case tkMoveX:
      slot.SetReal(robot_.Read(0.0f, [](TRoboOps& r) { return r.TargetX(); }));
      break;
    case tkMoveY:
      slot.SetReal(robot_.Read(0.0f, [](TRoboOps& r) { return r.TargetY(); }));
      break;
    case tkMoveZ:
      slot.SetReal(robot_.Read(0.0f, [](TRoboOps& r) { return r.TargetZ(); }));
      break;
    case tkGrip:
      slot.SetReal(robot_.Read(0.0, [](TRoboOps& r) { return r.GripperOpening(); }));
      break;
    case tkConnected:
      slot.SetBool(robot_.Read(false, [](TRoboOps& r) { return r.Connected(); }));
      break;
    default:
      slot.SetNone();
      break;  // the write-only settings tkShowAxis..tkLineWidth cannot be read
  }
  return true;
}

namespace {

// An integer leaf of an argument: a variable (its kind is looked at on each call) or an
// integer literal.
const TValue* IntLeaf(const TExp& n) {
  const TValue* v = LeafValue(n);
  return v && (n.Kind() == kNodeVarRef || v->Kind == kInt) ? v : nullptr;
}

}  // namespace

void NoteCallSite(const TCallSite& site, TArena& arena) {
  site.Note = TCallNote::General;
  if (!site.HasArgs || site.Proc->Params.size() != 1) return;
  site.Param = &site.Proc->Params.front()->Value;
  const TNodeView n = site.Args.Nodes();
  if (n.size() == 1 && IntLeaf(n[0])) {
    site.ArgA = IntLeaf(n[0]);
    site.Note = TCallNote::OneIntArg;
    return;
  }
  if (n.size() == 3 && IntLeaf(n[0]) && IntLeaf(n[1])) {
    const uint8_t k = n[2].Kind();
    const int op = k == kOpAdd   ? kIbAdd
                   : k == kOpSub ? kIbSub
                   : k == kOpMul ? kIbMul
                   : k == kOpAnd ? kIbAnd
                   : k == kOpOr  ? kIbOr
                                 : -1;
    if (op >= 0) {
      site.ArgA = IntLeaf(n[1]);  // the left operand comes nearer to its operator
      site.ArgB = IntLeaf(n[0]);
      site.ArgOp = uint8_t(op);
      if (n[0].Kind() == kInt) {
        site.ArgOp |= kArgLitB;
        // n - 1 reads as n + (-1): the commonest arguments take one path.
        if (op == kIbSub || op == kIbAdd) {
          const int32_t lit = site.ArgB->Int;
          site.ArgLit = op == kIbSub ? intarith::Neg(lit) : lit;
          site.ArgOp = kIbAdd | kArgLitB;
        }
      }
      site.Note = TCallNote::OneIntArg;
      return;
    }
  }
  // A form that ends in a comparison gives a boolean, which the general path passes.
  const TIntForm* form = MakeIntForm(site.Args, arena);
  if (form && !form->Bool) {
    site.ArgForm = form;
    site.Note = TCallNote::OneIntArg;
  }
}

bool TRuntime::CallUser(const TCallSite& site, bool noValueIsBadArguments) {
  return CallUserHere(site, noValueIsBadArguments);
}

[[gnu::noinline]] bool TRuntime::CallUserGeneral(const TCallSite& site,
                                                 bool noValueIsBadArguments) {
  const TProc& proc = *site.Proc;
  if (site.Note == TCallNote::NotYet) [[unlikely]] {
    NoteCallSite(site, program_.Arena());
    // A site noted OneIntArg runs the body's code without looking for it.
    if (!proc.Code) proc.Code = MakeStmtCode(proc.Body, program_.Arena());
  }
  if (site.Note == TCallNote::OneIntArg) {
    // One integer argument into a parameter that holds no string: the parameter's former
    // value waits in locals instead of a slot of the value stack.
    TValue& param = *site.Param;
    int32_t arg;
    if (param.Kind != kStr && IntArg(site, arg)) {
      if (callsLeft_ <= 0 || StackShort()) {
        HaltOnSeriousError("Stack overflow");
        return false;
      }
      const TPlainValue saved = SavePlain(param);
      param.SetInt(arg);
      --callsLeft_;
      const bool ok = RunBody(*proc.Code);
      ++callsLeft_;
      RestorePlain(param, saved);
      return ok;
    }
  }
  const bool hasArgs = site.HasArgs;
  if (hasArgs == proc.Params.empty()) {
    Report(emBadArguments, ekRunTime);
    return false;
  }
  const size_t base = top_;
  if (hasArgs && proc.Params.size() == 1) {
    // One argument of the simplest shape goes straight into its slot.
    if (top_ >= stackSize_) {
      stack_.resize(top_ + 64);
      stackSize_ = stack_.size();
    }
    if (Quick(site.Args, stack_[top_])) {
      ++top_;
    } else {
      int n = EvalOnStack(site.Args);
      if (n < 0) {
        if (noValueIsBadArguments) Report(emBadArguments, ekRunTime);
        return false;
      }
      if (n != 1) {
        top_ = base;
        Report(emBadArguments, ekRunTime);
        return false;
      }
    }
  } else if (hasArgs) {
    int n = EvalOnStack(site.Args);
    if (n < 0) {
      if (noValueIsBadArguments) Report(emBadArguments, ekRunTime);
      return false;
    }
    if (size_t(n) != proc.Params.size()) {
      top_ = base;
      Report(emBadArguments, ekRunTime);
      return false;
    }
  }
  if (callsLeft_ <= 0 || StackShort()) {
    top_ = base;
    HaltOnSeriousError("Stack overflow");
    return false;
  }
  const size_t count = proc.Params.size();
  for (size_t i = 0; i < count; ++i) SwapValues(proc.Params[i]->Value, stack_[base + i]);
  --callsLeft_;
  const bool ok = RunBody(*proc.Code);
  ++callsLeft_;
  // Swapped back in reverse so that a variable named twice in the header gets its own value.
  for (size_t i = count; i-- > 0;) SwapValues(proc.Params[i]->Value, stack_[base + i]);
  top_ = base;
  return ok;
}

int TRuntime::EvalRange(const TExp* begin, const TExp* end, size_t room) {
  const size_t base = top_;
  // Room for the most values the chain holds at once is made once, so pushes need no check.
  // Slots are addressed through st, refreshed after anything that may grow the stack (a user
  // call).
  if (top_ + room > stackSize_) {
    stack_.resize(top_ + room + 64);
    stackSize_ = stack_.size();
  }
  TValue* st = stack_.data();
  size_t top = top_;
  // The commonest chain, two integer operands and an operator ("i < n", "n - 1"), without
  // the general loop.
  if (end - begin == 3 && IsLeafClass(kNodeClass[begin->Kind()]) && Quick(begin, 3, st[top])) {
    top_ = top + 1;
    return 1;
  }
  auto fail = [&]() {
    top_ = base;
    return -1;
  };
  // Threaded: the code of each node goes straight on to the next node's. One code per node
  // class, in TNodeClass's order.
  static const void* const kCode[] = {&&Other, &&Var, &&Literal, &&Call, &&Binary};
  static_assert(std::size(kCode) == size_t(TNodeClass::Count));
  const TExp* node = begin;
#define KV_NEXT                                    \
  do {                                             \
    if (++node == end) goto Done;                  \
    goto* kCode[size_t(kNodeClass[node->Kind()])]; \
  } while (0)
  if (node == end) goto Done;
  goto* kCode[size_t(kNodeClass[node->Kind()])];
Var:
  LoadSlot(st[top++], node->Var()->Value);
  KV_NEXT;
Literal:
  LoadSlot(st[top++], *node->Lit());
  KV_NEXT;
Call:
  top_ = top;
  if (!CallUserHere(*node->Call(), true)) return fail();
  st = stack_.data();
  if (result_)
    LoadSlot(st[top++], *result_);
  else
    st[top++].SetNone();
  KV_NEXT;
Binary : {
  // The parser reports every missing operand, so a chain that runs always has both; the
  // check keeps a damaged chain from reading below the evaluation's base.
  if (top < base + 2) [[unlikely]] {
    Report(emBadExpressionStructure, ekGrammar);
    return fail();
  }
  const uint8_t k = node->Kind();
  TValue& l = st[top - 1];
  TValue& io = st[top - 2];
  --top;
  if (!(l.Kind == kInt && io.Kind == kInt && IntOpInPlace(k, l.Int, io.Int, io))) {
    TOpFault f;
    if (!ApplyBinary(k, l, io, env_, f)) {
      ReportFault(f);
      return fail();
    }
  }
  KV_NEXT;
}
Other : {
  const uint8_t k = node->Kind();
  // Leaf operators come only in long runs of leaves: out of the common operators' way. The
  // leaf is read in its turn into the slot above the left operand (the chain's depth counts
  // it).
  if (k & kNodeLeafOp) {
    LoadSlot(st[top++], *node->Lit());
    if (!ApplyLeafOp(k, st + top, top - base)) return fail();
    --top;
    KV_NEXT;
  }
  if (k >= tkShowAxis && k <= tkConnected) {
    top_ = top;
    if (!PushSetting(k, st[top++])) return fail();
    KV_NEXT;
  }
  if (IsUnaryOp(k)) {
    if (top < base + 1) {
      Report(emBadExpressionStructure, ekGrammar);
      return fail();
    }
    if (k == kFnGetTickCount) env_.TickCount = host_.TickCount();
    {
      TOpFault f;  // gone before the jump on
      if (!ApplyUnary(k, st[top - 1], env_, f)) {
        ReportFault(f);
        if (!f.GoesOn || stopped_) return fail();
      }
    }
    KV_NEXT;
  }
  Report(emBadExpressionStructure, ekGrammar);
  return fail();
}
#undef KV_NEXT
Done:
  top_ = top;
  return int(top - base);
}

[[gnu::noinline]] bool TRuntime::ApplyLeafOp(uint8_t kind, TValue* top, size_t values) {
  if (values < 2) [[unlikely]] {
    Report(emBadExpressionStructure, ekGrammar);
    return false;
  }
  TValue& lower = top[-2];
  TValue& upper = top[-1];
  // The left operand lies below the right one: exchanged, they are where Binary has them.
  SwapValues(lower, upper);
  const uint8_t k = kind & uint8_t(~kNodeLeafOp);
  if (upper.Kind == kInt && lower.Kind == kInt && IntOpInPlace(k, upper.Int, lower.Int, lower))
    return true;
  TOpFault f;
  if (ApplyBinary(k, upper, lower, env_, f)) return true;
  ReportFault(f);
  return false;
}

bool TRuntime::EvalOne(const TExpr& chain, TValue& v) {
  const size_t base = top_;
  int n = EvalOnStack(chain);
  if (n <= 0) return false;
  v.Assign(stack_[base]);
  top_ = base;
  return true;
}

}  // namespace kv::lang
