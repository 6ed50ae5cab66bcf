// Bracketing a change between BeginUpdate and EndUpdate, as the framework's try/finally does,
// and setting a value for one scope.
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

// Sets target to value for one scope and gives it back its old value on every way out (a flag
// such as "busy" or "inside a change by hand"). T's assignment must not throw.
template <typename T>
class TRestore {
 public:
  TRestore(T& target, T value) : target_(target), old_(std::move(target)) {
    target_ = std::move(value);
  }
  ~TRestore() { target_ = std::move(old_); }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& target_;
  T old_;
};

}  // namespace kv
