// The evaluator's fast paths, shared by the evaluator and the executor so that both inline
// them: loading a value into a slot, integer operators in place, and chains too simple to
// need the value stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lang/Builtins.h"
#include "lang/IntArith.h"
#include "lang/IntForm.h"
#include "lang/Runtime.h"

namespace kv::lang {

// The members of a value before its string (kind, truth, integer, real), kept aside in two
// words while a call holds a parameter that has no string, or copied as two words.
struct TPlainValue {
  uint64_t Words[2];
};
static_assert(offsetof(TValue, Str) >= sizeof(TPlainValue));

[[gnu::always_inline]] inline TPlainValue SavePlain(const TValue& v) {
  TPlainValue p;
  std::memcpy(&p, static_cast<const void*>(&v), sizeof p);
  return p;
}

[[gnu::always_inline]] inline void RestorePlain(TValue& v, const TPlainValue& p) {
  std::memcpy(static_cast<void*>(&v), &p, sizeof p);
}

// Copies a value into a stack slot; only a string value touches the slot's string. The
// members that hold no string are copied whatever the kind, as two words without a branch.
[[gnu::always_inline]] inline void LoadSlot(TValue& slot, const TValue& v) {
  RestorePlain(slot, SavePlain(v));
  if (v.Kind == kStr) [[unlikely]]
    slot.Str = v.Str;
}

// The one integer fast path of the evaluator and the executor: integer operators computed in
// place, without a call, by the language's integer rules (lang/IntArith.h). False when the
// operation needs the general path (a division that DivFault stops, or an operator that is not
// here).
inline bool IntOpInPlace(uint8_t k, int32_t a, int32_t b, TValue& io) {
  switch (k) {
    case kOpAdd:
      io.SetInt(intarith::Add(a, b));
      return true;
    case kOpSub:
      io.SetInt(intarith::Sub(a, b));
      return true;
    case kOpMul:
      io.SetInt(intarith::Mul(a, b));
      return true;
    case kOpDiv: {
      int32_t q;
      if (!intarith::Div(a, b, q)) return false;
      io.SetInt(q);
      return true;
    }
    case kOpLess:
      io.SetBool(a < b);
      return true;
    case kOpLessEq:
      io.SetBool(a <= b);
      return true;
    case kOpGreater:
      io.SetBool(a > b);
      return true;
    case kOpGreaterEq:
      io.SetBool(a >= b);
      return true;
    case kOpEqual:
      io.SetBool(a == b);
      return true;
    case kOpNotEqual:
      io.SetBool(a != b);
      return true;
    case kOpAnd:
      io.SetInt(intarith::And(a, b));
      return true;
    case kOpOr:
      io.SetInt(intarith::Or(a, b));
      return true;
    case kFnShL:
      io.SetInt(intarith::ShL(a, b));
      return true;
    case kFnShR:
      io.SetInt(intarith::ShR(a, b));
      return true;
    default:
      return false;
  }
}

// Moves an evaluated value into a variable: a string is handed over by swapping buffers, and
// the slot keeps the old text until reused.
inline void StoreResult(TValue& target, TValue& v) {
  target.Kind = v.Kind;
  switch (v.Kind) {
    case kInt:
      target.Int = v.Int;
      break;
    case kReal:
      target.Real = v.Real;
      break;
    case kBool:
      target.Bool = v.Bool;
      break;
    case kStr:
      target.Str.swap(v.Str);
      break;
    default:
      break;
  }
}

inline bool TRuntime::Quick(const TExpr& e, TValue& out) {
  return Quick(e.NodeData, e.NodeCount, out);
}

inline bool TRuntime::Quick(const TExp* p, size_t count, TValue& out) {
  switch (count) {
    case 1:
      if (const TValue* v = LeafValue(p[0])) {
        LoadSlot(out, *v);
        return true;
      }
      return false;
    case 3: {
      const TValue* r = LeafValue(p[0]);
      const TValue* l = LeafValue(p[1]);
      return r && l && r->Kind == kInt && l->Kind == kInt &&
             IntOpInPlace(p[2].Kind(), l->Int, r->Int, out);
    }
    default:
      return false;
  }
}

[[gnu::always_inline]] inline bool TRuntime::RunBody(const TStmtCode& body) {
  // A failure or Break inside the body ends the body only. The caller's statement is the last
  // position again afterwards, so that its own later errors point at it, not into the body.
  const TStmt* caller = last_;
  const bool ranToEnd = RunCode(body);
  last_ = caller;
  // The code returns false whenever the run has stopped, so only then is the flag read.
  return ranToEnd || !stopped_;
}

// Looks at a call site on its first call: can its one argument be read ahead as an integer?
// A compact integer form it needs is made in arena.
void NoteCallSite(const TCallSite& site, TArena& arena);

// The argument of a site noted OneIntArg; false when it is not an integer this time (or the form
// meets a doubt): the general path then computes it, which only reads.
[[gnu::always_inline]] inline bool IntArg(const TCallSite& site, int32_t& v) {
  const TValue* a = site.ArgA;
  const uint8_t op = site.ArgOp;
  // A leaf plus or minus a literal first: the commonest argument after a lone leaf.
  if (op == (kIbAdd | kArgLitB)) [[likely]] {
    if (a->Kind != kInt) return false;
    v = intarith::Add(a->Int, site.ArgLit);
    return true;
  }
  if (!a) {
    int32_t w;  // kept apart, so that v can stay in a register
    if (!RunIntSteps(site.ArgForm->Steps, w)) return false;
    v = w;
    return true;
  }
  if (a->Kind != kInt) return false;
  v = a->Int;
  const TValue* b = site.ArgB;
  if (!b) return true;
  if (b->Kind != kInt) return false;
  switch (op & ~kArgLitB) {
    case kIbSub:
      return intform::Apply<kIbSub>(v, b->Int);
    case kIbAdd:
      return intform::Apply<kIbAdd>(v, b->Int);
    case kIbMul:
      return intform::Apply<kIbMul>(v, b->Int);
    case kIbAnd:
      return intform::Apply<kIbAnd>(v, b->Int);
    default:
      break;
  }
  return intform::Apply<kIbOr>(v, b->Int);
}

// The commonest call, of a site noted OneIntArg, inlined into the evaluator's loop and the
// executor's steps: one native frame less for every call of the language, which is what a deep
// recursion pays for most (returns the processor cannot predict). Any other call goes to
// CallUserGeneral.
[[gnu::always_inline]] inline bool TRuntime::CallUserHere(const TCallSite& site,
                                                          bool noValueIsBadArguments) {
  // A leaf plus a literal is an argument only of a site noted OneIntArg: its test comes first.
  if (site.ArgOp == (kIbAdd | kArgLitB) || site.Note == TCallNote::OneIntArg) {
    // One integer argument into a parameter that holds no string: the parameter's former
    // value waits in locals instead of a slot of the value stack.
    TValue& param = *site.Param;
    int32_t arg;
    if (param.Kind != kStr && IntArg(site, arg)) {
      if (--callsLeft_ < 0 || StackShort()) [[unlikely]] {
        ++callsLeft_;
        return CallUserGeneral(site, noValueIsBadArguments);
      }
      const TPlainValue saved = SavePlain(param);
      param.SetInt(arg);
      const bool ok = RunBody(*site.Proc->Code);  // made when the site was noted
      RestorePlain(param, saved);
      ++callsLeft_;
      return ok;
    }
  }
  return CallUserGeneral(site, noValueIsBadArguments);
}

[[gnu::always_inline]] inline bool TRuntime::PushOperand(const TExp& e) {
  if (e.Kind() == kNodeUserCall) {
    if (!CallUserHere(*e.Call(), true)) return false;
    TValue& slot = stack_[top_++];
    if (result_)
      LoadSlot(slot, *result_);
    else
      slot.SetNone();
    return true;
  }
  LoadSlot(stack_[top_++], *LeafValue(e));
  return true;
}

}  // namespace kv::lang
