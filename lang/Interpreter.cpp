// The interpreter object: its run lifecycle on the worker thread and the services that carry
// the parse and run steps' calls to the host.
#include "lang/Interpreter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Beep.h"
#include "platform/Cp1256.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WorkerThread.h"

namespace kv::lang {

TZidudUdavizoz::TZidudUdavizoz(TNewVarEvent onNewVar, TNewProcEvent onNewProc,
                               TNewFileEvent onNewFile, TErrorEvent onError, TPrintEvent onPrint,
                               TInputEvent onInput, TClsEvent onCls, UiInvoker& invoker,
                               std::string keyFile)
    : invoker_(invoker),
      keyFile_(std::move(keyFile)),
      lexer_(
          keywords_,
          [this](TErrorCode code, TErrorKind kind, const std::string& message) {
            ReportError(code, kind, message);
          },
          [this](const std::string& name, const std::string& path) {
            if (onNewFile_) InvokeOnUi([&] { onNewFile_(name, path); });
          }) {
  // The keyword file is read before the callbacks are stored: its errors are only counted.
  LoadKeywords();
  onNewVar_ = std::move(onNewVar);
  onNewProc_ = std::move(onNewProc);
  onNewFile_ = std::move(onNewFile);
  onError_ = std::move(onError);
  onPrint_ = std::move(onPrint);
  onInput_ = std::move(onInput);
  onCls_ = std::move(onCls);
  beepSink_ = std::make_shared<AlsaBeepSink>();
}

TZidudUdavizoz::~TZidudUdavizoz() {
  control_.RequestStop();
  std::unique_ptr<WorkerThread> worker;
  {
    std::lock_guard<std::mutex> lock(threadMutex_);
    worker = std::move(worker_);
  }
  if (!worker) return;
  if (terminateCaller_->load() == std::this_thread::get_id()) {
    worker->Detach();  // it only waits for this handler to return, then ends
  } else if (callbackCaller_.load() == std::this_thread::get_id()) {
    // Joining would wait for ever for the worker, which waits for this callback; detaching
    // would let it run on in freed memory.
    std::fputs(
        "TZidudUdavizoz destroyed inside its own callback: defer the destruction until "
        "the callback has returned\n",
        stderr);
    std::abort();
  } else {
    worker->Join();
  }
}

// --- Host side ---

void TZidudUdavizoz::SetRunSteps(std::unique_ptr<TRunSteps> steps) { steps_ = std::move(steps); }

void TZidudUdavizoz::SetOnTerminate(std::function<void()> handler) {
  std::lock_guard lock(hooksMutex_);
  onTerminate_ = std::move(handler);
}

void TZidudUdavizoz::SetBeepSink(std::shared_ptr<BeepSink> sink) {
  if (!sink) sink = std::make_shared<AlsaBeepSink>();
  std::lock_guard lock(hooksMutex_);
  beepSink_ = std::move(sink);
}

void TZidudUdavizoz::Run(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_ || state_.load() != TRunState::Created) return;
  fileName_ = fileName;
  // Set before the thread exists, so that a Pause right after Run reads as Paused.
  state_ = TRunState::Compiling;
  try {
    // The large stack gives deep recursion of learner programs room before the depth checks.
    worker_ = std::make_unique<WorkerThread>([this] { Execute(); });
  } catch (...) {
    state_ = TRunState::Created;
    throw;
  }
}

void TZidudUdavizoz::SetInput(const std::string& text) {
  control_.Update([&] {
    inputText_ = text;
    inputReady_ = true;
  });
}

void TZidudUdavizoz::WaitFor() {
  if (terminateCaller_->load() == std::this_thread::get_id()) return;  // the body has ended
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (worker_) worker_->Join();
}

TRunState TZidudUdavizoz::State() const {
  TRunState s = state_.load();
  if (s != TRunState::Created && s != TRunState::Ended && control_.PauseRequested())
    return TRunState::Paused;
  return s;
}

void TZidudUdavizoz::FreeOpenFiles() {
  if (!Finished()) {
    if (!control_.StopRequested() && state_.load() != TRunState::Created) return;
    WaitFor();
  }
  lexer_.FreeOpenFiles();
}

void TZidudUdavizoz::FreeClosedFiles() {
  if (!Finished()) {
    if (!control_.StopRequested() && state_.load() != TRunState::Created) return;
    WaitFor();
  }
  lexer_.FreeClosedFiles();
}

// --- The thread body ---

