// Physics stepping beside a bare program over the engine's own interface, in the same run: N
// boxes and spheres (alternately, unit size, density 1) dropped from a grid onto a static plane,
// stepped 600 times by 1/60 s with the quick stepper of 3 iterations and at most 8 contacts a
// pair. Ours goes through the manager's Step with every scene object following its body; the
// bare program builds the same world with the same calls (bodies, geometry transforms, masses,
// contacts) and steps it the same way. The mean step time of each is reported for each N, and
// the final positions of both runs must agree. Each side counts its best round.
//
// After each step the bare program copies every body's position and rotation into a 4 x 4
// matrix of its own (one array for all bodies), as the least that a program over the engine
// must do to draw its bodies where they are; ours puts the same pose into each scene object.
// Both report the final positions from what they wrote.
//
// "bench_physics_step ours N" (or "bare N") runs one side once, for a profiler to watch alone.
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEUnit.h"
#include "scene/GLBehaviours.h"
#include "scene/GLWorld.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 600;
constexpr double kDelta = 1.0 / 60;
constexpr int kMaxContacts = 8;

struct TPlace {
  float x, y, z;
  bool box;
};

std::vector<TPlace> Grid(int n) {
  const int side = static_cast<int>(std::ceil(std::sqrt(double(n))));
  std::vector<TPlace> places;
  for (int i = 0; i < n; ++i)
    places.push_back(
        {(i % side - side / 2) * 1.5f, 2.0f, (i / side - side / 2) * 1.5f, i % 2 == 0});
  return places;
}

struct TRun {
  double meanStepMs;
  std::vector<double> positions;  // x, y, z of each body in order
};

// --- the bare program ---

struct TBareWorld {
  dWorldID world;
  dSpaceID space;
  dJointGroupID contacts;
  dContactGeom geoms[kMaxContacts];
  dContact contact[kMaxContacts];
};

void BareNear(void* data, dGeomID o1, dGeomID o2) {
  auto* w = static_cast<TBareWorld*>(data);
  dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
  if (b1 == b2) return;
  if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
  const int n = dCollide(o1, o2, kMaxContacts, w->geoms, sizeof(dContactGeom));
  if (n <= 0) return;
  dGeomGetData(o1);
  dGeomGetData(o2);
  for (int i = 0; i < n; ++i) {
    dContact& c = w->contact[i];
    c = {};
    c.geom = w->geoms[i];
    c.surface.mode = 0;
    c.surface.mu = 1000;
    dJointID j = dJointCreateContact(w->world, w->contacts, &c);
    dJointAttach(j, b1, b2);
  }
}

