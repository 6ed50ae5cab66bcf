// Bracketing a change between BeginUpdate and EndUpdate, as the framework's try/finally does.
#pragma once

#include <utility>

namespace kv {

// Runs body between target.BeginUpdate() and target.EndUpdate(). The update is ended on every
// path; an exception from body is passed on after it. An exception raised by EndUpdate itself
// (a change listener) reaches the caller, which a destructor-based guard could not allow.
template <typename Target, typename Body>
void WithUpdate(Target& target, Body&& body) {
  target.BeginUpdate();
  try {
    std::forward<Body>(body)();
  } catch (...) {
    target.EndUpdate();
    throw;
  }
  target.EndUpdate();
}

}  // namespace kv
