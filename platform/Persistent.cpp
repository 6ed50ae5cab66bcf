// Assign and AssignTo of persistent objects, and the error of a pair that cannot copy.
#include "platform/Persistent.h"

#include "platform/Exceptions.h"

namespace kv {

void TPersistent::Assign(const TPersistent* source) {
  if (source == nullptr) AssignError(nullptr);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  throw EConvertError("Cannot assign a " + ClassNameOf(source) + " to a " + ClassName());
}

}  // namespace kv
