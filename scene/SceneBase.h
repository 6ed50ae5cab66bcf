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

// Class registry by name (names compare without case): the framework's one registry, which
// archives name their classes in, so it is the process's. The scene core's own archivable
// classes are entered by the registry itself on its first use, so a program finds them by
// name even when its code never mentions them (a static initialiser in a static library would
// be dropped by the linker in that case). Other units call RegisterClass before their archives
// are read. A second registration under a name already taken is ignored (false).
using TPersistentFactory = std::function<std::unique_ptr<TPersistent>()>;
bool RegisterClass(const std::string& name, TPersistentFactory factory);
// Takes name out; a factory handed out for it must not be used afterwards.
void UnRegisterClass(const std::string& name);
// The factory registered under name; EClassNotFound "Class <name> not found" otherwise.
const TPersistentFactory& FindClass(const std::string& name);
// The same, but null when the name is not registered.
const TPersistentFactory* GetClass(const std::string& name);

// A registration for the scope's life (a test's class, a module that can be unloaded): the
// name is taken out again when the scope ends. A name taken already stays its first owner's,
// and the scope then takes nothing out.
class TClassRegistration {
 public:
  TClassRegistration(std::string name, TPersistentFactory factory);
  ~TClassRegistration();
  TClassRegistration(const TClassRegistration&) = delete;
  TClassRegistration& operator=(const TClassRegistration&) = delete;
  bool Registered() const { return registered_; }

 private:
  std::string name_;
  bool registered_;
};

struct TRegisteredClass {
  const char* Name;
  std::unique_ptr<TPersistent> (*Make)();
};
// The scene core's archivable classes: the persistent-object list and the four vector lists
// that archives name. Defined beside those classes, so that any use of the registry links
// them into the program.
std::span<const TRegisteredClass> SceneCoreClasses();

}  // namespace kv::scene
