// The evaluator's fast paths, shared by the evaluator and the executor so that both inline
// them: loading a value into a slot, integer operators in place, and chains too simple to
// need the value stack.
#pragma once

#include <cstdint>

#include "lang/Builtins.h"
#include "lang/IntForm.h"
#include "lang/Runtime.h"

namespace kv {

// Copies a value into a stack slot; only a string value touches the slot's string.
inline void LoadSlot(TValue& slot, const TValue& v) {
  slot.Kind = v.Kind;
  switch (v.Kind) {
    case kInt:
      slot.Int = v.Int;
      break;
    case kReal:
      slot.Real = v.Real;
      break;
    case kBool:
      slot.Bool = v.Bool;
      break;
    case kStr:
      slot.Str = v.Str;
      break;
    default:
      break;
  }
}

// The one integer fast path of the evaluator and the executor: integer operators computed in
// place, without a call (wrapping arithmetic, truncating division, comparisons, bitwise And
// and Or, shifts). False when the operation needs the general path (a zero divisor, the one
// overflowing division, or an operator that is not here).
inline bool IntOpInPlace(uint8_t k, int32_t a, int32_t b, TValue& io) {
  switch (k) {
    case kOpAdd:
      io.SetInt(int32_t(uint32_t(a) + uint32_t(b)));
      return true;
    case kOpSub:
      io.SetInt(int32_t(uint32_t(a) - uint32_t(b)));
      return true;
    case kOpMul:
      io.SetInt(int32_t(uint32_t(a) * uint32_t(b)));
      return true;
    case kOpDiv:
      if (b == 0 || (a == INT32_MIN && b == -1)) return false;
      io.SetInt(a / b);
      return true;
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
      io.SetInt(a & b);
      return true;
    case kOpOr:
      io.SetInt(a | b);
      return true;
    case kFnShL:
      io.SetInt(int32_t(uint32_t(a) << (uint32_t(b) & 31u)));
      return true;
    case kFnShR:
      io.SetInt(int32_t(uint32_t(a) >> (uint32_t(b) & 31u)));
      return true;
    default:
      return false;
  }
}

inline bool TRuntime::Quick(const TExpr& e, TValue& out) {
  return Quick(e.Nodes.data(), e.Nodes.size(), out);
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
             IntOpInPlace(p[2].Kind, l->Int, r->Int, out);
    }
    default:
      return false;
  }
}

inline bool TRuntime::IntChain(const TExpr& e, TValue& out) { return RunIntForm(e, out); }

}  // namespace kv
