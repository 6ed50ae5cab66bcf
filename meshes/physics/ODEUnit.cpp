// Registration of the physics item classes.
#include "meshes/physics/ODEUnit.h"

#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEJoints.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// Registers and unregisters the fifteen physics item classes (behaviours, elements and joints)
// with the item-class registry by walking one static, null-terminated table of class pointers.
// Both calls go through the same table, so a class added there is covered by registration and
// removal alike.
const TXCollectionItemClass* const* Classes() {
  static const TXCollectionItemClass* const classes[] = {
      &TGLODEDynamic::XClass(),      &TGLODEStatic::XClass(),
      &TODEElementBox::XClass(),     &TODEElementSphere::XClass(),
      &TODEElementCapsule::XClass(), &TODEElementCylinder::XClass(),
      &TODEElementCone::XClass(),    &TODEElementTriMesh::XClass(),
      &TODEElementPlane::XClass(),   &TODEJointHinge::XClass(),
      &TODEJointBall::XClass(),      &TODEJointSlider::XClass(),
      &TODEJointFixed::XClass(),     &TODEJointHinge2::XClass(),
      &TODEJointUniversal::XClass(), nullptr};
  return classes;
}

}  // namespace

void RegisterODEClasses() {
  // The loop stops at the trailing nullptr, so that entry must stay last in the table.
  for (auto c = Classes(); *c; ++c) RegisterXCollectionItemClass(**c);
}

void UnregisterODEClasses() {
  for (auto c = Classes(); *c; ++c) UnregisterXCollectionItemClass(**c);
}

}  // namespace kv::meshes
