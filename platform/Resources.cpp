// The program's raw resources.
#include "platform/Resources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kv {

// Scans the entries in order and compares names exactly, so of two entries with one name the first
// is returned; an empty table or an unknown name gives nullptr.
const TResourceEntry* TResourceTable::Find(std::string_view name) const {
  for (std::size_t i = 0; i < Count; ++i)
    if (name == Entries[i].Name) return &Entries[i];
  return nullptr;
}

// The stream points at the entry's bytes rather than copying them, and its position starts at 0.
TResourceStream::TResourceStream(const TResourceTable& table, std::string_view name) {
  const TResourceEntry* entry = table.Find(name);
  if (!entry) throw EResNotFound("Resource " + std::string(name) + " not found");
  data_ = entry->Data;
  size_ = entry->Size;
}

// A position at or past the end (a Seek may leave it there) reads nothing; otherwise the count is
// cut to what is left: size 10, position 8, count 5 copies 2 bytes.
int64_t TResourceStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= int64_t(size_)) return 0;
  const int64_t n = std::min(count, int64_t(size_) - position_);
  std::memcpy(buffer, data_ + position_, std::size_t(n));
  position_ += n;
  return n;
}

int64_t TResourceStream::Write(const void*, int64_t) {
  throw EWriteError(std::string(messages::kStreamWrite));
}

// An overflowing or negative target raises and leaves the position as it was; a target past the
// end is kept.
int64_t TResourceStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = int64_t(size_);
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    throw EStreamError("Stream seek error");
  position_ = target;
  return position_;
}

void TResourceStream::SetSize(int64_t) { throw EWriteError(std::string(messages::kStreamWrite)); }

}  // namespace kv
