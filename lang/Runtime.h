// Running a parsed program: the evaluator of postfix chains (Evaluator.cpp) and the executor of
// statement lists (Executor.cpp), with the state of one run (Break pending, the last position,
// the random generator, the call depth). Everything outside the program goes through TRunHost.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lang/Builtins.h"
#include "lang/ErrorU.h"
#include "lang/ProgramTree.h"
#include "lang/RobotOps.h"
#include "lang/StmtCode.h"

namespace kv::lang {

// The services of the interpreter object that a run uses. Called on the interpreter thread;
// the host carries callbacks to the user-interface thread and waits for them.
class TRunHost {
 public:
  virtual ~TRunHost() = default;
  // Counts one error and hands it on: Detail fills the message's placeholder; the position
  // and file are the statement's own.
  virtual void ReportError(TErrorCode code, TErrorKind kind, const std::string& detail, int line,
                           int column, const std::string& file) = 0;
  virtual void Print(const std::string& text, bool newLine) = 0;
  virtual void Cls() = 0;
  // Hands the variable's current text to the host and waits for the user's line; false when
  // the run was stopped meanwhile.
  virtual bool Input(const std::string& current, std::string& answer) = 0;
  // The safe point before each statement: holds while paused; false once the run is stopped.
  virtual bool Checkpoint() = 0;
  // A flag that is true whenever Checkpoint has something to do (a stop or pause requested),
  // living as long as the run; the runtime then calls Checkpoint only while it is set. Null:
  // Checkpoint is called before every statement.
  virtual const std::atomic<bool>* AttentionFlag() { return nullptr; }
  // Waits ms milliseconds (>= 0); false when a stop cut the wait short.
  virtual bool Sleep(int32_t ms) = 0;
  // Sounds frequency Hz for ms milliseconds (>= 0) and waits for it; false on a stop.
  virtual bool Beep(int32_t frequency, int32_t ms) = 0;
  // Milliseconds since system start.
  virtual uint32_t TickCount() = 0;
  // After an unexpected failure (message 36): holds the thread until the host ends the run.
  virtual void Halt() = 0;
};

class TRuntime {
 public:
  // Nested calls of user procedures and functions allowed before message 36 "Stack overflow".
  // The worker thread's stack is sized for this depth.
  static constexpr int kMaxCallDepth = 4000;
  // Stack kept free below the deepest call, for the frames of one statement and its
  // expression (sanitizer builds have large frames); a thread with less stack reports the
  // overflow earlier.
  static constexpr size_t kStackReserve = size_t(512) << 10;

  TRuntime(TProgram& program, TRunHost& host, TRoboLink robot);

  // Runs the main block; reports message 52 if a Break is still pending at its end. True when
  // it ran to its end (or a Break ended it); false after a failure or a stop.
  bool RunMain();

  // Runs the statements of a list in order (through its code, made on the first run in the
  // program's arena and kept in Cache). True when the list ran to its end or ended by Break,
  // false when a statement failed (its error has been reported) or the run stopped.
  [[gnu::always_inline]] bool ExecBlock(const TStmtList& list, const TStmtCode*& cache) {
    if (!cache) [[unlikely]]
      cache = MakeStmtCode(list, program_.Arena());
    return RunCode(*cache);
  }

  bool Stopped() const { return stopped_; }
  // Fixes the decimal separator of run-time conversions (the regional one by default).
  void SetDecimalSeparator(char sep) { env_.Separator = sep; }
  // Lower limits for runs that must stay small (fuzzing): nested calls and string length.
  void SetLimits(int maxCallDepth, size_t maxStringLength) {
    callsLeft_ = maxCallDepth;
    env_.MaxStringLength = maxStringLength;
  }

