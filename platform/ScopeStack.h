// Scopes that each put a value in force for their life, the newest living one winning (a hook
// set for a test, an override of a table): a chain of links, each of which leaves the chain
// wherever it stands when its scope ends. Scopes may end in any order; the value in force is
// always the newest living one's, and one that has ended is never reached again (restoring "what
// was before" a scope would bring back a scope that ended before it).
//
// Plain C++. Not thread-safe: scopes open and end on one thread, and readers of Top() on
// others must not overlap them.
#pragma once

namespace kv {

template <class T>
class TScopeStack {
 public:
  constexpr TScopeStack() = default;
  TScopeStack(const TScopeStack&) = delete;
  TScopeStack& operator=(const TScopeStack&) = delete;

  // The value of the newest living link, or nil when none lives.
  T* Top() const { return value_; }

  // Puts value (which must outlive the link: declare the link after it) in force while the link
  // lives, above every link made before.
  class TLink {
   public:
    TLink(TScopeStack& stack, T* value) : stack_(stack), value_(value), below_(stack.top_) {
      if (below_ != nullptr) below_->above_ = this;
      stack_.top_ = this;
      stack_.value_ = value_;
    }
    ~TLink() {
      if (above_ != nullptr) {
        above_->below_ = below_;
      } else {
        stack_.top_ = below_;
        stack_.value_ = below_ != nullptr ? below_->value_ : nullptr;
      }
      if (below_ != nullptr) below_->above_ = above_;
    }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

   private:
    TScopeStack& stack_;
    T* value_;
    TLink* below_;  // made before this one and living, or nil
    TLink* above_ = nullptr;
  };

 private:
  TLink* top_ = nullptr;
  T* value_ = nullptr;  // top_'s value, read without going through the link
};

}  // namespace kv
