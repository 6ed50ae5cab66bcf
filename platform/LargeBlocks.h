// Memory for large blocks filled at once, backed by huge pages where the system has them.
#pragma once

#include <cstddef>

namespace kv {

// A block of at least Bytes bytes; raises std::bad_alloc when there is no memory for it. A
// block of several megabytes is mapped on its own, starting on a huge page, and the system is
// asked to back it with huge pages, which spares it one page fault per 4 KB while the block is
// filled (without huge pages all still works); a smaller one comes from the C++ heap. Any
// thread may call it. Give it back with FreeLargeBlock and the same Bytes.
void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// An allocator over AllocateLargeBlock, for containers whose storage may grow large.
template <typename T>
struct TLargeBlockAllocator {
  using value_type = T;
  TLargeBlockAllocator() = default;
  template <typename U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLargeBlock(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { FreeLargeBlock(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const TLargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace kv
