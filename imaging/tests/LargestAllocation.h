// The largest single allocation made while a piece of work runs, seen through the address
// sanitizer's allocation hook: for tests that a reader takes memory only as far as its data
// proves the picture. Without the sanitizer (a plain build) the figure is not available.
#pragma once

#include <atomic>
#include <cstddef>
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
#endif

namespace kv::imaging::allocations {

#ifdef KV_ALLOCATION_HOOK
inline std::atomic<bool> watchingAllocations{false};
inline std::atomic<size_t> largestAllocation{0};

inline void OnAllocation(const volatile void*, size_t size) {
  if (!watchingAllocations.load(std::memory_order_relaxed)) return;
  size_t seen = largestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
}
inline void OnFree(const volatile void*) {}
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

// Bytes of the largest allocation made while `work` runs (0 when they cannot be watched).
inline size_t LargestAllocation(const std::function<void()>& work) {
  if (!AllocationsWatched()) {
    work();
    return 0;
  }
#ifdef KV_ALLOCATION_HOOK
  largestAllocation = 0;
  watchingAllocations = true;
  try {
    work();
  } catch (...) {
    watchingAllocations = false;
    throw;
  }
  watchingAllocations = false;
  return largestAllocation;
#endif
}

}  // namespace kv::imaging::allocations
