// The evaluator: reduces a postfix chain on a value stack. Operands come before their operator,
// the right one first, so when an operator is reached the left operand is on top and the right
// one just below it; the result takes the right operand's slot. The stack's slots are reused
// from one evaluation to the next, so the integer path allocates nothing.
#include <chrono>

#include "lang/Runtime.h"
#include "lang/RuntimeInline.h"
#include "platform/WorkerThread.h"

namespace kv {

TRuntime::TRuntime(TProgram& program, TRunHost& host, TRoboLink robot)
    : Program(program), Host(host), Attention(host.AttentionFlag()), Robot(std::move(robot)) {
  Env.Separator = RegionalDecimalSeparator();
  // Seeded once per run: reseeding before every call would repeat values within a tick.
  std::random_device device;
  std::seed_seq seed{device(), device(),
                     uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())};
  Rng.seed(seed);
  Env.Rng = &Rng;
  Stack.resize(256);
  StackSize = Stack.size();
}

void TRuntime::Report(int code, int kind, const std::string& detail) {
  // A report reaches outside the program: it waits at a safe point like the statements that do.
  if (IsStopped || !SafePoint()) return;
  static const std::string kNoFile;
  if (!Last) {
    Host.ReportError(code, kind, detail, 0, 0, kNoFile);
    return;
  }
  Host.ReportError(code, kind, detail, Last->Line, Last->Col, Last->File ? *Last->File : kNoFile);
}

void TRuntime::Fail36(const std::string& what) {
  if (IsStopped) return;
  Report(36, 2, what);
  (void)Host.Beep(400, 100);
  Host.Halt();
  IsStopped = true;
}

void TRuntime::ReportFault(const TOpFault& f) {
  if (f.Halts)
    Fail36(f.Detail);
  else
    Report(f.Code, f.Kind, f.Detail);
}

bool TRuntime::PushSetting(uint8_t code, TValue& slot) {
  if (!SafePoint()) return false;  // a read of the robot window reaches outside the program
  switch (code) {
    case 69:
      slot.SetBool(Robot.Read(true, [](TRoboOps& r) { return r.TracerEnabled(); }));
      break;
    case 70:
      Report(55, 3);
      return false;
    case 71:
      slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetX(); }));
      break;
    case 72:
      slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetY(); }));
      break;
    case 73:
      slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetZ(); }));
      break;
    case 74:
      slot.SetReal(Robot.Read(0.0, [](TRoboOps& r) { return r.GripperOpening(); }));
      break;
    case 75:
      slot.SetBool(Robot.Read(false, [](TRoboOps& r) { return r.Connected(); }));
      break;
    default:
      slot.SetNone();
      break;  // the write-only settings 64..68 cannot be read
  }
  return true;
}

bool TRuntime::CallUser(const TCallSite& site, bool argFailureIs41) {
  return CallUserHere(site, argFailureIs41);
}

// Inlined into the evaluator's loop: one native frame less for every call of the language,
// which is what a deep recursion pays for most (returns the processor cannot predict).
[[gnu::always_inline]] inline bool TRuntime::CallUserHere(const TCallSite& site,
                                                          bool argFailureIs41) {
  const TProc& proc = *site.Proc;
  const bool hasArgs = site.HasArgs;
  if (hasArgs == proc.Params.empty()) {
    Report(41, 3);
    return false;
  }
  const size_t base = Top;
  if (hasArgs && proc.Params.size() == 1) {
    // One argument of the simplest shape goes straight into its slot.
    if (Top >= StackSize) {
      Stack.resize(Top + 64);
      StackSize = Stack.size();
    }
    if (Quick(site.Args, Stack[Top])) {
      ++Top;
    } else {
      int n = EvalOnStack(site.Args);
      if (n < 0) {
        if (argFailureIs41) Report(41, 3);
        return false;
      }
      if (n != 1) {
        Top = base;
        Report(41, 3);
        return false;
      }
    }
  } else if (hasArgs) {
    int n = EvalOnStack(site.Args);
    if (n < 0) {
      if (argFailureIs41) Report(41, 3);
      return false;
    }
    if (size_t(n) != proc.Params.size()) {
      Top = base;
      Report(41, 3);
      return false;
    }
  }
  // The stack is measured every few levels: the frames of one level are far below the
  // reserve.
  if (Depth >= MaxDepth || ((Depth & 7) == 0 && StackBytesLeft() < kStackReserve)) {
    Top = base;
    Fail36("Stack overflow");
    return false;
  }
  const size_t count = proc.Params.size();
  for (size_t i = 0; i < count; ++i) SwapValues(proc.Params[i]->Value, Stack[base + i]);
  ++Depth;
  // A failure or Break inside the body ends the body only. The caller's statement is the last
  // position again afterwards, so that its own later errors point at it, not into the body.
  const TStmt* caller = Last;
  (void)ExecBlock(proc.Body);
  Last = caller;
  --Depth;
  // Swapped back in reverse so that a variable named twice in the header gets its own value.
  for (size_t i = count; i-- > 0;) SwapValues(proc.Params[i]->Value, Stack[base + i]);
  Top = base;
  return !IsStopped;
}

