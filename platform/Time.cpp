// The tick counts and the sleep that a stop request cuts short.
#include "platform/Time.h"

#include <chrono>
#include <thread>

namespace kv {

uint64_t GetTickCount64() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t GetTickCount() { return WrappedTickCount(GetTickCount64()); }

bool SleepMs(int64_t ms, const RunControl* control) {
  if (ms < 0) ms = 0;
  if (control) return control->SleepFor(std::chrono::milliseconds(ms));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

}  // namespace kv
