// The UI invoker over Qt's event loop: posting a worker's call and running queued calls in
// order.
#include "platform/qt/QtUiInvoker.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>

#include "platform/qt/EventGuard.h"

namespace kv {

QtUiInvoker::QtUiInvoker() : receiver_(std::make_unique<QObject>()) {}

QtUiInvoker::~QtUiInvoker() {
  std::vector<std::weak_ptr<QueuedCall>> queued;
  {
    std::lock_guard lock(mutex_);
    queued.swap(queued_);
  }
  for (auto& weak : queued)
    if (auto call = weak.lock()) call->Cancel();
  // Deleting the receiver drops its posted events unrun.
  receiver_.reset();
}

int QtUiInvoker::QueuedCount() const {
  std::lock_guard lock(mutex_);
  return int(std::count_if(queued_.begin(), queued_.end(),
                           [](const std::weak_ptr<QueuedCall>& w) { return !w.expired(); }));
}

bool QtUiInvoker::OnUiThread() const { return QThread::currentThread() == receiver_->thread(); }

InvokeResult QtUiInvoker::InvokeAndWait(std::function<void()> call, const RunControl& control) {
  if (OnUiThread()) {
    if (control.StopRequested()) return InvokeResult::Stopped;
    call();
    return InvokeResult::Done;
  }
  // Nothing is posted while the run is paused: the UI may be asking the user whether to stop.
  // The test and the posting are one step, so a host that has paused the run finds every call
  // posted before the pause in the queue (RunQueued) and no later one.
  auto queued = std::make_shared<QueuedCall>(std::move(call), control);
  const bool posted = control.CheckpointThen([&] {
    std::lock_guard lock(mutex_);
    // Forget calls that are over, so that the list stays as short as the queue.
    std::erase_if(queued_, [](const std::weak_ptr<QueuedCall>& w) { return w.expired(); });
    queued_.push_back(queued);
    QMetaObject::invokeMethod(
        receiver_.get(), [queued] { GuardEvent([&] { queued->RunOnUiThread(); }); },
        Qt::QueuedConnection);
  });
  if (!posted) return InvokeResult::Stopped;
  return queued->Wait();
}

void QtUiInvoker::RunQueued() {
  std::vector<std::shared_ptr<QueuedCall>> calls;
  {
    std::lock_guard lock(mutex_);
    for (auto& weak : queued_)
      if (auto call = weak.lock()) calls.push_back(std::move(call));
  }
  // A call that already ran (or is running further up this thread's stack) does nothing here,
  // and its posted event later does nothing either.
  for (auto& call : calls) call->RunOnUiThread();
}

}  // namespace kv
