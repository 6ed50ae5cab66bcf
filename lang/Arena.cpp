// The blocks of the program's storage: small at first, so that a short program costs little,
// then doubling up to a megabyte, so that a long one costs few blocks. A request larger than a
// quarter of a block gets a block of its own, so that the room left in the current block is not
// thrown away for it.
#include "lang/Arena.h"

#include <algorithm>
#include <cstdlib>

namespace kv::lang {

namespace {
constexpr size_t kMaxBlock = size_t(1) << 20;
}  // namespace

TArena::~TArena() {
  for (void* block : blocks_) std::free(block);
}

void* TArena::AllocateInNewBlock(size_t bytes, size_t align) {
  if (bytes > SIZE_MAX - 2 * align) throw std::bad_alloc();
  const bool own = bytes + align > nextBlock_ / 4;
  const size_t size = own ? bytes + align : nextBlock_;
  blocks_.reserve(blocks_.size() + 1);  // so that the block below is never lost
  void* block = std::malloc(size);
  if (!block) throw std::bad_alloc();
  blocks_.push_back(block);
  blockBytes_ += size;
  std::byte* begin = static_cast<std::byte*>(block);
  uintptr_t at = (reinterpret_cast<uintptr_t>(begin) + (align - 1)) & ~uintptr_t(align - 1);
  if (own) return reinterpret_cast<void*>(at);
  nextBlock_ = std::min(kMaxBlock, nextBlock_ * 2);
  next_ = reinterpret_cast<std::byte*>(at + bytes);
  end_ = begin + size;
  return reinterpret_cast<void*>(at);
}

}  // namespace kv::lang
