// The root of the system's class tree: a polymorphic object that knows its class name, which
// the framework's messages ("Cannot assign a X to a Y") and the persistence layers use.
#pragma once

#include <string>

namespace kv {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The class's own name without namespaces (e.g. "TStringList"), taken from the dynamic type.
  // A class may override it where its stored name differs from its C++ name.
  virtual std::string ClassName() const;
};

// The class name of a dynamic object, or "nil" for a null pointer.
std::string ClassNameOf(const TObject* object);

}  // namespace kv
