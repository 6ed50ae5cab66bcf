// TArena: the storage of one parsed program. Statement records, expression chains, call sites
// and the executor's codes are placed one after another in large blocks that are freed with
// the program, so that a statement costs its own bytes and no allocation of its own, and a long
// program neither fragments the heap nor spends its time in the allocator.
//
// Only objects that need no destructor are placed here (New checks it). Owned by TProgram; used
// by the parser and then by the run, both on the interpreter thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv::lang {

class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;
  ~TArena();

  // Bytes at an address aligned to Align (a power of two, at most 16), uninitialised. Raises
  // std::bad_alloc when the system has no more memory.
  void* Allocate(size_t bytes, size_t align) {
    uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + (align - 1)) & ~uintptr_t(align - 1);
    if (bytes > size_t(reinterpret_cast<uintptr_t>(end_) - at) || !next_) [[unlikely]]
      return AllocateInNewBlock(bytes, align);
    next_ = reinterpret_cast<std::byte*>(at + bytes);
    return reinterpret_cast<void*>(at);
  }

  // A new T made from Args; it lives as long as the arena.
  template <typename T, typename... A>
  T* New(A&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
  }

  // Count value-initialised Ts one after another (null for none).
  template <typename T>
  T* NewArray(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    if (count == 0) return nullptr;
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    T* first = static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
    for (size_t i = 0; i < count; ++i) new (first + i) T();
    return first;
  }

  // The bytes of the blocks taken from the system so far.
  size_t BlockBytes() const { return blockBytes_; }

 private:
  void* AllocateInNewBlock(size_t bytes, size_t align);

  std::vector<void*> blocks_;  // every block, freed with the arena
  std::byte* next_ = nullptr;  // the free part of the current block
  std::byte* end_ = nullptr;
  size_t nextBlock_ = size_t(16) << 10;  // the size of the next block; grows to kMaxBlock
  size_t blockBytes_ = 0;
};

}  // namespace kv::lang
