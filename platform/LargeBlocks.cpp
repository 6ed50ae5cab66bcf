// Large blocks backed by huge pages: mapped afresh and given back whole.
#include "platform/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace kv {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kLargeBlockFrom = std::size_t(4) << 20;

std::size_t HugeRounded(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KV_BLOCKS_FROM_THE_LIBRARY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_BLOCKS_FROM_THE_LIBRARY 1
#endif
#endif

// A large block is mapped afresh and given back whole. Through the C library a block of up to
// 32 MB would, once one such block had been freed, be cut from its heap among small blocks
// instead, where the huge-page hint does little: the editor loading a file of a million lines
// took three times as long. With the sanitizers the library's allocator is kept, for its checks.
void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlockFrom) return ::operator new(bytes);
  const std::size_t rounded = HugeRounded(bytes);
  if (rounded < bytes || rounded > SIZE_MAX - kHugePage) throw std::bad_alloc();  // no such size
#if defined(KV_BLOCKS_FROM_THE_LIBRARY)
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (!block) throw std::bad_alloc();
#else
  // Mapped a huge page longer than needed, then cut to a block that starts on a huge page.
  void* mapped = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
  if (start > at) ::munmap(mapped, start - at);
  if (at + kHugePage > start)
    ::munmap(reinterpret_cast<void*>(start + rounded), at + kHugePage - start);
  void* block = reinterpret_cast<void*>(start);
#endif
  ::madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without huge pages all still works
  return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlockFrom)
    ::operator delete(block);
  else
#if defined(KV_BLOCKS_FROM_THE_LIBRARY)
    std::free(block);
#else
    ::munmap(block, HugeRounded(bytes));
#endif
}

}  // namespace kv
