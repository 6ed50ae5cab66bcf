// The unique identities that method references compare by.
#include "platform/Method.h"

#include <atomic>

namespace kv {

MethodIdentity MethodIdentity::Unique(const void* data) {
  // A counter, not an address: addresses come back after a free, and an identity must not.
  static std::atomic<unsigned long long> next{1};
  unsigned long long serial = next.fetch_add(1, std::memory_order_relaxed);
  MethodIdentity id = Of(serial, data);
  id.kind = Kind::Serial;
  return id;
}

}  // namespace kv
