// Class names of the system's objects, without their namespaces.
#include "platform/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace kv {

std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
  // Drop namespaces (and enclosing classes) but never look inside template arguments.
  auto templ = name.find('<');
  auto scope = name.rfind("::", templ == std::string::npos ? std::string::npos : templ);
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

std::string ClassNameOf(const TObject* object) { return object ? object->ClassName() : "nil"; }

}  // namespace kv
