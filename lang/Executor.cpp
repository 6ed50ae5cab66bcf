// The executor: runs statement lists. Sections: lists and control flow; assignment, output and
// input; calls; Sleep and Beep; the robot statements and settings.
//
// Break: Break ends the innermost running list; If passes it on at once; While honours it after
// its body; Call and Case pass it on without ending their own list. Failure: a failed
// statement fails every enclosing If and While up to the body that holds them; a procedure
// body or Case arm that fails stops only itself.
#include <new>
#include <span>

#include "lang/IntArith.h"
#include "lang/IntForm.h"
#include "lang/Runtime.h"
#include "lang/RuntimeInline.h"
#include "platform/WorkerThread.h"

namespace kv::lang {

namespace {
const char* const kSyncStart = "Synchroning, this operation will take 1~4 minutes.";
const char* const kSyncDone = "Synchronization completed.";
}  // namespace

bool TRuntime::RunMain() {
  const size_t left = StackBytesLeft();
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  stackFloor_ = left >= (size_t(1) << 40) || left > here ? 0 : here - left + kStackReserve;
  bool ok = false;
  try {
    ok = RunMainBlock();
  } catch (const std::bad_alloc&) {
    // Reported at the running statement like the string-length limit, once the values the
    // statement was building are gone.
    std::vector<TValue>().swap(stack_);
    top_ = stackSize_ = 0;
    HaltOnSeriousError("Out of memory");
    return false;
  }
  if (!stopped_ && break_) Report(emBreakOutsideLoop, ekRunTime);
  return ok && !stopped_;
}

bool TRuntime::RunMainBlock() {
  // A stretch holds statements up to about this many steps (one statement at least, however
  // many steps it takes).
  constexpr size_t kStretchSteps = 4096;
  const TStmtList& main = program_.Main;
  TStretch stretch;
  const TStmt* next = main.front();
  size_t left = main.size();
  while (left > 0) {
    stretch.First = next;
    stretch.Statements = 0;
    stretch.Steps = 0;
    const TStmt* last = nullptr;
    do {
      stretch.Steps += StepCount(*next);
      ++stretch.Statements;
      last = next;
      next = next->Next;
      --left;
    } while (left > 0 && stretch.Steps + StepCount(*next) <= kStretchSteps);
    TStmtCode code;
    MakeStretchCode(stretch, stretchSteps_, code, program_.Arena());
    if (!RunCode(code)) return false;
    // A Break (or a Break left pending by an If) ended the whole block.
    if (endedAt_ == code.Steps + BreakEndOf(stretch)) return true;
    stretch.AfterIf = last->Kind == TStmtKind::If;
  }
  return true;
}

namespace {

// The two-leaf steps of the code: the step's operator on two integers.
template <int Op>
[[gnu::always_inline]] inline int32_t IntResult(int32_t a, int32_t b) {
  (void)intform::Apply<Op>(a, b);  // never fails for the operators these steps take
  return a;
}

}  // namespace

bool TRuntime::RunCode(const TStmtCode& code) {
  // Threaded: each step's code goes on to the next step itself, through the address that
  // the step carries, which does the step's entry as well: a statement's code (from kStmtOp)
  // first looks whether the host wants attention (then it goes through Entry, for the safe
  // point) and takes its position, a loop's end first looks for a pending Break; any other
  // entry goes through Entry. A step without an entry has nothing to do there, so going on to
  // it looks at nothing.
  static const void* const kOp[] = {
      &&Stmt,      &&Assign,     &&AssignLeaf,  &&AssignAdd,     &&AssignSub, &&AssignMul,
      &&AssignAnd, &&AssignOr,   &&AssignForm,  &&AssignCalls,   &&Break,     &&Test,
      &&TestLess,  &&TestLessEq, &&TestGreater, &&TestGreaterEq, &&TestEqual, &&TestNotEqual,
      &&TestForm,  &&Jump,       &&End,
  };
  static const void* const kStmtOp[] = {
      &&S_Stmt,          &&S_Assign,    &&S_AssignLeaf,   &&S_AssignAdd,  &&S_AssignSub,
      &&S_AssignMul,     &&S_AssignAnd, &&S_AssignOr,     &&S_AssignForm, &&S_AssignCalls,
      &&S_Break,         &&S_Test,      &&S_TestLess,     &&S_TestLessEq, &&S_TestGreater,
      &&S_TestGreaterEq, &&S_TestEqual, &&S_TestNotEqual, &&S_TestForm,   &&Entry,
      &&Entry,
  };
  // A loop's end is a test (TStepOp::Test and after): its code first looks for a pending Break.
  static const void* const kLoopEndOp[] = {
      &&L_Test,          &&L_TestLess,  &&L_TestLessEq,   &&L_TestGreater,
      &&L_TestGreaterEq, &&L_TestEqual, &&L_TestNotEqual, &&L_TestForm,
  };
  static_assert(sizeof kOp / sizeof kOp[0] == size_t(TStepOp::End) + 1);
  static_assert(sizeof kStmtOp / sizeof kStmtOp[0] == size_t(TStepOp::End) + 1);
  static_assert(sizeof kLoopEndOp / sizeof kLoopEndOp[0] ==
                size_t(TStepOp::TestForm) - size_t(TStepOp::Test) + 1);
  if (!code.Linked) [[unlikely]] {
    for (const TStep& step : std::span(code.Steps, code.Count)) {
      switch (step.Entry) {
        case TStepEntry::None:
          step.Code = kOp[size_t(step.Op)];
          break;
        case TStepEntry::Statement:
          step.Code = kStmtOp[size_t(step.Op)];
          break;
        case TStepEntry::LoopEnd:
          step.Code = step.Op >= TStepOp::Test && step.Op <= TStepOp::TestForm
                          ? kLoopEndOp[size_t(step.Op) - size_t(TStepOp::Test)]
                          : &&Entry;
          break;
        default:
          step.Code = &&Entry;
          break;
      }
    }
    code.Linked = true;
  }
  const TStep* const steps = code.Steps;
  const TStep* s = steps;
  const std::atomic<bool>& attention = *attention_;  // held in a register, not read per step
  int truth;
  int32_t v;
#define KV_GO(TO)   \
  do {              \
    s = (TO);       \
    goto * s->Code; \
  } while (0)
  // A statement's own entry: the safe point through Entry while the host wants attention.
#define KV_STATEMENT                                          \
  if (attention.load(std::memory_order_acquire)) [[unlikely]] \
    goto Entry;                                               \
  last_ = s->Stmt
  KV_GO(s);
Entry:
  switch (s->Entry) {
    case TStepEntry::None:
      break;
    case TStepEntry::Statement:
      // After a stop nothing more runs; a pause holds here.
      if (!SafePoint()) return false;
      last_ = s->Stmt;
      break;
    case TStepEntry::AfterIf:
      if (break_) KV_GO(steps + s->BreakTo);  // the If's branch left a Break pending: the list ends
      if (!SafePoint()) return false;
      last_ = s->Stmt;
      break;
    case TStepEntry::LoopEnd:
    case TStepEntry::LoopEndEmpty:  // the end of a While's body
      if (break_) {
        break_ = false;
        KV_GO(steps + s->To.False);
      }
      if (s->Entry == TStepEntry::LoopEndEmpty && !SafePoint()) return false;
      break;
  }
  goto* kOp[size_t(s->Op)];

S_AssignLeaf:
  KV_STATEMENT;
AssignLeaf:
  LoadSlot(*s->Target, *s->A);
  KV_GO(s + 1);
#define KV_ASSIGN_LEAVES(STEP, OP)                                 \
  S_##STEP : KV_STATEMENT;                                         \
  STEP:                                                            \
  if (s->A->Kind == kInt && s->B->Kind == kInt) [[likely]] {       \
    s->Target->SetInt(IntResult<OP>(s->A->Int, s->B->Int));        \
  } else if (!ExecAssign(static_cast<const TAssign&>(*s->Stmt))) { \
    return false;                                                  \
  }                                                                \
  KV_GO(s + 1);
  KV_ASSIGN_LEAVES(AssignAdd, kIbAdd)
  KV_ASSIGN_LEAVES(AssignSub, kIbSub)
  KV_ASSIGN_LEAVES(AssignMul, kIbMul)
  KV_ASSIGN_LEAVES(AssignAnd, kIbAnd)
  KV_ASSIGN_LEAVES(AssignOr, kIbOr)
#undef KV_ASSIGN_LEAVES
S_AssignForm:
  KV_STATEMENT;
AssignForm:
  if (RunIntSteps(s->Form, v)) [[likely]] {
    if (s->Operator)
      s->Target->SetBool(v != 0);
    else
      s->Target->SetInt(v);
  } else if (!ExecAssign(static_cast<const TAssign&>(*s->Stmt))) {
    return false;
  }
  KV_GO(s + 1);
S_Assign:
  KV_STATEMENT;
Assign:
  if (!ExecAssignGeneral(static_cast<const TAssign&>(*s->Stmt))) return false;
  KV_GO(s + 1);
S_AssignCalls:
  KV_STATEMENT;
AssignCalls:
  if (!ExecAssignCalls(*s)) return false;
  KV_GO(s + 1);
S_Stmt:
  KV_STATEMENT;
Stmt:
  if (!Exec(*s->Stmt)) return false;
  KV_GO(s + 1);
S_Break:
  KV_STATEMENT;
Break:
  break_ = true;
  KV_GO(steps + s->BreakTo);
#define KV_TEST_LEAVES(STEP, OP)                                                          \
  L_##STEP : if (break_) [[unlikely]] goto Entry;                                         \
  goto STEP;                                                                              \
  S_##STEP : KV_STATEMENT;                                                                \
  STEP:                                                                                   \
  if (s->A->Kind == kInt && s->B->Kind == kInt) [[likely]]                                \
    KV_GO(steps + (IntResult<OP>(s->A->Int, s->B->Int) != 0 ? s->To.True : s->To.False)); \
  goto Test;
  KV_TEST_LEAVES(TestLess, kIbLess)
  KV_TEST_LEAVES(TestLessEq, kIbLessEq)
  KV_TEST_LEAVES(TestGreater, kIbGreater)
  KV_TEST_LEAVES(TestGreaterEq, kIbGreaterEq)
  KV_TEST_LEAVES(TestEqual, kIbEqual)
  KV_TEST_LEAVES(TestNotEqual, kIbNotEqual)
#undef KV_TEST_LEAVES
L_TestForm:
  if (break_) [[unlikely]]
    goto Entry;
  goto TestForm;
S_TestForm:
  KV_STATEMENT;
TestForm:
  if (RunIntSteps(s->Form, v)) KV_GO(steps + (v != 0 ? s->To.True : s->To.False));
  goto Test;
L_Test:
  if (break_) [[unlikely]]
    goto Entry;
  goto Test;
S_Test:
  KV_STATEMENT;
Test:
  truth = Condition(StepExpr(*s));
  if (truth < 0) return false;
  KV_GO(steps + (truth != 0 ? s->To.True : s->To.False));
Jump:
  KV_GO(steps + s->To.True);
End:
  endedAt_ = s;
  return true;
#undef KV_GO
#undef KV_STATEMENT
}

// Kept out of the threaded code, whose registers the inlined calls would take.
[[gnu::noinline]] bool TRuntime::ExecAssignCalls(const TStep& s) {
  // As the evaluator runs the chain: the right operand first, then the left one above it. A
  // right operand that is a call: an integer it gives waits in a local rather than in a slot,
  // and with an integer left operand the result goes straight to the target. A call that
  // could not run leaves the value stack's top where it found it (after a stop nothing reads
  // it).
  const TCallSite* rightCall = s.RightCall;
  if (!rightCall) return AssignCallsOnStack(s, 0, 0, nullptr);
  if (!CallUserHere(*rightCall, true)) [[unlikely]] {
    Report(emBadExpressionStructure, ekRunTime);
    return false;
  }
  const TValue* r = result_;
  if (!r || r->Kind != kInt) [[unlikely]]
    return AssignCallsOnStack(s, 1, 0, r);
  const int32_t right = r->Int;
  const TValue* l;
  if (const TCallSite* leftCall = s.LeftCall) {
    if (!CallUserHere(*leftCall, true)) [[unlikely]] {
      Report(emBadExpressionStructure, ekRunTime);
      return false;
    }
    l = result_;
  } else {
    l = LeafValue(StepExpr(s).NodeData[1]);
  }
  if (l && l->Kind == kInt) [[likely]] {
    // The sum first: the commonest operator of two calls.
    const uint8_t k = s.Operator;
    if (k == kOpAdd) {
      s.Target->SetInt(intarith::Add(l->Int, right));
      return true;
    }
    if (IntOpInPlace(k, l->Int, right, *s.Target)) return true;
  }
  return AssignCallsOnStack(s, 2, right, l);
}

[[gnu::noinline]] bool TRuntime::AssignCallsOnStack(const TStep& s, int done, int32_t right,
                                                    const TValue* v) {
  const TExpr& e = StepExpr(s);
  const TExp* p = e.NodeData;
  const bool two = e.NodeCount == 3;
  const size_t base = top_;
  if (base + 2 > stackSize_) {
    stack_.resize(base + 2 + 64);
    stackSize_ = stack_.size();
  }
  const auto fail = [&] {
    top_ = base;
    Report(emBadExpressionStructure, ekRunTime);
    return false;
  };
  if (done == 2) {
    stack_[base].SetInt(right);
    if (v)
      LoadSlot(stack_[base + 1], *v);
    else
      stack_[base + 1].SetNone();
    top_ = base + 2;
  } else if (done == 1) {
    if (v)
      LoadSlot(stack_[base], *v);
    else
      stack_[base].SetNone();
    top_ = base + 1;
    if (!PushOperand(p[1])) return fail();
    top_ = base + 2;
  } else if (!PushOperand(p[0]) || (two && !PushOperand(p[1]))) {
    return fail();
  }
  if (two) {
    TValue& l = stack_[base + 1];
    TValue& io = stack_[base];
    const uint8_t k = p[2].Kind();
    if (!(l.Kind == kInt && io.Kind == kInt && IntOpInPlace(k, l.Int, io.Int, io)) &&
        !ApplyBinaryOrReport(k, l, io)) {
      top_ = base;
      Report(emBadExpressionStructure, ekRunTime);
      return false;
    }
  }
  StoreResult(*s.Target, stack_[base]);
  top_ = base;
  return true;
}

int TRuntime::Condition(const TExpr& e) {
  const size_t base = top_;
  if (top_ >= stackSize_) {
    stack_.resize(top_ + 64);
    stackSize_ = stack_.size();
  }
  if (Quick(e, stack_[base])) {
    const TValue& v = stack_[base];
    if (v.Kind == kBool) return v.Bool ? 1 : 0;
    if (v.Kind != kNone) return Truth(v) ? 1 : 0;
    Report(emBadCondition, ekRunTime);
    return -1;
  }
  int n = EvalOnStack(e);
  if (n <= 0) {
    Report(emBadCondition, ekRunTime);
    return -1;
  }
  const TValue& v = stack_[base];
  top_ = base;
  // A value without kind has no truth: it is as wrong a condition as one that failed.
  if (v.Kind == kNone) {
    Report(emBadCondition, ekRunTime);
    return -1;
  }
  return Truth(v) ? 1 : 0;
}

bool TRuntime::Exec(const TStmt& s) {
  switch (s.Kind) {
    case TStmtKind::Assign:
      return ExecAssign(static_cast<const TAssign&>(s));
    case TStmtKind::Exchange: {
      const TExchange& st = static_cast<const TExchange&>(s);
      SwapValues(st.Var1->Value, st.Var2->Value);
      return true;
    }
    case TStmtKind::Print:
      return ExecPrint(static_cast<const TPrint&>(s));
    case TStmtKind::Input:
      return ExecInput(static_cast<const TInput&>(s));
    case TStmtKind::Call:
      return ExecCall(static_cast<const TCall&>(s));
    case TStmtKind::Sleep: {
      int32_t ms;
      if (!ExecIntArg(static_cast<const TSleep&>(s).Expr, ms)) return false;
      if (!host_.Sleep(ms < 0 ? 0 : ms)) stopped_ = true;
      return !stopped_;
    }
    case TStmtKind::Beep: {
      const TBeep& st = static_cast<const TBeep&>(s);
      int32_t frequency, ms;
      if (!ExecIntArg(st.Frequency, frequency) || !ExecIntArg(st.Duration, ms)) return false;
      if (!host_.Beep(frequency, ms < 0 ? 0 : ms)) stopped_ = true;
      return !stopped_;
    }
    case TStmtKind::Cls:
      host_.Cls();
      return !stopped_;
    case TStmtKind::Case:
      return ExecCase(static_cast<const TCase&>(s));
    case TStmtKind::Reset:
      return ExecReset();
    case TStmtKind::FullScreen:
      return ExecFullScreen(static_cast<const TFullScreen&>(s));
    case TStmtKind::ViewConst:
      return ExecSetting(static_cast<const TViewConst&>(s));
    case TStmtKind::Rotate:
      return ExecRotate(static_cast<const TRotate&>(s));
    case TStmtKind::If:
    case TStmtKind::While:
    case TStmtKind::Break:
      break;  // laid out as steps of the list's code, which own their effect on the list
  }
  return true;
}

bool TRuntime::ExecAssign(const TAssign& s) {
  if (Quick(s.Expr, s.Var->Value)) return true;
  return ExecAssignGeneral(s);
}

[[gnu::noinline]] bool TRuntime::ExecAssignGeneral(const TAssign& s) {
  TValue& target = s.Var->Value;
  if (s.AppendsToSelf) {
    // "x := x + e": e is evaluated first and x read afterwards, as the chain would; a string x
    // takes e's text in place rather than being copied twice.
    const size_t base = top_;
    int n = EvalRange(s.Expr.NodeData, s.Expr.NodeData + s.Expr.NodeCount - 2, s.Expr.Depth);
    if (n != 1) {
      top_ = base;
      Report(emBadExpressionStructure, ekRunTime);
      return false;
    }
    TValue& r = stack_[base];
    if (target.Kind == kStr && (r.Kind == kStr || r.IsNumber()) &&
        target.Str.size() + (r.Kind == kStr ? r.Str.size() : 0) + 32 <= env_.MaxStringLength) {
      AppendValueText(target.Str, r, env_.Separator);
      top_ = base;
      return true;
    }
    TValue left;
    left.Assign(target);
    TOpFault f;
    bool ok = ApplyBinary(kOpAdd, left, r, env_, f);
    if (ok) SwapValues(target, r);
    top_ = base;
    if (!ok) {
      ReportFault(f);
      Report(emBadExpressionStructure, ekRunTime);
    }
    return ok;
  }
  const size_t base = top_;
  int n = EvalOnStack(s.Expr);
  if (n <= 0) {
    Report(emBadExpressionStructure, ekRunTime);
    return false;
  }
  StoreResult(target, stack_[base]);
  top_ = base;
  return true;
}

[[gnu::noinline]] bool TRuntime::ApplyBinaryOrReport(uint8_t kind, TValue& left, TValue& io) {
  TOpFault f;
  if (ApplyBinary(kind, left, io, env_, f)) return true;
  ReportFault(f);
  return false;
}

bool TRuntime::ExecPrint(const TPrint& s) {
  const size_t base = top_;
  int n = EvalOnStack(s.Exprs);
  if (stopped_) return false;
  std::string text;
  for (int i = 0; i < n; ++i) AppendValueText(text, stack_[base + size_t(i)], env_.Separator);
  top_ = base;
  host_.Print(text, s.NewLine);
  return !stopped_;
}

bool TRuntime::ExecInput(const TInput& s) {
  std::string current, answer;
  AppendValueText(current, s.Var->Value, env_.Separator);
  if (!host_.Input(current, answer)) {
    stopped_ = true;
    return false;
  }
  s.Var->Value.SetStr(answer);
  return true;
}

bool TRuntime::ExecCall(const TCall& s) {
  // A failure or Break inside the body ends the body only: the Call itself succeeds.
  return CallUser(s.Site, false);
}

bool TRuntime::ExecCase(const TCase& s) {
  TValue selector;
  if (!EvalOne(s.Selector, selector)) return false;
  for (const TCaseValue& arm : std::span(s.Arms, s.ArmCount)) {
    TValue v;
    if (!EvalOne(arm.Value, v)) return false;
    if (v.Kind != selector.Kind || v.Kind == kNone) continue;
    bool equal = false;
    switch (v.Kind) {
      case kStr:
        equal = v.Str == selector.Str;
        break;
      case kReal:
        equal = v.Real == selector.Real;
        break;
      case kInt:
        equal = v.Int == selector.Int;
        break;
      default:
        equal = v.Bool == selector.Bool;
        break;
    }
    if (!equal) continue;
    // A failure or Break inside the arm ends the arm only.
    (void)ExecBlock(arm.Block, arm.Code);
    return !stopped_;
  }
  return true;
}

bool TRuntime::ExecIntArg(const TExpr& e, int32_t& out) {
  TValue v;
  if (!EvalOne(e, v)) {
    Report(emBadArguments, ekRunTime);
    return false;
  }
  if (v.Kind != kInt) {
    Report(emNoInteger, ekRunTime);
    return false;
  }
  out = v.Int;
  return true;
}

bool TRuntime::ExecRotate(const TRotate& s) {
  int32_t joint;
  if (!ExecIntArg(s.Joint, joint)) return false;
  TValue angle;
  if (!EvalOne(s.Angle, angle)) {
    Report(emBadArguments, ekRunTime);
    return false;
  }
  if (!angle.IsNumber()) {
    Report(emNoNumber, ekRunTime);
    return false;
  }
  if (joint < 0 || joint > 4) {
    Report(emNoSuchJoint, ekRunTime);
    return false;
  }
  double degrees = angle.AsReal();
  robot_.Do([&](TRoboOps& r) { r.SetJointAngle(joint, degrees); });
  return !stopped_;
}

bool TRuntime::ExecReset() {
  for (int j = 0; j <= 4; ++j) robot_.Do([&](TRoboOps& r) { r.SetJointAngle(j, 0.0); });
  if (robot_.Read(false, [](TRoboOps& r) { return r.Connected(); })) {
    host_.Print(kSyncStart, true);
    robot_.Do([](TRoboOps& r) { r.SynchronizeArm(); });
    host_.Print(kSyncDone, true);
  }
  robot_.Do([](TRoboOps& r) { r.EnableTimer3(); });
  return !stopped_;
}

bool TRuntime::ExecFullScreen(const TFullScreen& s) {
  TValue v;
  if (!EvalOne(s.Expr, v)) return false;
  if (v.Kind != kBool) {
    Report(emNoBoolean, ekRunTime);
    return false;
  }
  if (v.Bool)
    robot_.Do([](TRoboOps& r) { r.EnableTimer1(); });
  else
    robot_.Do([](TRoboOps& r) { r.EnableTimer2(); });
  return !stopped_;
}

bool TRuntime::ExecSetting(const TViewConst& s) {
  TValue v;
  if (!EvalOne(s.Expr, v)) return false;
  auto need = [&](bool ok, TErrorCode code) {
    if (!ok) Report(code, ekRunTime);
    return ok;
  };
  const bool isBool = v.Kind == kBool, isInt = v.Kind == kInt, isNum = v.IsNumber();
  const double real = isNum ? v.AsReal() : 0.0;
  switch (s.Setting) {
    case tkShowAxis:
      if (!need(isBool, emNoBoolean)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetShowAxis(v.Bool); });
      break;
    case tkPointStyle:
      if (!need(isInt, emNoInteger)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetPointStyle(v.Int); });
      break;
    case tkPointSize:
      if (!need(isNum, emNoNumber)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetPointSize(real); });
      break;
    case tkLineStyle:
      if (!need(isInt, emNoInteger)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetLineStyle(v.Int); });
      break;
    case tkLineWidth:
      if (!need(isNum, emNoNumber)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetLineWidth(real); });
      break;
    case tkTrace:
      if (!need(isBool, emNoBoolean)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetTracerEnabled(v.Bool); });
      break;
    case tkTraceClear:
      if (!need(isBool, emNoBoolean)) return false;
      if (v.Bool) robot_.Do([](TRoboOps& r) { r.ClearTracer(); });
      break;
    case tkMoveX:
    case tkMoveY:
    case tkMoveZ:
      if (!need(isNum, emNoNumber)) return false;
      robot_.Do([&](TRoboOps& r) {
        if (s.Setting == tkMoveX)
          r.SetTargetX(real);
        else if (s.Setting == tkMoveY)
          r.SetTargetY(real);
        else
          r.SetTargetZ(real);
      });
      break;
    case tkGrip:
      if (!need(isNum, emNoNumber)) return false;
      if (isInt ? (v.Int < 0 || v.Int > 100) : (real < 0.0 || real > 100.0)) {
        Report(emGripRange, ekRunTime);
        return false;
      }
      robot_.Do([&](TRoboOps& r) { r.SetGripper(real); });
      break;
    default:  // tkConnected: connected to the physical arm
      if (!need(isBool, emNoBoolean)) return false;
      robot_.Do([&](TRoboOps& r) { r.SetConnected(v.Bool); });
      break;
  }
  return !stopped_;
}

}  // namespace kv::lang
