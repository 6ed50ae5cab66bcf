// Clock and sleeping for the language and the windows: a millisecond tick count from the
// steady clock, and sleeps that a stop request cuts short.
#pragma once

#include <cstdint>

#include "platform/RunControl.h"

namespace kv {

// Milliseconds since the system started (the monotonic clock), wrapping every 2^32 ms as the
// system's tick count does. Any thread.
uint32_t GetTickCount();
// The same without wrapping.
uint64_t GetTickCount64();
// The wrapping tick count that a count of Ms milliseconds shows: Ms modulo 2^32.
constexpr uint32_t WrappedTickCount(uint64_t ms) { return uint32_t(ms & 0xFFFF'FFFFu); }

// Sleeps ms milliseconds on the calling thread; a negative count waits 0. With a control, a
// stop request ends the sleep early and the result is false; true when the time passed.
bool SleepMs(int64_t ms, const RunControl* control = nullptr);

}  // namespace kv
