// The direct invoker for tests, and a queued call's run on the UI thread and its wait.
#include "platform/UiInvoker.h"

namespace kv {

InvokeResult DirectUiInvoker::InvokeAndWait(std::function<void()> call, const RunControl& control) {
  if (control.StopRequested()) return InvokeResult::Stopped;
  call();
  return InvokeResult::Done;
}

void QueuedCall::RunOnUiThread() noexcept {
  std::function<void()> call;
  std::function<void()> dropped;
  bool cancelled = false;
  // The worker waits for the end of the call, not its start: it is woken once per call, when
  // the call has ended (or been cancelled), never at its start only to sleep again.
  control_.UpdateQuietly([&] {
    if (phase_ != Phase::Pending) return;
    // A stop requested before the call started cancels it, whether or not the worker has woken
    // to see the stop yet: a host that stops a run and frees what the callbacks use must not be
    // called once more.
    if (control_.StopRequested()) {
      phase_ = Phase::Cancelled;
      dropped = std::move(call_);
      cancelled = true;
      return;
    }
    phase_ = Phase::Running;
    call = std::move(call_);
  });
  if (cancelled) control_.Notify();
  if (!call) return;
  std::exception_ptr error;
  try {
    call();
  } catch (...) {
    error = std::current_exception();
  }
  // The call's captures go before the worker is released: they may refer to its objects.
  call = nullptr;
  control_.Update([&] {
    error_ = error;
    phase_ = Phase::Done;
  });
}

InvokeResult QueuedCall::Wait() {
  if (!control_.WaitFor([&] { return phase_ == Phase::Done || phase_ == Phase::Cancelled; })) {
    std::function<void()> dropped;
    bool cancelled = false;
    control_.Update([&] {
      if (phase_ == Phase::Pending) {
        phase_ = Phase::Cancelled;
        dropped = std::move(call_);
      }
      cancelled = phase_ == Phase::Cancelled;
    });
    if (cancelled) return InvokeResult::Stopped;
    // Already running on the UI thread: it may use the worker's objects, so let it finish.
    control_.WaitRegardless([&] { return phase_ == Phase::Done; });
  }
  std::exception_ptr error;
  bool cancelled = false;
  control_.Update([&] {
    cancelled = phase_ == Phase::Cancelled;
    error = error_;
  });
  if (cancelled) return InvokeResult::Stopped;
  if (error) std::rethrow_exception(error);
  return InvokeResult::Done;
}

void QueuedCall::Cancel() noexcept {
  std::function<void()> dropped;
  control_.Update([&] {
    if (phase_ != Phase::Pending) return;
    phase_ = Phase::Cancelled;
    dropped = std::move(call_);
  });
}

}  // namespace kv
