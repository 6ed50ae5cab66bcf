// The message of the failure a piece of work raises, for tests that pin a reader's fixed texts.
#pragma once

#include <functional>
#include <string>

#include "platform/Exceptions.h"

namespace kv::imaging {

// The message of the exception f raises, or "(no error)" when it raises none.
inline std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace kv::imaging
