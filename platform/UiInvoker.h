// Carrying a call from the worker thread to the user-interface thread and waiting for it, so
// that output, errors and arm moves happen on the UI thread in statement order. The interface
// is free of Qt: the language talks to it, the Qt layer (platform/qt/QtUiInvoker.h) implements
// it over the event loop, and DirectUiInvoker runs calls in place for tests.
#pragma once

#include <exception>
#include <functional>
#include <mutex>

#include "platform/RunControl.h"

namespace kv {

enum class InvokeResult {
  Done,     // the call ran to its end (or raised, and the exception was passed on)
  Stopped,  // a stop came first: the call did not run and never will
};

class UiInvoker {
 public:
  virtual ~UiInvoker() = default;

  // Called on a worker thread: holds while control is paused, then runs call on the UI thread
  // and waits for it to end. An exception raised by call is rethrown here. A stop requested
  // before the call started makes this return Stopped at once, and the call then never runs
  // (its captures are released on this thread); a call that already started is waited for,
  // because it may use what the worker owns. Called on the UI thread itself, the call runs
  // directly (without waiting for a pause, which would block the UI). After a stop every
  // further call returns Stopped without running. A call must not itself wait for the worker
  // that made it (the worker is waiting for the call): the UI thread may block on the worker
  // only outside such calls, and a stop then frees the worker.
  [[nodiscard]] virtual InvokeResult InvokeAndWait(std::function<void()> call,
                                                   const RunControl& control) = 0;
};

// Runs each call in place on the calling thread (tests, headless runs). Honours stop, not
// pause.
class DirectUiInvoker : public UiInvoker {
 public:
  [[nodiscard]] InvokeResult InvokeAndWait(std::function<void()> call,
                                           const RunControl& control) override;
};

// One call on its way from a worker to the UI thread: the hand-shake shared by the invokers
// that post calls to an event loop. Thread-safe; held by shared pointer by both sides.
class QueuedCall {
 public:
  QueuedCall(std::function<void()> call, const RunControl& control)
      : call_(std::move(call)), control_(control) {}

  // UI thread: runs the call unless it was cancelled or a stop was requested before it started
  // (the stop then cancels it); an exception is kept for the worker.
  void RunOnUiThread() noexcept;
  // Worker thread: waits for the end of the call, or returns Stopped when a stop (or Cancel)
  // came before it started. Rethrows the call's exception.
  [[nodiscard]] InvokeResult Wait();
  // Any thread: the call will never run (its receiver is going away); a waiting worker wakes
  // with Stopped. Does nothing to a call that already started.
  void Cancel() noexcept;

 private:
  enum class Phase { Pending, Running, Done, Cancelled };
  std::function<void()> call_;  // released by whoever ends the Pending phase
  RunControl control_;          // its lock guards phase_ and error_
  Phase phase_ = Phase::Pending;
  std::exception_ptr error_;
};

}  // namespace kv
