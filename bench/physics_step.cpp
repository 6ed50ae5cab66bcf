// Physics stepping beside a bare program over the engine's own interface, in the same run: N
// boxes and spheres (alternately, unit size, density 1) dropped from a grid onto a static plane,
// stepped 600 times by 1/60 s with the quick stepper of 3 iterations and at most 8 contacts a
// pair. Ours goes through the manager's Step with every scene object following its body; the
// bare program builds the same world with the same calls (bodies, geometry transforms, masses,
// contacts) and steps it the same way. After each step the bare program copies every body's
// position and rotation into a 4 x 4 matrix of its own (one array for all bodies), the least
// that a program over the engine must do to draw its bodies where they are; ours puts the same
// pose into each scene object. Both report the final positions from what they wrote, and these
// must agree.
//
// The machine may be shared, and its speed changes from one second to the next: the two worlds
// are built side by side and stepped in turns of 25 steps (the side that starts a pair of turns
// alternates), each side drawing from the engine's random generator as if it ran alone, so that
// both meet the same conditions. Each side's time is the sum of its turns. Of three rounds,
// each with worlds of its own (the side built first alternates), the one whose ratio is the
// median is reported.
//
// "bench_physics_step ours N" (or "bare N") steps one side alone, for a profiler to watch.
#include <ode/ode.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "meshes/physics/ODEElements.h"
#include "meshes/physics/ODEUnit.h"
#include "scene/GLBehaviours.h"
#include "scene/GLWorld.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSteps = 600;
constexpr int kTurn = 25;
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

// One side: a world built at construction, stepped by Step, read by Positions (x, y, z of each
// body in order, from what the side wrote).
class TSide {
 public:
  virtual ~TSide() = default;
  virtual void Step() = 0;
  virtual std::vector<double> Positions() const = 0;
};

// --- the bare program ---

class TBareSide : public TSide {
 public:
  explicit TBareSide(int n) {
    dInitODE2(0);
    world_ = dWorldCreate();
    space_ = dHashSpaceCreate(nullptr);
    dWorldSetCFM(world_, 1e-5);
    dWorldSetQuickStepNumIterations(world_, 3);
    contacts_ = dJointGroupCreate(100);
    dWorldSetGravity(world_, 0, float(-9.81f), 0);
    dGeomID plane = dCreatePlane(nullptr, 0, 0, 1, 0);
    dSpaceAdd(space_, plane);
    dGeomPlaneSetParams(plane, 0, 0, 1, 0);
    dGeomPlaneSetParams(plane, 0, 1, 0, 0);
    const dMatrix3 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    for (const TPlace& p : Grid(n)) {
      dBodyID b = dBodyCreate(world_);
      dBodySetRotation(b, identity);
      dBodySetPosition(b, p.x, p.y, p.z);
      dBodyEnable(b);
      dGeomID g = p.box ? dCreateBox(nullptr, 1, 1, 1) : dCreateSphere(nullptr, 0.5);
      dGeomID t = dCreateGeomTransform(space_);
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
      bodies_.push_back(b);
      geoms_.push_back(g);
    }
    poses_.resize(bodies_.size() * 16);
  }
  ~TBareSide() override {
    dJointGroupDestroy(contacts_);
    dSpaceDestroy(space_);  // destroys the transforms and the plane
    for (dGeomID g : geoms_) dGeomDestroy(g);
    dWorldDestroy(world_);
    dCloseODE();
  }

  void Step() override {
    dSpaceCollide(space_, this, &Near);
    dWorldQuickStep(world_, kDelta);
    dJointGroupEmpty(contacts_);
    // Row-vector matrices as the scene's: the rotation's columns in the rows, then the position.
    float* m = poses_.data();
    for (dBodyID b : bodies_) {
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

  std::vector<double> Positions() const override {
    std::vector<double> positions;
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      const float* m = &poses_[i * 16];
      positions.insert(positions.end(), {m[12], m[13], m[14]});
    }
    return positions;
  }

 private:
  static void Near(void* data, dGeomID o1, dGeomID o2) {
    auto* w = static_cast<TBareSide*>(data);
    dBodyID b1 = dGeomGetBody(o1), b2 = dGeomGetBody(o2);
    if (b1 == b2) return;
    if (b1 && b2 && dAreConnectedExcluding(b1, b2, dJointTypeContact)) return;
    const int n = dCollide(o1, o2, kMaxContacts, w->contactGeoms_, sizeof(dContactGeom));
    if (n <= 0) return;
    dGeomGetData(o1);
    dGeomGetData(o2);
    for (int i = 0; i < n; ++i) {
      dContact& c = w->contact_[i];
      c = {};
      c.geom = w->contactGeoms_[i];
      c.surface.mode = 0;
      c.surface.mu = 1000;
      dJointID j = dJointCreateContact(w->world_, w->contacts_, &c);
      dJointAttach(j, b1, b2);
    }
  }

  dWorldID world_;
  dSpaceID space_;
  dJointGroupID contacts_;
  dContactGeom contactGeoms_[kMaxContacts];
  dContact contact_[kMaxContacts];
  std::vector<dBodyID> bodies_;
  std::vector<dGeomID> geoms_;
  std::vector<float> poses_;
};

// --- ours ---

class TOurSide : public TSide {
 public:
  explicit TOurSide(int n) {
    using namespace kv::scene;
    using namespace kv::meshes;
    manager_.Gravity().SetPoint(0, -9.81f, 0);
    manager_.SetSolver(osmQuickStep);
    manager_.SetIterations(3);
    manager_.SetMaxContacts(kMaxContacts);
    auto* floorObject = world_.Objects().AddNewChild<TGLBaseSceneObject>();
    auto* floor =
        static_cast<TGLODEStatic*>(TGLODEStatic::XClass().Create(floorObject->Behaviours()));
    floor->SetManager(&manager_);
    floor->AddNewElement(TODEElementPlane::XClass())->Direction().SetVector(0, 1, 0);
    for (const TPlace& p : Grid(n)) {
      auto* obj = world_.Objects().AddNewChild<TGLBaseSceneObject>();
      obj->Position().SetPoint(p.x, p.y, p.z);
      auto* dyn = static_cast<TGLODEDynamic*>(TGLODEDynamic::XClass().Create(obj->Behaviours()));
      dyn->SetManager(&manager_);
      dyn->AddNewElement(p.box ? TODEElementBox::XClass() : TODEElementSphere::XClass());
      objects_.push_back(obj);
    }
  }

