// The cooperative stop and pause requests of one run of a worker thread. The host (any thread,
// usually the UI thread) requests; the worker honours the requests at its safe points: before
// each statement (Checkpoint), in its waits (WaitFor, SleepFor) and while a call of it waits
// on the UI thread (UiInvoker). Once a stop is requested it stays requested.
//
// RunControl is a cheap handle: copies share one state, which lives as long as any copy, so a
// host may keep its handle after the worker and its objects are gone. All members are
// thread-safe and const (a handle does not change; the shared state does).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kv {

class RunControl {
 public:
  RunControl();

  // Asks the worker to stop for good and wakes every wait of it. Never blocks.
  void RequestStop() const;
  bool StopRequested() const;

  // Asks the worker to hold at its next safe point until Resume (or a stop).
  void Pause() const;
  void Resume() const;
  bool PauseRequested() const;

  // The safe point of the worker: waits while paused; true when the worker may go on, false
  // when it must stop (a stop was requested before or during the wait). With nothing
  // requested it costs one atomic load, so a worker may pass it before every step.
  [[nodiscard]] bool Checkpoint() const {
    if (!state_->attention.load(std::memory_order_acquire)) [[likely]]
      return true;
    return CheckpointSlow();
  }
  // True while a stop or pause is requested: the flag Checkpoint looks at, for a worker that
  // keeps its address to test it without a call. It lives as long as any copy of this handle.
  const std::atomic<bool>& AttentionFlag() const { return state_->attention; }

  // The safe point followed by Step, run under the control's lock when the worker may go on, so
  // that no pause can come between the two: a host that has returned from Pause knows that Step
  // has either run already or will not run before Resume. False (Step not run) when stopped.
  // Step must be quick and must not call back into this control.
  [[nodiscard]] bool CheckpointThen(const std::function<void()>& step) const;

  // Sleeps ms milliseconds (negative counts as 0); a pause does not lengthen it. True when the
  // time passed, false when a stop ended the sleep early.
  [[nodiscard]] bool SleepFor(std::chrono::milliseconds ms) const;

  // Waits until ready() holds (true) or a stop is requested (false). ready is evaluated with
  // the control's lock held, so it must be quick and must not call back into this control;
  // whoever makes it true calls Notify() afterwards.
  [[nodiscard]] bool WaitFor(const std::function<bool()>& ready) const;
  // Waits until ready() holds, whatever stop requests arrive: for finishing a step that is
  // already under way (a call running on the UI thread). Same rules for ready as WaitFor.
  void WaitRegardless(const std::function<bool()>& ready) const;
  // Wakes WaitFor so that it looks at its condition again.
  void Notify() const;

  // Runs change under the control's lock and then wakes the waits: the way to make a WaitFor
  // condition true without a lost wake-up.
  void Update(const std::function<void()>& change) const;
  // Runs change under the control's lock and wakes nobody: for a change that makes no wait's
  // condition true, so that a waiting thread is not woken only to sleep again.
  void UpdateQuietly(const std::function<void()>& change) const;

  // How many threads are blocked in a wait of this control right now (a paused Checkpoint,
  // SleepFor, WaitFor, WaitRegardless): the handshake by which a host or a test sees that the
  // worker is held, instead of guessing with a sleep. Any thread.
  int WaitingCount() const;
  // How many of those are held at a safe point by a pause (Checkpoint, CheckpointThen): the
  // moment from which a paused worker can do nothing more. Any thread.
  int HeldCount() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Written under mutex (so that waits see them) and read without it on the fast path of
    // Checkpoint and StopRequested, which the interpreter passes before every statement.
    std::atomic<bool> stop{false};  // never goes back to false
    std::atomic<bool> pause{false};
    // stop || pause, kept in step with them under mutex: the one load of the fast path.
    std::atomic<bool> attention{false};
    std::atomic<int> waiting{0};  // changed under mutex, around each wait
    std::atomic<int> held{0};     // the same, around the waits of a paused safe point
  };
  // Waits on changed until goOn() holds, counted in waiting; lock is held on entry.
  template <typename Pred>
  void CountedWait(std::unique_lock<std::mutex>& lock, Pred goOn) const;
  template <typename Pred>
  void CountedWaitUntil(std::unique_lock<std::mutex>& lock,
                        std::chrono::steady_clock::time_point deadline, Pred goOn) const;
  bool CheckpointSlow() const;
  // Waits, counted as held, while a pause and no stop is requested; lock is held on entry.
  void HeldWait(std::unique_lock<std::mutex>& lock) const;

  std::shared_ptr<State> state_;
};

}  // namespace kv
