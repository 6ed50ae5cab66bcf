// Stop and pause requests of a run, and the waits and sleeps that honour them.
#include "platform/RunControl.h"

namespace kv {

RunControl::RunControl() : state_(std::make_shared<State>()) {}

template <typename Pred>
void RunControl::CountedWait(std::unique_lock<std::mutex>& lock, Pred goOn) const {
  // A condition already met returns before the count is raised, so waiting counts only threads
  // that really block.
  if (goOn()) return;
  ++state_->waiting;
  state_->changed.wait(lock, goOn);
  --state_->waiting;
}

template <typename Pred>
void RunControl::CountedWaitUntil(std::unique_lock<std::mutex>& lock,
                                  std::chrono::steady_clock::time_point deadline, Pred goOn) const {
  if (goOn()) return;
  ++state_->waiting;
  // The wait also ends at the deadline with the condition still false; callers look at the state
  // again afterwards.
  state_->changed.wait_until(lock, deadline, goOn);
  --state_->waiting;
}

int RunControl::WaitingCount() const { return state_->waiting.load(); }
int RunControl::HeldCount() const { return state_->held.load(); }

void RunControl::RequestStop() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
    state_->attention = true;
  }
  state_->changed.notify_all();
}

bool RunControl::StopRequested() const { return state_->stop.load(std::memory_order_acquire); }

// No wake-up: pausing makes no wait's condition true.
void RunControl::Pause() const {
  std::lock_guard lock(state_->mutex);
  state_->pause = true;
  state_->attention = true;
}

void RunControl::Resume() const {
  {
    std::lock_guard lock(state_->mutex);
    state_->pause = false;
    // Keeps attention equal to stop || pause now that pause is false.
    state_->attention = state_->stop.load();
  }
  state_->changed.notify_all();
}

bool RunControl::PauseRequested() const { return state_->pause.load(std::memory_order_acquire); }

bool RunControl::CheckpointSlow() const {
  std::unique_lock lock(state_->mutex);
  // When attention came from a stop, HeldWait returns at once and the result is false.
  HeldWait(lock);
  return !state_->stop;
}

void RunControl::HeldWait(std::unique_lock<std::mutex>& lock) const {
  auto goOn = [&] { return state_->stop || !state_->pause; };
  if (goOn()) return;
  // Raised only when the thread will block, and under the lock around the whole wait.
  ++state_->held;
  CountedWait(lock, goOn);
  --state_->held;
}

bool RunControl::CheckpointThen(const std::function<void()>& step) const {
  std::unique_lock lock(state_->mutex);
  HeldWait(lock);
  if (state_->stop) return false;
  // Step runs with the lock still held, so Pause, which takes it, cannot come between the safe
  // point and Step.
  step();
  return true;
}

bool RunControl::SleepFor(std::chrono::milliseconds ms) const {
  if (ms.count() < 0) ms = std::chrono::milliseconds(0);
  auto deadline = std::chrono::steady_clock::now() + ms;
  std::unique_lock lock(state_->mutex);
  // Only a stop ends the wait early; a pause is not looked at, so the sleep is not lengthened.
  CountedWaitUntil(lock, deadline, [&] { return state_->stop.load(); });
  return !state_->stop;
}

bool RunControl::WaitFor(const std::function<bool()>& ready) const {
  std::unique_lock lock(state_->mutex);
  CountedWait(lock, [&] { return state_->stop || ready(); });
  // A condition met in the same instant as a stop still counts as a stop: nothing more runs.
  return !state_->stop;
}

void RunControl::WaitRegardless(const std::function<bool()>& ready) const {
  std::unique_lock lock(state_->mutex);
  // Stop is left out of the condition, so a stop does not end this wait.
  CountedWait(lock, [&] { return ready(); });
}

void RunControl::Notify() const {
  // Taking the lock orders this wake-up after any change the caller made before it.
  { std::lock_guard lock(state_->mutex); }
  state_->changed.notify_all();
}

void RunControl::Update(const std::function<void()>& change) const {
  {
    std::lock_guard lock(state_->mutex);
    // Making the change under the lock means a waiter cannot test its condition between the change
    // and the notify and so miss the wake-up.
    change();
  }
  state_->changed.notify_all();
}

void RunControl::UpdateQuietly(const std::function<void()>& change) const {
  std::lock_guard lock(state_->mutex);
  change();
}

}  // namespace kv
