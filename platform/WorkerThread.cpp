// The worker thread with its large stack, and how much of that stack is left.
#include "platform/WorkerThread.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>

namespace kv {

namespace {

// The lowest address of the calling thread's stack, found once per thread.
uintptr_t StackLow() {
  thread_local uintptr_t low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return uintptr_t(0);
    if (pthread_attr_getstack(&attr, &addr, &size) != 0) addr = nullptr;
    pthread_attr_destroy(&attr);
    return uintptr_t(addr);
  }();
  return low;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body, size_t stackSize)
    : shared_(std::make_shared<Shared>()) {
  shared_->body = std::move(body);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stackSize);
  // The thread holds one reference to the shared part until it ends.
  auto* ref = new std::shared_ptr<Shared>(shared_);
  if (rc == 0) rc = pthread_create(&thread_, &attr, &WorkerThread::Run, ref);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete ref;
    throw std::system_error(rc, std::generic_category(), "Cannot start the worker thread");
  }
  started_ = true;
}

void* WorkerThread::Run(void* arg) {
  std::unique_ptr<std::shared_ptr<Shared>> ref(static_cast<std::shared_ptr<Shared>*>(arg));
  Shared& shared = **ref;
  try {
    shared.body();
  } catch (...) {
    shared.error = std::current_exception();
  }
  shared.body = nullptr;  // its captures go on this thread, before the join returns
  return nullptr;
}

WorkerThread::~WorkerThread() {
  if (!started_) return;
  if (IsCurrentThread())
    Detach();
  else
    Join();
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_),
      started_(other.started_),
      joined_(other.joined_),
      shared_(std::move(other.shared_)) {
  other.started_ = false;
  other.joined_ = false;
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    if (started_) {
      if (IsCurrentThread())
        Detach();
      else
        Join();
    }
    thread_ = other.thread_;
    started_ = other.started_;
    joined_ = other.joined_;
    shared_ = std::move(other.shared_);
    other.started_ = false;
    other.joined_ = false;
  }
  return *this;
}

void WorkerThread::Join() {
  if (!started_) return;
  if (IsCurrentThread()) throw std::logic_error("A worker thread cannot join itself");
  pthread_join(thread_, nullptr);
  started_ = false;
  joined_ = true;
}

void WorkerThread::Detach() {
  if (!started_) return;
  pthread_detach(thread_);
  started_ = false;
}

bool WorkerThread::IsCurrentThread() const {
  return started_ && pthread_equal(thread_, pthread_self());
}

std::exception_ptr WorkerThread::Error() const {
  return joined_ && shared_ ? shared_->error : nullptr;
}

size_t StackBytesLeft() {
  uintptr_t low = StackLow();
  // The frame address, not a local's: a sanitizer may keep locals off the real stack.
  uintptr_t at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || at <= low) return size_t(1) << 40;
  return size_t(at - low);
}

}  // namespace kv
