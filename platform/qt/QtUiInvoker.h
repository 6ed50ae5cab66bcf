// The UI invoker over Qt's event loop: a worker's call is posted to the thread that created
// the invoker (the UI thread) and runs there when its event loop gets to it, in posting order.
#pragma once

#include <QObject>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/UiInvoker.h"

namespace kv {

class QtUiInvoker : public UiInvoker {
 public:
  // Created on the UI thread, after the application object. It must outlive every worker that
  // posts through it; destroying it cancels the calls still queued (their workers return
  // Stopped and the calls never run).
  QtUiInvoker();
  ~QtUiInvoker() override;
  QtUiInvoker(const QtUiInvoker&) = delete;
  QtUiInvoker& operator=(const QtUiInvoker&) = delete;

  // See UiInvoker. Any thread; the UI thread runs the call directly.
  [[nodiscard]] InvokeResult InvokeAndWait(std::function<void()> call,
                                           const RunControl& control) override;

  // UI thread: runs at once, in posting order, every call posted and not yet run, instead of
  // when the event loop gets to them. After Pause of their control this leaves nothing of that
  // run to come until Resume.
  void RunQueued();

  bool OnUiThread() const;
  // Calls posted whose event the UI thread has not yet handled. Any thread.
  int QueuedCount() const;

 private:
  std::unique_ptr<QObject> receiver_;  // lives on the UI thread; queued calls are its events
  mutable std::mutex mutex_;  // also held while posting, so that counting sees posted calls
  std::vector<std::weak_ptr<QueuedCall>> queued_;  // guarded by mutex_; for the destructor
};

}  // namespace kv
