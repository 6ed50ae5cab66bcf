// The evaluator: reduces a postfix chain on a value stack. Operands come before their operator,
// the right one first, so when an operator is reached the left operand is on top and the right
// one just below it; the result takes the right operand's slot. The stack's slots are reused
// from one evaluation to the next, so the integer path allocates nothing.
#include "lang/Runtime.h"

#include <chrono>

#include "platform/WorkerThread.h"

namespace kv {

TRuntime::TRuntime(TProgram& program, TRunHost& host, TRoboLink robot)
    : Program(program), Host(host), Robot(std::move(robot)) {
  Env.Separator = RegionalDecimalSeparator();
  // Seeded once per run: reseeding before every call would repeat values within a tick.
  std::random_device device;
  std::seed_seq seed{device(), device(),
                     uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())};
  Rng.seed(seed);
  Env.Rng = &Rng;
  Stack.resize(64);
}

void TRuntime::Report(int code, int kind, const std::string& detail) {
  if (IsStopped) return;
  static const std::string kNoFile;
  Host.ReportError(code, kind, detail, LastLine, LastCol, LastFile ? *LastFile : kNoFile);
}

void TRuntime::Fail36(const std::string& what) {
  if (IsStopped) return;
  Report(36, 2, what);
  (void)Host.Beep(400, 100);
  Host.Halt();
  IsStopped = true;
}

void TRuntime::ReportFault(const TOpFault& f) {
  if (f.Code == 36) Fail36(f.Detail);
  else Report(f.Code, f.Kind, f.Detail);
}

bool TRuntime::PushSetting(uint8_t code, TValue& slot) {
  switch (code) {
    case 69: slot.SetBool(Robot.Read(true, [](TRoboOps& r) { return r.TracerEnabled(); })); break;
    case 70: Report(55, 3); return false;
    case 71: slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetX(); })); break;
    case 72: slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetY(); })); break;
    case 73: slot.SetReal(Robot.Read(0.0f, [](TRoboOps& r) { return r.TargetZ(); })); break;
    case 74: slot.SetReal(Robot.Read(0.0, [](TRoboOps& r) { return r.GripperOpening(); })); break;
    case 75: slot.SetBool(Robot.Read(false, [](TRoboOps& r) { return r.Connected(); })); break;
    default: slot.SetNone(); break;  // the write-only settings 64..68 cannot be read
  }
  return true;
}

bool TRuntime::CallUser(const TCallSite& site, bool argFailureIs41) {
  const TProc& proc = *site.Proc;
  const bool hasArgs = site.HasArgs;
  if (hasArgs == proc.Params.empty()) {
    Report(41, 3);
    return false;
  }
  const size_t base = Top;
  if (hasArgs) {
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
  if (Depth >= MaxDepth || StackBytesLeft() < kStackReserve) {
    Top = base;
    Fail36("Stack overflow");
    return false;
  }
  const size_t count = proc.Params.size();
  for (size_t i = 0; i < count; ++i) SwapValues(proc.Params[i]->Value, Stack[base + i]);
  ++Depth;
  // A failure or Break inside the body ends the body only.
  (void)ExecBlock(proc.Body);
  --Depth;
  // Swapped back in reverse so that a variable named twice in the header gets its own value.
  for (size_t i = count; i-- > 0;) SwapValues(proc.Params[i]->Value, Stack[base + i]);
  Top = base;
  return !IsStopped;
}

int TRuntime::EvalOnStack(const TExpr& chain) {
  return EvalRange(chain.Nodes.data(), chain.Nodes.data() + chain.Nodes.size());
}

int TRuntime::EvalRange(const TExp* begin, const TExp* end) {
  const size_t base = Top;
  auto push = [this]() -> TValue& {
    if (Top == Stack.size()) Stack.emplace_back();
    return Stack[Top++];
  };
  auto fail = [&]() {
    Top = base;
    return -1;
  };
  for (const TExp* node = begin; node != end; ++node) {
    const TExp& n = *node;
    const uint8_t k = n.Kind;
    if (k == kNodeVarRef) {
      push().Assign(n.Var->Value);
      continue;
    }
    if (k == kInt || k == kStr || k == kReal || k == kBool) {
      push().Assign(n.Literal);
      continue;
    }
    if (k == kNodeUserCall) {
      if (!CallUser(*n.Call, true)) return fail();
      TVar* result = Program.ResultVar();
      TValue& slot = push();
      if (result) slot.Assign(result->Value);
      else slot.SetNone();
      continue;
    }
    if (k >= 64 && k <= 75) {
      if (!PushSetting(k, push())) return fail();
      continue;
    }
    if (IsBinaryCode(k)) {
      // The parser reports every missing operand, so a chain that runs always has both; the
      // check keeps a damaged chain from reading below the evaluation's base.
      if (Top < base + 2) {
        Report(47, 1);
        return fail();
      }
      TValue& l = Stack[Top - 1];
      TValue& io = Stack[Top - 2];
      --Top;
      if (l.Kind == kInt && io.Kind == kInt) {
        // The integer fast path: wrapping arithmetic and comparisons without a call.
        const int32_t a = l.Int, b = io.Int;
        switch (k) {
          case kOpAdd: io.Int = int32_t(uint32_t(a) + uint32_t(b)); continue;
          case kOpSub: io.Int = int32_t(uint32_t(a) - uint32_t(b)); continue;
          case kOpMul: io.Int = int32_t(uint32_t(a) * uint32_t(b)); continue;
          case kOpLess: io.SetBool(a < b); continue;
          case kOpLessEq: io.SetBool(a <= b); continue;
          case kOpGreater: io.SetBool(a > b); continue;
          case kOpGreaterEq: io.SetBool(a >= b); continue;
          case kOpEqual: io.SetBool(a == b); continue;
          case kOpNotEqual: io.SetBool(a != b); continue;
          default: break;
        }
      }
      TOpFault f;
      if (!ApplyBinary(k, l, io, Env, f)) {
        ReportFault(f);
        return fail();
      }
      continue;
    }
    if (IsUnaryCode(k)) {
      if (Top < base + 1) {
        Report(47, 1);
        return fail();
      }
      if (k == kFnGetTickCount) Env.TickCount = Host.TickCount();
      TOpFault f;
      if (!ApplyUnary(k, Stack[Top - 1], Env, f)) {
        ReportFault(f);
        if (!f.GoesOn || IsStopped) return fail();
      }
      continue;
    }
    Report(47, 1);
    return fail();
  }
  return int(Top - base);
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
