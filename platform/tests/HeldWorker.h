// Tests of run control: waiting until a worker thread is held in one of a control's waits.
#pragma once

#include <thread>

#include "platform/RunControl.h"

namespace kv::test {

// Blocks until a thread waits in one of control's waits (the worker is held there).
inline void WaitUntilHeld(const RunControl& control) {
  while (control.WaitingCount() == 0) std::this_thread::yield();
}

}  // namespace kv::test
