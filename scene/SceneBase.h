// What the scene core needs of the component framework beyond the platform layer: assertion
// failures of the scene units and the class registry by name through which archives recreate
// their objects.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Persistent.h"

namespace kv::scene {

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

// Class registry by name (names compare without case). The scene core's own archivable
// classes are entered by the registry itself on its first use, so a program finds them by
// name even when its code never mentions them (a static initialiser in a static library would
// be dropped by the linker in that case). Other units call RegisterClass before their archives
// are read. A second registration under a name already taken is ignored.
using TPersistentFactory = std::function<std::unique_ptr<TPersistent>()>;
void RegisterClass(const std::string& name, TPersistentFactory factory);
// The factory registered under name; EClassNotFound "Class <name> not found" otherwise.
const TPersistentFactory& FindClass(const std::string& name);
// The same, but null when the name is not registered.
const TPersistentFactory* GetClass(const std::string& name);

struct TRegisteredClass {
  const char* Name;
  std::unique_ptr<TPersistent> (*Make)();
};
// The scene core's archivable classes: the persistent-object list and the four vector lists
// that archives name. Defined beside those classes, so that any use of the registry links
// them into the program.
std::span<const TRegisteredClass> SceneCoreClasses();

}  // namespace kv::scene
