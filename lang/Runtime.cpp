// The state of one run: its construction, the reports that point at the running statement and
// the unexpected failures that halt it. The evaluator (Evaluator.cpp) and the executor
// (Executor.cpp) hold the rest of TRuntime.
#include "lang/Runtime.h"

#include <chrono>

namespace kv::lang {

TRuntime::TRuntime(TProgram& program, TRunHost& host, TRoboLink robot)
    : program_(program), host_(host), attention_(host.AttentionFlag()), robot_(std::move(robot)) {
  // A host without a flag is asked before every statement.
  static const std::atomic<bool> kAlways{true};
  if (!attention_) attention_ = &kAlways;
  if (TVar* result = program_.ResultVar()) result_ = &result->Value;
  env_.Separator = RegionalDecimalSeparator();
  // Seeded once per run: reseeding before every call would repeat values within a tick.
  std::random_device device;
  std::seed_seq seed{device(), device(),
                     uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())};
  rng_.seed(seed);
  env_.Rng = &rng_;
  stack_.resize(256);
  stackSize_ = stack_.size();
}

void TRuntime::Report(TErrorCode code, TErrorKind kind, const std::string& detail) {
  // A report reaches outside the program: it waits at a safe point like the statements that do.
  if (stopped_ || !SafePoint()) return;
  static const std::string kNoFile;
  if (!last_) {
    host_.ReportError(code, kind, detail, 0, 0, kNoFile);
    return;
  }
  host_.ReportError(code, kind, detail, last_->Line, last_->Col, program_.FileName(last_->File));
}

void TRuntime::HaltOnSeriousError(const std::string& what) {
  if (stopped_) return;
  Report(emSeriousError, ekSystem, what);
  (void)host_.Beep(400, 100);
  host_.Halt();
  stopped_ = true;
}

void TRuntime::ReportFault(const TOpFault& f) {
  if (f.Halts)
    HaltOnSeriousError(f.Detail);
  else
    Report(f.Code, f.Kind, f.Detail);
}

}  // namespace kv::lang