  void Step() override { manager_.Step(kDelta); }

  std::vector<double> Positions() const override {
    std::vector<double> positions;
    for (kv::scene::TGLBaseSceneObject* obj : objects_) {
      const kv::scene::TVector& p = obj->Position().AsVector();
      positions.insert(positions.end(), {p.X, p.Y, p.Z});
    }
    return positions;
  }

 private:
  // Destroyed in reverse order: the manager, which finalises every behaviour, before the scene
  // and its objects.
  kv::scene::TGLWorld world_;
  kv::meshes::TGLODEManager manager_;
  std::vector<kv::scene::TGLBaseSceneObject*> objects_;
};

struct TRound {
  double bareMs, oursMs;  // mean step times
  double worst;           // largest relative difference of the final positions
  double Ratio() const { return oursMs / bareMs; }
};

// Both sides stepped kSteps times in alternating turns, each with the generator state it would
// have alone.
TRound RunRound(int n, bool bareFirst) {
  std::unique_ptr<TSide> bare, ours;
  if (bareFirst) {
    bare = std::make_unique<TBareSide>(n);
    ours = std::make_unique<TOurSide>(n);
  } else {
    ours = std::make_unique<TOurSide>(n);
    bare = std::make_unique<TBareSide>(n);
  }
  TSide* sides[2] = {bare.get(), ours.get()};
  unsigned long seeds[2] = {0, 0};
  double ms[2] = {0, 0};
  for (int done = 0, turn = 0; done < kSteps; done += kTurn, ++turn) {
    const int steps = std::min(kTurn, kSteps - done);
    for (int k = 0; k < 2; ++k) {
      const int s = (k + turn) % 2;
      dRandSetSeed(seeds[s]);
      const auto t0 = Clock::now();
      for (int i = 0; i < steps; ++i) sides[s]->Step();
      ms[s] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      seeds[s] = dRandGetSeed();
    }
  }
  const std::vector<double> a = bare->Positions(), b = ours->Positions();
  double worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    worst = std::max(worst, std::fabs(a[i] - b[i]) / std::max(1.0, std::fabs(a[i])));
  return {ms[0] / kSteps, ms[1] / kSteps, worst};
}

}  // namespace

int main(int argc, char** argv) {
  kv::meshes::RegisterODEClasses();
  if (argc == 3) {
    const std::string side = argv[1];
    const int n = std::atoi(argv[2]);
    if ((side != "ours" && side != "bare") || n <= 0) {
      std::fprintf(stderr, "usage: %s [ours|bare N]\n", argv[0]);
      return 2;
    }
    std::unique_ptr<TSide> world;
    if (side == "bare")
      world = std::make_unique<TBareSide>(n);
    else
      world = std::make_unique<TOurSide>(n);
    dRandSetSeed(0);
    const auto t0 = Clock::now();
    for (int s = 0; s < kSteps; ++s) world->Step();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("%s %d: %.3f ms a step\n", side.c_str(), n, ms / kSteps);
    return 0;
  }
  bool agree = true;
  std::vector<std::pair<int, TRound>> results;
  for (int n : {100, 1000, 5000}) {
    std::vector<TRound> rounds;
    for (int r = 0; r < 3; ++r) rounds.push_back(RunRound(n, r % 2 == 0));
    double worst = 0;
    for (const TRound& r : rounds) worst = std::max(worst, r.worst);
    // Both read the positions back in single precision: ours through the objects.
    const bool same = worst < 1e-5;
    agree = agree && same;
    std::sort(rounds.begin(), rounds.end(),
              [](const TRound& x, const TRound& y) { return x.Ratio() < y.Ratio(); });
    std::printf(
        "N = %d: final positions %s (largest relative difference %.3g); ratios %.3f %.3f "
        "%.3f\n",
        n, same ? "agree" : "DIFFER", worst, rounds[0].Ratio(), rounds[1].Ratio(),
        rounds[2].Ratio());
    results.push_back({n, rounds[1]});
  }
  for (const auto& [n, r] : results)
    std::printf("RESULT physics_step_%d: ours %.3f ms; bare %.3f ms; ratio %.3f\n", n, r.oursMs,
                r.bareMs, r.Ratio());
  return agree ? 0 : 1;
}
