// The physics tests' common set-up: a scene, a manager over the installed engine (the test is
// skipped when the engine library cannot be loaded) and helpers that give objects behaviours.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "meshes/physics/GLODEManager.h"
#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEJoints.h"
#include "scene/GLBehaviours.h"
#include "scene/GLWorld.h"

namespace kv::meshes {

class ODETest : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      manager_ = std::make_unique<TGLODEManager>();
    } catch (const EODEError&) {
      GTEST_SKIP() << "the engine library cannot be loaded";
    }
    manager_->SetName("Physics");
    manager_->Gravity().SetPoint(0, -9.81f, 0);
  }

  scene::TGLBaseSceneObject* AddObject(const char* name, const scene::TVector& position) {
    auto* obj = world_->Objects().AddNewChild<scene::TGLBaseSceneObject>();
    obj->SetName(name);
    obj->Position().SetAsVector(position);
    return obj;
  }
  // The behaviour is made without a manager; the test gives it one when it wants.
  static TGLODEDynamic* AddDynamic(scene::TGLBaseSceneObject* obj) {
    return static_cast<TGLODEDynamic*>(TGLODEDynamic::XClass().Create(obj->Behaviours()));
  }
  static TGLODEStatic* AddStatic(scene::TGLBaseSceneObject* obj) {
    return static_cast<TGLODEStatic*>(TGLODEStatic::XClass().Create(obj->Behaviours()));
  }
  // A dynamic object with one sphere, under the manager.
  TGLODEDynamic* AddBall(const char* name, const scene::TVector& position, float radius) {
    TGLODEDynamic* dyn = AddDynamic(AddObject(name, position));
    dyn->SetManager(manager_.get());
    static_cast<TODEElementSphere*>(dyn->AddNewElement(TODEElementSphere::XClass()))
        ->SetRadius(radius);
    return dyn;
  }
  // A static floor: the plane y = 0, facing up.
  TGLODEStatic* AddFloor() {
    TGLODEStatic* st = AddStatic(AddObject("Floor", {0, 0, 0, 1}));
    st->SetManager(manager_.get());
    st->AddNewElement(TODEElementPlane::XClass())->Direction().SetVector(0, 1, 0);
    return st;
  }
  OdeLibrary& Engine() { return manager_->Library(); }
  scene::TVector BodyPosition(TGLODEDynamic* dyn) {
    const ode::dReal* p = Engine().dBodyGetPosition(dyn->Body());
    return {float(p[0]), float(p[1]), float(p[2]), 1};
  }

  std::unique_ptr<scene::TGLWorld> world_ = std::make_unique<scene::TGLWorld>();
  std::unique_ptr<TGLODEManager> manager_;
};

}  // namespace kv::meshes
