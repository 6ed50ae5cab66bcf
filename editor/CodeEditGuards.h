// Scope guards of the editor's implementation: a paint lock or an undo block opened in a scope
// is closed on every way out of it, so that an exception cannot leave the caret, the scroll
// bars or the undo grouping frozen.
#pragma once

#include <exception>

#include "editor/CodeEdit.h"
#include "platform/Update.h"

namespace kv {

class TCustomCodeEdit::TPaintLockGuard {
 public:
  explicit TPaintLockGuard(TCustomCodeEdit& edit)
      : edit_(edit), exceptions_(std::uncaught_exceptions()) {
    edit_.IncPaintLock();
  }
  // On the normal path the pending caret, scroll-bar and status work runs (and may raise);
  // while an exception unwinds only the count drops, and the work waits for the next unlock.
  ~TPaintLockGuard() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      if (edit_.paintLock_ > 0) --edit_.paintLock_;
    } else {
      edit_.DecPaintLock();
    }
  }
  TPaintLockGuard(const TPaintLockGuard&) = delete;
  TPaintLockGuard& operator=(const TPaintLockGuard&) = delete;

 private:
  TCustomCodeEdit& edit_;
  int exceptions_;
};

class TCustomCodeEdit::TUndoBlockGuard {
 public:
  explicit TUndoBlockGuard(TCodeEditUndoList& list) : list_(list) { list_.BeginBlock(); }
  ~TUndoBlockGuard() { list_.EndBlock(); }
  TUndoBlockGuard(const TUndoBlockGuard&) = delete;
  TUndoBlockGuard& operator=(const TUndoBlockGuard&) = delete;

 private:
  TCodeEditUndoList& list_;
};

// Locks an undo list for one scope.
class TUndoLockGuard {
 public:
  explicit TUndoLockGuard(TCodeEditUndoList& list) : list_(list) { list_.Lock(); }
  ~TUndoLockGuard() { list_.Unlock(); }
  TUndoLockGuard(const TUndoLockGuard&) = delete;
  TUndoLockGuard& operator=(const TUndoLockGuard&) = delete;

 private:
  TCodeEditUndoList& list_;
};

}  // namespace kv
