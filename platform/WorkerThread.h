// A worker thread with a large stack, so that a learner's deep recursion has room before the
// language's own depth checks stop it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace kv {

class WorkerThread {
 public:
  static constexpr size_t kDefaultStackSize = size_t(256) << 20;  // 256 MiB, reserved lazily

  WorkerThread() = default;
  // Starts body on a new thread with a stack of stackSize bytes. Raises std::system_error when
  // the system refuses the thread. An exception escaping body is kept (see Error), not fatal.
  explicit WorkerThread(std::function<void()> body, size_t stackSize = kDefaultStackSize);
  // Joins a thread that is still joinable (detaches it when called on the thread itself).
  ~WorkerThread();
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;

  bool Joinable() const { return started_; }
  // Waits for the end of the thread. Not on the thread itself (std::logic_error).
  void Join();
  // Lets the thread run on alone; it frees its own resources when it ends.
  void Detach();
  // True when called on this worker's thread.
  bool IsCurrentThread() const;
  // The exception that escaped the body, once joined (empty otherwise).
  std::exception_ptr Error() const;

 private:
  struct Shared {
    std::function<void()> body;
    std::exception_ptr error;  // written by the thread before it ends, read after the join
  };
  static void* Run(void* shared);

  pthread_t thread_{};
  bool started_ = false;  // a thread exists and is neither joined nor detached
  bool joined_ = false;   // Error may be read
  std::shared_ptr<Shared> shared_;
};

// Bytes of stack left below the current point on the calling thread (any thread); a large
// number when the system does not say. For depth checks that must fire before the stack ends.
size_t StackBytesLeft();

}  // namespace kv
