// Objects that can copy their state from one another: Assign asks the source to copy itself
// into this object (AssignTo); a pair that does not know each other raises EConvertError
// "Cannot assign a <source class> to a <destination class>".
#pragma once

#include "platform/Object.h"

namespace kv {

class TPersistent : public TObject {
 public:
  // Copies source's state into this object. The base hands the work to source->AssignTo(this);
  // a class that can copy from some sources overrides Assign, handles those and calls the
  // inherited Assign for the rest. A null source raises EConvertError ("... a nil to a ...").
  virtual void Assign(const TPersistent* source);

 protected:
  // Copies this object's state into dest when this class knows dest's class; the base raises
  // EConvertError "Cannot assign a <this class> to a <dest class>".
  virtual void AssignTo(TPersistent* dest) const;
  // Raises EConvertError "Cannot assign a <source class or nil> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace kv
