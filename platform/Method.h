// Method references: an event handler is a callable together with its identity, the pair
// (code, object). Two references are equal when both parts are equal, which is what lets a
// chain of listeners remove "the method of this object" again. Values: a copy equals its
// original.
//
//   TMethod<void(TObject*)> m(&editor, &TEditor::Changed);  // code = the member function
//   TMethod<void(TObject*)> f(&FreeFunction);               // code = the function, no object
//   auto l = TMethod<void(int)>::FromCallable([&](int) {...}, owner);
//
// A lambda's code identity is made when FromCallable is called: copies of that reference are
// equal to it; a second FromCallable of the same lambda text is a different method.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>

#include "platform/Object.h"

namespace kv {

// The identity of a method reference: the bytes of its code pointer and its object. Empty
// (no code) for an unassigned reference.
struct MethodIdentity {
  enum class Kind : unsigned char { None, Code, Serial };
  std::array<unsigned char, 2 * sizeof(void*)> code{};
  const void* data = nullptr;
  Kind kind = Kind::None;  // Serial: code holds a counter value, never a code pointer

  bool HasCode() const { return kind != Kind::None; }
  friend bool operator==(const MethodIdentity& a, const MethodIdentity& b) {
    return a.kind == b.kind && a.code == b.code && a.data == b.data;
  }

  template <typename Code>
  static MethodIdentity Of(const Code& code, const void* data) {
    static_assert(std::is_trivially_copyable_v<Code> && sizeof(Code) <= sizeof(code),
                  "a code pointer must fit the identity");
    MethodIdentity id;
    std::memcpy(id.code.data(), &code, sizeof(Code));
    id.data = data;
    id.kind = Kind::Code;
    return id;
  }
  // A code identity that no other call returns (for lambdas and other callables).
  static MethodIdentity Unique(const void* data);
};

template <typename Signature>
class TMethod;

template <typename R, typename... Args>
class TMethod<R(Args...)> {
 public:
  // An unassigned reference: Assigned() is false; calling it does nothing and returns R().
  TMethod() = default;
  TMethod(std::nullptr_t) {}

  // A member function bound to its object; the object must outlive every call.
  template <typename T, typename M>
  requires std::is_member_function_pointer_v<M> TMethod(T* object, M method)
      : fn_([object, method](Args... args) -> R {
          return (object->*method)(std::forward<Args>(args)...);
        }),
        id_(MethodIdentity::Of(method, static_cast<const void*>(object))) {}

  // A plain function; its object part is empty.
  TMethod(R (*function)(Args...))
      : fn_(function), id_(function ? MethodIdentity::Of(function, nullptr) : MethodIdentity{}) {}

  // Any callable, with a fresh code identity and the given object part.
  template <typename F>
  static TMethod FromCallable(F&& callable, const void* object = nullptr) {
    TMethod m;
    m.fn_ = std::function<R(Args...)>(std::forward<F>(callable));
    m.id_ = MethodIdentity::Unique(object);
    return m;
  }

  bool Assigned() const { return id_.HasCode(); }
  explicit operator bool() const { return Assigned(); }
  const MethodIdentity& Identity() const { return id_; }
  const void* Object() const { return id_.data; }

  R operator()(Args... args) const {
    if (!fn_) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R();
    }
    return fn_(std::forward<Args>(args)...);
  }

  // Same code and same object.
  friend bool operator==(const TMethod& a, const TMethod& b) { return a.id_ == b.id_; }

 private:
  std::function<R(Args...)> fn_;
  MethodIdentity id_;
};

// The framework's plain event: a handler given the object that raised it.
using TNotifyEvent = TMethod<void(TObject* sender)>;

}  // namespace kv
