// Laying out a statement list as steps. Each statement keeps its own step with its safe point
// and position; If and While become tests and jumps placed so that Break and the failure rules
// run as the nested lists would: a Break ends the innermost list, an If passes a pending Break
// on at once, and a While honours it at the end of its body.
#include "lang/StmtCode.h"

#include "lang/Builtins.h"
#include "lang/IntForm.h"

namespace kv {

namespace {

class TWriter {
 public:
  // Lays out list; the steps that go on to the innermost Break target are added to breaks.
  void List(const TStmtList& list, std::vector<int32_t>& breaks) {
    bool afterIf = false;
    for (const TStmtPtr& p : list) {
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
            steps_[size_t(test)].False = Here();
            List(st.Else, breaks);
            steps_[size_t(j)].True = Here();
          } else {
            steps_[size_t(test)].False = Here();
          }
          afterIf = true;  // a Break left pending in a branch ends this list
          break;
        }
        case TStmtKind::While: {
          const TWhile& st = static_cast<const TWhile&>(s);
          const int32_t head = Test(st.Cond, entry, s, breaks);
          std::vector<int32_t> inner;
          List(st.Body, inner);
          // The loop's end tests the condition again, without a safe point or a position of
          // its own: the condition's errors then point at the body's last statement.
          const int32_t end = Test(
              st.Cond, st.Body.empty() ? TStepEntry::LoopEndEmpty : TStepEntry::LoopEnd, s, inner);
          for (int32_t i : inner) steps_[size_t(i)].BreakTo = end;
          steps_[size_t(end)].True = head + 1;
          steps_[size_t(head)].False = steps_[size_t(end)].False = Here();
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

  std::shared_ptr<TStmtCode> Finish(const std::vector<int32_t>& breaks) {
    TStep end;
    end.Op = TStepOp::End;
    const int32_t e = Add(end);
    for (int32_t i : breaks) steps_[size_t(i)].BreakTo = e;
    // A jump to a jump goes straight on; a jump to the end is the end.
    for (TStep& step : steps_) {
      if (step.Op != TStepOp::Jump) continue;
      while (steps_[size_t(step.True)].Op == TStepOp::Jump)
        step.True = steps_[size_t(step.True)].True;
      if (steps_[size_t(step.True)].Op == TStepOp::End) step.Op = TStepOp::End;
    }
    auto code = std::make_shared<TStmtCode>();
    code->Steps = std::move(steps_);
    return code;
  }

 private:
  int32_t Here() const { return int32_t(steps_.size()); }
  int32_t Add(const TStep& step) {
    steps_.push_back(step);
    return Here() - 1;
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
    step.Expr = &cond;
    const auto& n = cond.Nodes;
    const TValue* right = n.size() == 3 ? LeafValue(n[0]) : nullptr;
    const TValue* left = n.size() == 3 ? LeafValue(n[1]) : nullptr;
    if (right && left) {
      step.A = left;
      step.B = right;
      switch (n[2].Kind) {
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
    if (step.Op == TStepOp::Test && HasIntForm(cond)) step.Op = TStepOp::TestForm;
    int32_t i;
    if (entry == TStepEntry::Statement || entry == TStepEntry::AfterIf) {
      i = Statement(step, entry, s, breaks);
    } else {
      step.Entry = entry;
      i = Add(step);
    }
    steps_[size_t(i)].True = i + 1;
    return i;
  }

  void Assign(const TAssign& s, TStepEntry entry, std::vector<int32_t>& breaks) {
    TStep step;
    step.Op = TStepOp::Assign;
    step.Expr = &s.Expr;
    step.Target = &s.Var->Value;
    const auto& n = s.Expr.Nodes;
    if (n.size() == 1 && LeafValue(n[0])) {
      step.Op = TStepOp::AssignLeaf;
      step.A = LeafValue(n[0]);
    } else if (n.size() == 3 && LeafValue(n[0]) && LeafValue(n[1]) && SimpleOp(n[2].Kind)) {
      step.Op = n[2].Kind == kOpAdd   ? TStepOp::AssignAdd
                : n[2].Kind == kOpSub ? TStepOp::AssignSub
                : n[2].Kind == kOpMul ? TStepOp::AssignMul
                : n[2].Kind == kOpAnd ? TStepOp::AssignAnd
                                      : TStepOp::AssignOr;
      step.A = LeafValue(n[1]);
      step.B = LeafValue(n[0]);
    } else if (HasIntForm(s.Expr)) {
      step.Op = TStepOp::AssignForm;
    } else if (!s.AppendsToSelf && CallsShape(n)) {
      step.Op = TStepOp::AssignCalls;
      if (n.size() == 3) {
        step.Operator = n[2].Kind;
        if (n[0].Kind == kNodeUserCall) step.RightCall = n[0].Call;
        if (n[1].Kind == kNodeUserCall) step.LeftCall = n[1].Call;
      }
    }
    Statement(step, entry, s, breaks);
  }

  // A chain of one call, or of two operands that are calls or leaves (a call among them) and a
  // two-operand operator.
  static bool CallsShape(const TNodes& n) {
    auto operand = [](const TExp& e) { return e.Kind == kNodeUserCall || LeafValue(e); };
    if (n.size() == 1) return n[0].Kind == kNodeUserCall;
    return n.size() == 3 && operand(n[0]) && operand(n[1]) &&
           (n[0].Kind == kNodeUserCall || n[1].Kind == kNodeUserCall) && IsBinaryOp(n[2].Kind);
  }

  // Operators of "a op b" that the executor computes itself for two integers.
  static bool SimpleOp(uint8_t k) {
    return k == kOpAdd || k == kOpSub || k == kOpMul || k == kOpAnd || k == kOpOr;
  }

  static bool HasIntForm(const TExpr& e) {
    if (e.IntForm == TIntFormState::NotYet) MakeIntForm(e);
    return e.IntForm == TIntFormState::Made;
  }

  std::vector<TStep> steps_;
};

}  // namespace

std::shared_ptr<const TStmtCode> MakeStmtCode(const TStmtList& list) {
  TWriter writer;
  std::vector<int32_t> breaks;
  writer.List(list, breaks);
  return writer.Finish(breaks);
}

}  // namespace kv
