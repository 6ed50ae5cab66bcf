// What the scene core needs of the component framework beyond the platform layer: assertion
// failures of the scene units and the class registry by name through which archives recreate
// their objects.
#pragma once

#include <functional>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Persistent.h"

namespace kv {

class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

class EClassNotFound : public Exception {
 public:
  using Exception::Exception;
};

// Raises EAssertionFailed "Assertion failure (<unit>)" when cond is false: programming
// errors of the scene core, never bad input.
void SceneAssert(bool cond, const char* unit);

// Class registry by name (names compare without case). Registrations come from start-up
// initialisers; a second registration under a name already taken is ignored.
using TPersistentFactory = std::function<TPersistent*()>;
void RegisterClass(const std::string& name, TPersistentFactory factory);
// The factory registered under name; EClassNotFound "Class <name> not found" otherwise.
const TPersistentFactory& FindClass(const std::string& name);
// The same, but null when the name is not registered.
const TPersistentFactory* GetClass(const std::string& name);

}  // namespace kv
