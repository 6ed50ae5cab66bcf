// Laying out a statement list as steps. Each statement keeps its own step with its safe point
// and position; If and While become tests and jumps placed so that Break and the failure rules
// run as the nested lists would: a Break ends the innermost list, an If passes a pending Break
// on at once, and a While honours it at the end of its body.
#include "lang/StmtCode.h"

#include "lang/Builtins.h"
#include "lang/IntForm.h"

namespace kv::lang {

namespace {

class TWriter {
 public:
  // Steps: room for exactly the steps the writer lays out. Once: the statements run once (the
  // main block's), and only those inside a loop are worth a compact integer form.
  TWriter(TStep* steps, TArena& arena, bool once) : steps_(steps), arena_(arena), once_(once) {}

  // Lays out Count statements from First on (AfterIf: the statement before them is an If);
  // the steps that go on to the innermost Break target are added to breaks.
  void List(const TStmt* first, size_t count, bool afterIf, std::vector<int32_t>& breaks) {
    const TStmt* p = first;
    for (size_t n = 0; n < count; ++n, p = p->Next) {
      const TStmt& s = *p;
      const TStepEntry entry = afterIf ? TStepEntry::AfterIf : TStepEntry::Statement;
      afterIf = false;
      switch (s.Kind) {
        case TStmtKind::If: {
          const TIf& st = static_cast<const TIf&>(s);
          const int32_t test = Test(st.Cond, entry, s, breaks);
          List(st.Then, breaks);
          if (!st.Else.empty()) {
            TStep jump;
            jump.Op = TStepOp::Jump;
            const int32_t j = Add(jump);
            steps_[size_t(test)].To.False = Here();
            List(st.Else, breaks);
            steps_[size_t(j)].To.True = Here();
          } else {
            steps_[size_t(test)].To.False = Here();
          }
          afterIf = true;  // a Break left pending in a branch ends this list
          break;
        }
        case TStmtKind::While: {
          const TWhile& st = static_cast<const TWhile&>(s);
          // The loop's tests run each time round, as its body does.
          ++loops_;
          const int32_t head = Test(st.Cond, entry, s, breaks);
          std::vector<int32_t> inner;
          List(st.Body, inner);
          // The loop's end tests the condition again, without a safe point or a position of
          // its own: the condition's errors then point at the body's last statement.
          const int32_t end = Test(
              st.Cond, st.Body.empty() ? TStepEntry::LoopEndEmpty : TStepEntry::LoopEnd, s, inner);
          --loops_;
          for (int32_t i : inner) steps_[size_t(i)].BreakTo = end;
          steps_[size_t(end)].To.True = head + 1;
          steps_[size_t(head)].To.False = steps_[size_t(end)].To.False = Here();
          break;
        }
        case TStmtKind::Break: {
          TStep step;
          step.Op = TStepOp::Break;
          const int32_t i = Statement(step, entry, s, breaks);
          if (entry != TStepEntry::AfterIf) breaks.push_back(i);
          break;
        }
        case TStmtKind::Assign:
          Assign(static_cast<const TAssign&>(s), entry, breaks);
          break;
        default: {
          TStep step;
          step.Op = TStepOp::Stmt;
          Statement(step, entry, s, breaks);
          break;
        }
      }
    }
  }

  void List(const TStmtList& list, std::vector<int32_t>& breaks) {
    List(list.front(), list.size(), false, breaks);
  }

  // Ends the code with End (where the breaks go) and threads its jumps; returns the steps
  // laid out.
  int32_t Finish(const std::vector<int32_t>& breaks) {
    TStep end;
    end.Op = TStepOp::End;
    const int32_t e = Add(end);
    for (int32_t i : breaks) steps_[size_t(i)].BreakTo = e;
    ThreadJumps();
    return Here();
  }

  // Ends a stretch of the main block: the End it runs into, then the BreakEnd where the
  // breaks go.
  int32_t FinishStretch(const std::vector<int32_t>& breaks) {
    TStep end;
    end.Op = TStepOp::End;
    Add(end);
    const int32_t e = Add(end);
    for (int32_t i : breaks) steps_[size_t(i)].BreakTo = e;
    ThreadJumps();
    return Here();
  }