TRun RunBare(int n) {
  dInitODE2(0);
  dRandSetSeed(0);
  TBareWorld w{};
  w.world = dWorldCreate();
  w.space = dHashSpaceCreate(nullptr);
  dWorldSetCFM(w.world, 1e-5);
  dWorldSetQuickStepNumIterations(w.world, 3);
  w.contacts = dJointGroupCreate(100);
  dWorldSetGravity(w.world, 0, float(-9.81f), 0);
  dGeomID plane = dCreatePlane(nullptr, 0, 0, 1, 0);
  dSpaceAdd(w.space, plane);
  dGeomPlaneSetParams(plane, 0, 0, 1, 0);
  dGeomPlaneSetParams(plane, 0, 1, 0, 0);
  const dMatrix3 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  std::vector<dBodyID> bodies;
  std::vector<dGeomID> geoms;
  for (const TPlace& p : Grid(n)) {
    dBodyID b = dBodyCreate(w.world);
    dBodySetRotation(b, identity);
    dBodySetPosition(b, p.x, p.y, p.z);
    dBodyEnable(b);
    dGeomID g = p.box ? dCreateBox(nullptr, 1, 1, 1) : dCreateSphere(nullptr, 0.5);
    dGeomID t = dCreateGeomTransform(w.space);
    dGeomSetBody(t, b);
    dGeomTransformSetCleanup(t, 0);
    dGeomTransformSetGeom(t, g);
    dGeomSetData(t, b);
    dGeomSetPosition(g, 0, 0, 0);
    dGeomSetRotation(g, identity);
    dMass element, total;
    dMassSetZero(&element);
    if (p.box)
      dMassSetBox(&element, 1, 1, 1, 1);
    else
      dMassSetSphere(&element, 1, 0.5);
    dMassRotate(&element, identity);
    dMassTranslate(&element, 0, 0, 0);
    dMassSetZero(&total);
    dMassAdd(&total, &element);
    dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
    total.c[0] = total.c[1] = total.c[2] = 0;
    dBodySetMass(b, &total);
    bodies.push_back(b);
    geoms.push_back(g);
  }
  // Row-vector matrices as the scene's: the rotation's columns in the rows, then the position.
  std::vector<float> poses(bodies.size() * 16);
  const auto t0 = Clock::now();
  for (int s = 0; s < kSteps; ++s) {
    dSpaceCollide(w.space, &w, &BareNear);
    dWorldQuickStep(w.world, kDelta);
    dJointGroupEmpty(w.contacts);
    float* m = poses.data();
    for (dBodyID b : bodies) {
      const dReal* p = dBodyGetPosition(b);
      const dReal* r = dBodyGetRotation(b);
      for (int i = 0; i < 3; ++i) {
        m[i * 4] = float(r[i]);
        m[i * 4 + 1] = float(r[4 + i]);
        m[i * 4 + 2] = float(r[8 + i]);
        m[i * 4 + 3] = 0;
      }
      m[12] = float(p[0]);
      m[13] = float(p[1]);
      m[14] = float(p[2]);
      m[15] = 1;
      m += 16;
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  TRun run{ms / kSteps, {}};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const float* m = &poses[i * 16];
    run.positions.insert(run.positions.end(), {m[12], m[13], m[14]});
  }
  dJointGroupDestroy(w.contacts);
  dSpaceDestroy(w.space);  // destroys the transforms and the plane
  for (dGeomID g : geoms) dGeomDestroy(g);
  dWorldDestroy(w.world);
  dCloseODE();
  return run;
}

// --- ours ---

TRun RunOurs(int n) {
  using namespace kv;
  using namespace kv::scene;
  using namespace kv::meshes;
  TGLWorld world;
  TGLODEManager manager;
  manager.Gravity().SetPoint(0, -9.81f, 0);
  manager.SetSolver(osmQuickStep);
  manager.SetIterations(3);
  manager.SetMaxContacts(kMaxContacts);
  auto* floorObject = world.Objects().AddNewChild<TGLBaseSceneObject>();
  auto* floor =
      static_cast<TGLODEStatic*>(TGLODEStatic::XClass().Create(floorObject->Behaviours()));
  floor->SetManager(&manager);
  floor->AddNewElement(TODEElementPlane::XClass())->Direction().SetVector(0, 1, 0);
  std::vector<TGLODEDynamic*> bodies;
  for (const TPlace& p : Grid(n)) {
    auto* obj = world.Objects().AddNewChild<TGLBaseSceneObject>();
    obj->Position().SetPoint(p.x, p.y, p.z);
    auto* dyn = static_cast<TGLODEDynamic*>(TGLODEDynamic::XClass().Create(obj->Behaviours()));
    dyn->SetManager(&manager);
    dyn->AddNewElement(p.box ? TODEElementBox::XClass() : TODEElementSphere::XClass());
    bodies.push_back(dyn);
  }
  dRandSetSeed(0);  // the engine's own generator, which its quick stepper draws from
  const auto t0 = Clock::now();
  for (int s = 0; s < kSteps; ++s) manager.Step(kDelta);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  TRun run{ms / kSteps, {}};
  for (TGLODEDynamic* dyn : bodies) {
    const TVector& p = dyn->OwnerObject()->Position().AsVector();
    run.positions.insert(run.positions.end(), {p.X, p.Y, p.Z});
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  kv::meshes::RegisterODEClasses();
  // One side, one round.
  if (argc == 3) {
    const std::string side = argv[1];
    const int n = std::atoi(argv[2]);
    if ((side != "ours" && side != "bare") || n <= 0) {
      std::fprintf(stderr, "usage: %s [ours|bare N]\n", argv[0]);
      return 2;
    }
    const TRun run = side == "bare" ? RunBare(n) : RunOurs(n);
    std::printf("%s %d: %.3f ms a step\n", side.c_str(), n, run.meanStepMs);
    return 0;
  }
  bool agree = true;
  std::vector<std::pair<int, std::pair<double, double>>> results;
  for (int n : {100, 1000, 5000}) {
    // Rounds alternate which side goes first; each side's best round counts.
    const int rounds = 3;
    TRun bare{1e300, {}}, ours{1e300, {}};
    for (int r = 0; r < rounds; ++r) {
      for (int side = 0; side < 2; ++side) {
        const bool bareNow = (side == 0) == (r % 2 == 0);
        TRun run = bareNow ? RunBare(n) : RunOurs(n);
        TRun& best = bareNow ? bare : ours;
        if (run.meanStepMs < best.meanStepMs) best = std::move(run);
      }
    }
    // Both read the positions back in single precision: ours through the objects.
    double worst = 0;
    for (std::size_t i = 0; i < bare.positions.size(); ++i)
      worst = std::max(worst, std::fabs(bare.positions[i] - ours.positions[i]) /
                                  std::max(1.0, std::fabs(bare.positions[i])));
    const bool same = worst < 1e-5;
    agree = agree && same;
    std::printf("N = %d: final positions %s (largest relative difference %.3g)\n", n,
                same ? "agree" : "DIFFER", worst);
    results.push_back({n, {ours.meanStepMs, bare.meanStepMs}});
  }
  for (const auto& [n, r] : results)
    std::printf("RESULT physics_step_%d: ours %.3f ms; bare %.3f ms; ratio %.3f\n", n, r.first,
                r.second, r.first / r.second);
  return agree ? 0 : 1;
}
