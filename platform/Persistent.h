// Objects that can copy their state from one another: Assign asks the source to copy itself
// into this object (AssignTo); a pair that does not know each other raises EConvertError
// "Cannot assign a <source class> to a <destination class>".
#pragma once

#include <functional>
#include <string>

#include "platform/Object.h"

namespace kv {

class TStream;

// What a persistent object's DefineProperties is given: the place to declare properties that
// are stored as raw bytes under a name (a form writer or reader, or a test's own filer).
class TFiler {
 public:
  using TStreamProc = std::function<void(TStream&)>;
  virtual ~TFiler() = default;
  // A property held as bytes: a reader calls readData with a stream over the stored bytes, a
  // writer calls writeData with a stream to fill, but only when hasData.
  virtual void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
};

class TPersistent : public TObject {
 public:
  // Copies source's state into this object. The base hands the work to source->AssignTo(this);
  // a class that can copy from some sources overrides Assign, handles those and calls the
  // inherited Assign for the rest. A null source raises EConvertError ("... a nil to a ...").
  virtual void Assign(const TPersistent* source);
  // The path by which the object is named in messages and stored forms; the base gives the
  // class name.
  virtual std::string GetNamePath() const { return ClassName(); }
  // Declares the properties stored beside the published ones; none in the base.
  virtual void DefineProperties(TFiler& filer) {}

 protected:
  // Copies this object's state into dest when this class knows dest's class; the base raises
  // EConvertError "Cannot assign a <this class> to a <dest class>".
  virtual void AssignTo(TPersistent* dest) const;
  // Raises EConvertError "Cannot assign a <source class or nil> to a <this class>".
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

}  // namespace kv