void TZidudUdavizoz::Execute() {
  try {
    if (steps_ && steps_->Compile(fileName_) && !control_.StopRequested()) {
      state_ = TRunState::Running;
      steps_->RunMain();
    }
  } catch (const std::exception& e) {
    // Nothing may escape the thread; an unexpected failure is reported as the serious error.
    if (!control_.StopRequested())
      ReportError(emSeriousError, ekSystem, ErrorText(emSeriousError, e.what()));
  } catch (...) {
    if (!control_.StopRequested())
      ReportError(emSeriousError, ekSystem, ErrorText(emSeriousError, ""));
  }
  if (control_.StopRequested()) lexer_.FreeOpenFiles();

  std::function<void()> handler;
  {
    std::lock_guard lock(hooksMutex_);
    handler = onTerminate_;
  }
  if (handler && !control_.StopRequested()) {
    // The run reads as Ended only once the notification is delivered: a host that runs its
    // event loop until Finished() and then joins must not join a worker still waiting for the
    // UI thread. Once the call has run the worker touches nothing of this object, which the
    // handler may have destroyed; while it is pending the object is alive (its destructor
    // stops the run, which cancels the call, and joins).
    std::shared_ptr<std::atomic<std::thread::id>> caller = terminateCaller_;
    std::atomic<TRunState>* state = &state_;
    InvokeResult delivered = InvokeResult::Stopped;
    try {
      delivered = invoker_.InvokeAndWait(
          [caller, handler, state] {
            state->store(TRunState::Ended);
            caller->store(std::this_thread::get_id());
            handler();
            caller->store(std::thread::id());
          },
          control_);
    } catch (...) {
      return;  // the handler ran (and raised): this object may be gone
    }
    if (delivered == InvokeResult::Done) return;
  }
  state_ = TRunState::Ended;
}

// --- Services of the steps ---

void TZidudUdavizoz::LoadKeywords() {
  keywords_.Clear();
  switch (keywords_.Load(keyFile_)) {
    case TSymbolTable::TLoadResult::Ok:
      break;
    case TSymbolTable::TLoadResult::Missing:
      ReportError(emNoKeyFile, ekSyntax, ErrorText(emNoKeyFile));
      break;
    case TSymbolTable::TLoadResult::Damaged:
      ReportError(emFileDamaged, ekSyntax, ErrorText(emFileDamaged, ReadableFileName(keyFile_)));
      break;
  }
}

void TZidudUdavizoz::ReportError(TErrorCode code, TErrorKind kind, const std::string& message) {
  TReportPlace place = lexer_.ErrorPosition();
  ReportErrorAt(code, kind, message, place.Pos, place.FileName);
}

void TZidudUdavizoz::ReportErrorAt(TErrorCode code, TErrorKind kind, const std::string& message,
                                   TPosition pos, const std::string& fileName) {
  ++errorCount_;
  if (!onError_) return;
  const std::string& hint = ErrorHint(code);
  InvokeOnUi([&] { onError_(code, kind, pos.Column, pos.Line, message, hint, fileName); });
}

void TZidudUdavizoz::NewVar(const std::string& name) {
  if (onNewVar_) InvokeOnUi([&] { onNewVar_(name, nkVariable); });
}

void TZidudUdavizoz::NewProc(const std::string& name) {
  if (onNewProc_) InvokeOnUi([&] { onNewProc_(name, nkProcedure); });
}

void TZidudUdavizoz::Print(const std::string& text, bool newLine) {
  if (onPrint_) InvokeOnUi([&] { onPrint_(text, newLine); });
}

void TZidudUdavizoz::Cls() {
  if (onCls_) InvokeOnUi([&] { onCls_(); });
}

bool TZidudUdavizoz::Input(const std::string& currentText, std::string& answer) {
  // An answer handed over before this request is not the answer to it.
  control_.Update([&] { inputReady_ = false; });
  if (onInput_ && !InvokeOnUi([&] { onInput_(currentText); })) return false;
  if (control_.StopRequested()) return false;
  state_ = TRunState::WaitingForInput;
  bool ok = control_.WaitFor([&] { return inputReady_; });
  state_ = TRunState::Running;
  if (!ok) return false;
  control_.Update([&] {
    answer = std::move(inputText_);
    inputText_.clear();
    inputReady_ = false;
  });
  // An answer given while the host holds the run is taken once the host lets it go.
  return control_.Checkpoint();
}

bool TZidudUdavizoz::Checkpoint() { return control_.Checkpoint(); }

// A pause asked for during the wait holds the run when the wait ends.
bool TZidudUdavizoz::Sleep(int ms) {
  return control_.SleepFor(std::chrono::milliseconds(ms < 0 ? 0 : ms)) && control_.Checkpoint();
}

bool TZidudUdavizoz::Beep(int frequency, int ms) {
  if (!control_.Checkpoint()) return false;
  std::shared_ptr<BeepSink> sink;
  {
    std::lock_guard lock(hooksMutex_);
    sink = beepSink_;
  }
  return sink->Beep(frequency, ms < 0 ? 0 : ms, &control_) && control_.Checkpoint();
}

uint32_t TZidudUdavizoz::TickCount() { return GetTickCount(); }

void TZidudUdavizoz::Halt() {
  TRunState before = state_.exchange(TRunState::Halted);
  (void)control_.WaitFor([] { return false; });
  state_ = before;
}

bool TZidudUdavizoz::InvokeOnUi(std::function<void()> call) {
  std::atomic<std::thread::id>& caller = callbackCaller_;
  return invoker_.InvokeAndWait(
             [&] {
               // Marks the callback so that the destructor can tell it is called from inside.
               caller.store(std::this_thread::get_id());
               struct TClear {
                 std::atomic<std::thread::id>& c;
                 ~TClear() { c.store(std::thread::id()); }
               } clear{caller};
               call();
             },
             control_) == InvokeResult::Done;
}

}  // namespace kv::lang