 private:
  // A jump to a jump goes straight on; a jump to an End is that End (it ends the same way:
  // the BreakEnd of a stretch is reached by no jump).
  void ThreadJumps() {
    for (int32_t i = 0; i < count_; ++i) {
      TStep& step = steps_[i];
      if (step.Op != TStepOp::Jump) continue;
      while (steps_[size_t(step.To.True)].Op == TStepOp::Jump)
        step.To.True = steps_[size_t(step.To.True)].To.True;
      if (steps_[size_t(step.To.True)].Op == TStepOp::End) step.Op = TStepOp::End;
    }
  }

  int32_t Here() const { return count_; }
  int32_t Add(const TStep& step) {
    steps_[count_] = step;
    return count_++;
  }

  int32_t Statement(TStep& step, TStepEntry entry, const TStmt& s, std::vector<int32_t>& breaks) {
    step.Entry = entry;
    step.Stmt = &s;
    const int32_t i = Add(step);
    if (entry == TStepEntry::AfterIf) breaks.push_back(i);
    return i;
  }

  // A condition's step; a true condition goes on to the next step.
  int32_t Test(const TExpr& cond, TStepEntry entry, const TStmt& s, std::vector<int32_t>& breaks) {
    TStep step;
    step.Op = TStepOp::Test;
    step.Stmt = &s;
    const TNodeView n = cond.Nodes();
    const TValue* right = n.size() == 3 ? LeafValue(n[0]) : nullptr;
    const TValue* left = n.size() == 3 ? LeafValue(n[1]) : nullptr;
    if (right && left) {
      step.A = left;
      step.B = right;
      switch (n[2].Kind()) {
        case kOpLess:
          step.Op = TStepOp::TestLess;
          break;
        case kOpLessEq:
          step.Op = TStepOp::TestLessEq;
          break;
        case kOpGreater:
          step.Op = TStepOp::TestGreater;
          break;
        case kOpGreaterEq:
          step.Op = TStepOp::TestGreaterEq;
          break;
        case kOpEqual:
          step.Op = TStepOp::TestEqual;
          break;
        case kOpNotEqual:
          step.Op = TStepOp::TestNotEqual;
          break;
        default:
          break;
      }
    }
    if (step.Op == TStepOp::Test) {
      if (const TIntForm* form = FormOf(cond)) {
        step.Op = TStepOp::TestForm;
        step.Form = form->Steps;
      }
    }
    int32_t i;
    if (entry == TStepEntry::Statement || entry == TStepEntry::AfterIf) {
      i = Statement(step, entry, s, breaks);
    } else {
      step.Entry = entry;
      i = Add(step);
    }
    steps_[size_t(i)].To.True = i + 1;
    return i;
  }

  void Assign(const TAssign& s, TStepEntry entry, std::vector<int32_t>& breaks) {
    TStep step;
    step.Op = TStepOp::Assign;
    step.Target = &s.Var->Value;
    const TNodeView n = s.Expr.Nodes();
    if (n.size() == 1 && LeafValue(n[0])) {
      step.Op = TStepOp::AssignLeaf;
      step.A = LeafValue(n[0]);
    } else if (n.size() == 3 && LeafValue(n[0]) && LeafValue(n[1]) && SimpleOp(n[2].Kind())) {
      const uint8_t k = n[2].Kind();
      step.Op = k == kOpAdd   ? TStepOp::AssignAdd
                : k == kOpSub ? TStepOp::AssignSub
                : k == kOpMul ? TStepOp::AssignMul
                : k == kOpAnd ? TStepOp::AssignAnd
                              : TStepOp::AssignOr;
      step.A = LeafValue(n[1]);
      step.B = LeafValue(n[0]);
    } else if (const TIntForm* form = FormOf(s.Expr)) {
      step.Op = TStepOp::AssignForm;
      step.Form = form->Steps;
      step.Operator = form->Bool;
    } else if (!s.AppendsToSelf && CallsShape(n)) {
      step.Op = TStepOp::AssignCalls;
      if (n.size() == 3) {
        step.Operator = n[2].Kind();
        if (n[0].Kind() == kNodeUserCall) step.RightCall = n[0].Call();
        if (n[1].Kind() == kNodeUserCall) step.LeftCall = n[1].Call();
      }
    }
    Statement(step, entry, s, breaks);
  }