int TRuntime::EvalRange(const TExp* begin, const TExp* end) {
  const size_t base = Top;
  // A chain pushes at most one value per node: room for all of it is made once, so pushes
  // need no check. Slots are addressed through st, refreshed after anything that may grow
  // the stack (a user call).
  if (Top + size_t(end - begin) > StackSize) {
    Stack.resize(Top + size_t(end - begin) + 64);
    StackSize = Stack.size();
  }
  TValue* st = Stack.data();
  size_t top = Top;
  // The commonest chain, two integer operands and an operator ("i < n", "n - 1"), without
  // the general loop.
  if (end - begin == 3) {
    const TValue* r = begin[0].Kind == kNodeVarRef ? &begin[0].Var->Value
                      : begin[0].Kind == kInt      ? &begin[0].Literal
                                                   : nullptr;
    const TValue* l = begin[1].Kind == kNodeVarRef ? &begin[1].Var->Value
                      : begin[1].Kind == kInt      ? &begin[1].Literal
                                                   : nullptr;
    if (r && l && r->Kind == kInt && l->Kind == kInt &&
        IntOpInPlace(begin[2].Kind, l->Int, r->Int, st[top])) {
      Top = top + 1;
      return 1;
    }
  }
  auto fail = [&]() {
    Top = base;
    return -1;
  };
  for (const TExp* node = begin; node != end; ++node) {
    const TExp& n = *node;
    const uint8_t k = n.Kind;
    switch (k) {
      case kNodeVarRef:
        LoadSlot(st[top++], n.Var->Value);
        continue;
      case kInt:
      case kStr:
      case kReal:
      case kBool:
        LoadSlot(st[top++], n.Literal);
        continue;
      case kNodeUserCall: {
        Top = top;
        if (!CallUserHere(*n.Call, true)) return fail();
        st = Stack.data();
        TVar* result = Program.ResultVar();
        if (result)
          LoadSlot(st[top++], result->Value);
        else
          st[top++].SetNone();
        continue;
      }
      default:
        break;
    }
    if (k >= 64 && k <= 75) {
      Top = top;
      if (!PushSetting(k, st[top++])) return fail();
      continue;
    }
    if (IsBinaryCode(k)) {
      // The parser reports every missing operand, so a chain that runs always has both; the
      // check keeps a damaged chain from reading below the evaluation's base.
      if (top < base + 2) {
        Report(47, 1);
        return fail();
      }
      TValue& l = st[top - 1];
      TValue& io = st[top - 2];
      --top;
      if (l.Kind == kInt && io.Kind == kInt && IntOpInPlace(k, l.Int, io.Int, io)) continue;
      TOpFault f;
      if (!ApplyBinary(k, l, io, Env, f)) {
        ReportFault(f);
        return fail();
      }
      continue;
    }
    if (IsUnaryCode(k)) {
      if (top < base + 1) {
        Report(47, 1);
        return fail();
      }
      if (k == kFnGetTickCount) Env.TickCount = Host.TickCount();
      TOpFault f;
      if (!ApplyUnary(k, st[top - 1], Env, f)) {
        ReportFault(f);
        if (!f.GoesOn || IsStopped) return fail();
      }
      continue;
    }
    Report(47, 1);
    return fail();
  }
  Top = top;
  return int(top - base);
}

bool TRuntime::EvalOne(const TExpr& chain, TValue& v) {
  const size_t base = Top;
  int n = EvalOnStack(chain);
  if (n <= 0) return false;
  v.Assign(Stack[base]);
  Top = base;
  return true;
}

bool TRuntime::Eval(const TExpr& chain, std::vector<TValue>& out) {
  const size_t base = Top;
  int n = EvalOnStack(chain);
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) out.push_back(Stack[base + size_t(i)]);
  Top = base;
  return true;
}

}  // namespace kv
