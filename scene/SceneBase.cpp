// Assertion failures and the class registry.
#include "scene/SceneBase.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/Cp1256.h"

namespace kv::scene {

void SceneAssert(bool cond, const char* unit) {
  if (!cond) throw EAssertionFailed(std::string("Assertion failure (") + unit + ")");
}

namespace {

struct Registry {
  std::mutex lock;
  // Keyed by the upper-cased name. A factory stays where it is until its name is taken out, so
  // pointers to it stay valid that long.
  std::map<std::string, std::unique_ptr<TPersistentFactory>> classes;
};

// Lives to the end of the program: factories handed out stay valid.
Registry& TheRegistry() {
  static Registry* r = [] {
    auto* reg = new Registry;
    for (const TRegisteredClass& c : SceneCoreClasses())
      reg->classes[AsciiUpperCase(c.Name)] = std::make_unique<TPersistentFactory>(c.Make);
    return reg;
  }();
  return *r;
}

}  // namespace

bool RegisterClass(const std::string& name, TPersistentFactory factory) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto& slot = r.classes[AsciiUpperCase(name)];
  if (slot) return false;
  slot = std::make_unique<TPersistentFactory>(std::move(factory));
  return true;
}

void UnRegisterClass(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  r.classes.erase(AsciiUpperCase(name));
}

TClassRegistration::TClassRegistration(std::string name, TPersistentFactory factory)
    : name_(std::move(name)), registered_(RegisterClass(name_, std::move(factory))) {}

TClassRegistration::~TClassRegistration() {
  if (registered_) UnRegisterClass(name_);
}

const TPersistentFactory* GetClass(const std::string& name) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.classes.find(AsciiUpperCase(name));
  return it == r.classes.end() ? nullptr : it->second.get();
}

const TPersistentFactory& FindClass(const std::string& name) {
  const TPersistentFactory* f = GetClass(name);
  if (!f) throw EClassNotFound("Class " + name + " not found");
  return *f;
}

}  // namespace kv::scene
