// The classes of the scene core that archives recreate by name. The registry reads this table
// on its first use; keeping it here, beside nothing else, means that calling the registry is
// what links these classes into a program.
#include <array>
#include <memory>

#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"
#include "scene/VectorLists.h"

namespace kv::scene {

namespace {

template <typename T>
std::unique_ptr<TPersistent> Make() {
  return std::make_unique<T>();
}

constexpr std::array<TRegisteredClass, 5> kCoreClasses{{
    {"TPersistentObjectList", &Make<TPersistentObjectList>},
    {"TAffineVectorList", &Make<TAffineVectorList>},
    {"TVectorList", &Make<TVectorList>},
    {"TTexPointList", &Make<TTexPointList>},
    {"TSingleList", &Make<TSingleList>},
}};

}  // namespace

std::span<const TRegisteredClass> SceneCoreClasses() { return kCoreClasses; }

}  // namespace kv::scene
