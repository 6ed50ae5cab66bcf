// The program's module start-up and shutdown, as main() runs them (this binary's main starts
// as the program does).
#include <gtest/gtest.h>

#include "ide/app/ProgramUnits.h"
#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEJoints.h"
#include "meshes/physics/ODEUnit.h"
#include "scene/XCollection.h"

namespace kv::ide {
using namespace kv::scene;
using namespace kv::meshes;

namespace {

// Streams recreate the physics behaviours, elements and joints by these names.
constexpr const char* kPhysicsClasses[] = {
    "TGLODEDynamic",      "TGLODEStatic",        "TODEElementBox",    "TODEElementSphere",
    "TODEElementCapsule", "TODEElementCylinder", "TODEElementCone",   "TODEElementTriMesh",
    "TODEElementPlane",   "TODEJointHinge",      "TODEJointBall",     "TODEJointSlider",
    "TODEJointFixed",     "TODEJointHinge2",     "TODEJointUniversal"};

TEST(ProgramUnitsTest, ThePhysicsClassesAreRegisteredFromStartUpToShutdown) {
  EXPECT_EQ(FindXCollectionItemClass("TODEJointHinge"), &TODEJointHinge::XClass());
  for (const char* name : kPhysicsClasses) {
    SCOPED_TRACE(name);
    const TXCollectionItemClass* found = FindXCollectionItemClass(name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ClassName, name);
  }
  FinalizeProgramUnits();
  for (const char* name : kPhysicsClasses)
    EXPECT_EQ(FindXCollectionItemClass(name), nullptr) << name;
  RegisterODEClasses();  // as they were, for the tests that follow
}

}  // namespace
}  // namespace kv::ide