 private:
  // Evaluation on the shared value stack: pushes the chain's values above the current top and
  // returns their count, or -1 after an error or a stop (the stack is then back at base).
  int EvalOnStack(const TExpr& chain) {
    return EvalRange(chain.NodeData, chain.NodeData + chain.NodeCount, chain.Depth);
  }
  // Evaluates the nodes Begin..End, which never hold more than Room values at once on the
  // stack (the chain's Depth).
  int EvalRange(const TExp* begin, const TExp* end, size_t room);
  // A leaf operator (Kind, kNodeLeafOp) on the two values below Top, of the Values that the
  // evaluation has on the stack: the left operand is the lower one, which takes the result,
  // and its leaf the upper one. False after an error (it has been reported).
  bool ApplyLeafOp(uint8_t kind, TValue* top, size_t values);
  // Computes a chain of one leaf (variable or literal), or of two integer leaves and an
  // integer operator that cannot fail, straight into out; false (out untouched) for any other
  // chain, which then takes the general path.
  bool Quick(const TExpr& e, TValue& out);
  bool Quick(const TExp* nodes, size_t count, TValue& out);
  // Runs the main block a stretch at a time (see TStretch); as RunCode.
  bool RunMainBlock();
  // Evaluates a chain that must hold one expression into v; false: no value.
  bool EvalOne(const TExpr& chain, TValue& v);
  // Runs a user procedure or function with its arguments swapped into the parameters. False
  // when it could not run (an argument error, reported; with noValueIsBadArguments an argument
  // without value also reports emBadArguments) or the run stopped; a failure inside the body
  // still gives true.
  bool CallUser(const TCallSite& site, bool noValueIsBadArguments);
  bool CallUserHere(const TCallSite& site, bool noValueIsBadArguments);     // the same, inlined
  bool CallUserGeneral(const TCallSite& site, bool noValueIsBadArguments);  // all but the commonest
  bool PushSetting(uint8_t code, TValue& slot);
  // Pushes the value of a leaf or of a user call (its Result) on the value stack, which has
  // room for it; false when the call could not run or the run stopped.
  bool PushOperand(const TExp& e);
  // A two-operand operator on the general path; false after reporting its fault.
  bool ApplyBinaryOrReport(uint8_t kind, TValue& left, TValue& io);

  // Runs a user procedure's body (its code) with its parameters in place, keeping the last
  // position for the caller (who counts the call in callsLeft_). False only when the run
  // stopped.
  bool RunBody(const TStmtCode& body);
  // Runs a list's code: true when it ran to its end or ended by Break. It returns false
  // whenever the run has stopped (every statement that stops the run fails), which RunBody
  // relies on.
  bool RunCode(const TStmtCode& code);
  bool Exec(const TStmt& s);
  bool ExecAssign(const TAssign& s);
  bool ExecAssignGeneral(const TAssign& s);
  // x := a chain of calls and leaves laid out as an AssignCalls step.
  bool ExecAssignCalls(const TStep& s);
  // The rest of it on the value stack, the operands that Done says have run already (0 none;
  // 1 the right call, whose Result is V; 2 both, the right one the integer Right and the left
  // one V) with the rest pushed after them.
  bool AssignCallsOnStack(const TStep& s, int done, int32_t right, const TValue* v);
  bool ExecPrint(const TPrint& s);
  bool ExecInput(const TInput& s);
  bool ExecCall(const TCall& s);
  bool ExecCase(const TCase& s);
  bool ExecIntArg(const TExpr& e, int32_t& v);
  bool ExecRotate(const TRotate& s);
  bool ExecReset();
  bool ExecFullScreen(const TFullScreen& s);
  bool ExecSetting(const TViewConst& s);
  // A condition's truth: 1 true, 0 false, -1 when it has none (the error has been reported).
  int Condition(const TExpr& e);

  void Report(TErrorCode code, TErrorKind kind = ekRunTime, const std::string& detail = {});
  void ReportFault(const TOpFault& f);
  // Reports emSeriousError with what, beeps and halts the run; nothing once it has stopped.
  void HaltOnSeriousError(const std::string& what);

  // The safe point before every statement and every reach outside the program: one load of
  // the host's attention flag while nothing is requested. False once the run is stopped.
  bool SafePoint() {
    if (!attention_->load(std::memory_order_acquire)) [[likely]]
      return true;
    if (!host_.Checkpoint()) stopped_ = true;
    return !stopped_;
  }

  // Whether the stack below the caller's frame is down to the reserve.
  [[gnu::always_inline]] bool StackShort() const {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackFloor_;
  }

  TProgram& program_;
  TRunHost& host_;
  const std::atomic<bool>* attention_;  // Host.AttentionFlag(), or a flag always set
  TRoboLink robot_;
  TOpEnv env_;
  std::mt19937 rng_;
  std::vector<TValue> stack_;  // value stack of every evaluation, reused; Top is its used size
  size_t top_ = 0;
  size_t stackSize_ = 0;  // Stack.size(), kept at hand for the evaluator's room check
  bool break_ = false;
  bool stopped_ = false;
  // The nested calls that may still begin before message 36 (the limit less the depth).
  int callsLeft_ = kMaxCallDepth;
  // The frame address below which a call would leave less than the reserve on the run's
  // thread, measured when the run starts; 0 when the thread's stack is unknown.
  uintptr_t stackFloor_ = 0;
  // The last position: the statement being run, where its errors point (its line, column
  // and file).
  const TStmt* last_ = nullptr;
  TValue* result_ = nullptr;  // the value of Result, read after each call; null: no Result
  // The End step that the last list to end ran into: how a stretch of the main block ended.
  const TStep* endedAt_ = nullptr;
  // The steps of the main block's stretch being run, reused from one stretch to the next.
  std::vector<TStep> stretchSteps_;
};

}  // namespace kv::lang
