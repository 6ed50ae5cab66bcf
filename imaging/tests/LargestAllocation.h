// The largest single allocation made while a piece of work runs, and the most heap the work
// holds at once beyond what was held when it began, seen through the address sanitizer's
// allocation hooks: for tests that a reader takes memory only as far as its data proves the
// picture, and holds a picture once. Without the sanitizer (a plain build) the figures are not
// available.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ALLOCATION_HOOK 1
#endif
#endif

#ifdef KV_ALLOCATION_HOOK
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

namespace kv::imaging::allocations {

#ifdef KV_ALLOCATION_HOOK
inline std::atomic<bool> watchingAllocations{false};
inline std::atomic<size_t> largestAllocation{0};
// Bytes allocated less bytes freed since the work began (a block from before it that the work
// frees counts against it), and the most that difference reached.
inline std::atomic<int64_t> heldBytes{0};
inline std::atomic<int64_t> mostHeldBytes{0};

template <class T>
void RaiseTo(std::atomic<T>& most, T value) {
  T seen = most.load(std::memory_order_relaxed);
  while (value > seen && !most.compare_exchange_weak(seen, value)) {
  }
}

inline void OnAllocation(const volatile void*, size_t size) {
  if (!watchingAllocations.load(std::memory_order_relaxed)) return;
  RaiseTo(largestAllocation, size);
  RaiseTo(mostHeldBytes, heldBytes.fetch_add(int64_t(size)) + int64_t(size));
}
// Called before the block is given back, while its size can still be asked.
inline void OnFree(const volatile void* block) {
  if (!watchingAllocations.load(std::memory_order_relaxed) || block == nullptr) return;
  heldBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)));
}
#endif

// Whether LargestAllocation can tell.
inline bool AllocationsWatched() {
#ifdef KV_ALLOCATION_HOOK
  // The sanitizer keeps a few hooks and none can be taken out again: this one is installed
  // once and only counts while work runs.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree);
  return installed;
#else
  return false;
#endif
}

#ifdef KV_ALLOCATION_HOOK
// Runs work with the hooks counting, however it ends.
inline void WatchWhile(const std::function<void()>& work) {
  watchingAllocations = true;
  try {
    work();
  } catch (...) {
    watchingAllocations = false;
    throw;
  }
  watchingAllocations = false;
}
#endif

// Bytes of the largest allocation made while `work` runs (0 when they cannot be watched).
inline size_t LargestAllocation(const std::function<void()>& work) {
  if (!AllocationsWatched()) {
    work();
    return 0;
  }
#ifdef KV_ALLOCATION_HOOK
  largestAllocation = 0;
  WatchWhile(work);
  return largestAllocation;
#else
  return 0;
#endif
}

// The most heap bytes `work` held at once beyond what was held when it began (0 when
// allocations cannot be watched).
inline size_t PeakHeldBytes(const std::function<void()>& work) {
  if (!AllocationsWatched()) {
    work();
    return 0;
  }
#ifdef KV_ALLOCATION_HOOK
  heldBytes = 0;
  mostHeldBytes = 0;
  WatchWhile(work);
  return size_t(std::max<int64_t>(mostHeldBytes, 0));
#else
  return 0;
#endif
}

}  // namespace kv::imaging::allocations