  // A chain of one call, or of two operands that are calls or leaves (a call among them) and a
  // two-operand operator.
  static bool CallsShape(TNodeView n) {
    auto operand = [](const TExp& e) { return e.Kind() == kNodeUserCall || LeafValue(e); };
    if (n.size() == 1) return n[0].Kind() == kNodeUserCall;
    return n.size() == 3 && operand(n[0]) && operand(n[1]) &&
           (n[0].Kind() == kNodeUserCall || n[1].Kind() == kNodeUserCall) &&
           IsBinaryOp(n[2].Kind());
  }

  // Operators of "a op b" that the executor computes itself for two integers.
  static bool SimpleOp(uint8_t k) {
    return k == kOpAdd || k == kOpSub || k == kOpMul || k == kOpAnd || k == kOpOr;
  }

  // The compact integer form of e, or null. A statement that runs once is computed faster on
  // the general path than its form is made, and the form would only take room. A While's
  // condition, tested at the loop's head and end, is made once.
  const TIntForm* FormOf(const TExpr& e) {
    if (once_ && loops_ == 0) return nullptr;
    if (&e != formOf_) {
      formOf_ = &e;
      form_ = MakeIntForm(e, arena_);
    }
    return form_;
  }

  TStep* steps_;
  int32_t count_ = 0;
  TArena& arena_;
  const bool once_;
  int loops_ = 0;                  // loops around the statement being laid out
  const TExpr* formOf_ = nullptr;  // the expression whose form was made last, and that form
  const TIntForm* form_ = nullptr;
};

size_t ListSteps(const TStmtList& list) {
  size_t n = 0;
  for (const TStmt* s : list) n += StepCount(*s);
  return n;
}

}  // namespace

const TExpr& StepExpr(const TStep& step) {
  const TStmt& s = *step.Stmt;
  switch (s.Kind) {
    case TStmtKind::If:
      return static_cast<const TIf&>(s).Cond;
    case TStmtKind::While:
      return static_cast<const TWhile&>(s).Cond;
    default:
      return static_cast<const TAssign&>(s).Expr;
  }
}

size_t StepCount(const TStmt& s) {
  switch (s.Kind) {
    case TStmtKind::If: {
      const TIf& st = static_cast<const TIf&>(s);
      // The test, the branches, and the jump over the else branch.
      return 1 + ListSteps(st.Then) + (st.Else.empty() ? 0 : 1 + ListSteps(st.Else));
    }
    case TStmtKind::While:
      // The test at the head and the one at the body's end.
      return 2 + ListSteps(static_cast<const TWhile&>(s).Body);
    default:
      return 1;
  }
}

const TStmtCode* MakeStmtCode(const TStmtList& list, TArena& arena) {
  const size_t count = ListSteps(list) + 1;
  if (count > size_t(INT32_MAX)) throw std::bad_alloc();
  TStmtCode* code = arena.New<TStmtCode>();
  code->Steps = arena.NewArray<TStep>(count);
  TWriter writer(code->Steps, arena, false);
  std::vector<int32_t> breaks;
  writer.List(list, breaks);
  code->Count = uint32_t(writer.Finish(breaks));
  return code;
}

void MakeStretchCode(const TStretch& stretch, std::vector<TStep>& steps, TStmtCode& code,
                     TArena& arena) {
  const size_t count = stretch.Steps + 2;
  if (count > size_t(INT32_MAX)) throw std::bad_alloc();
  steps.assign(count, TStep{});
  TWriter writer(steps.data(), arena, true);
  std::vector<int32_t> breaks;
  writer.List(stretch.First, stretch.Statements, stretch.AfterIf, breaks);
  code.Steps = steps.data();
  code.Count = uint32_t(writer.FinishStretch(breaks));
  code.Linked = false;
}

}  // namespace kv::lang
