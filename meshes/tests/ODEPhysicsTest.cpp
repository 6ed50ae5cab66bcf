// The physics binding against the installed engine: loading it, the surface word, the
// manager's world and its teardown, the dynamic behaviour's body and mass, the elements'
// frames, sizes and masses, and whole scenes that fall, rest, swing and bounce.
#include <cmath>
#include <map>
#include <numbers>

#include "meshes/tests/ODETestSupport.h"
#include "platform/Streams.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(ODELoaderTest, AMissingOrForeignLibraryRaisesAndLeavesNoManager) {
  for (const char* name : {"/nonexistent/libode.so.8", "libz.so.1"}) {
    SCOPED_TRACE(name);
    TComponent owner;
    try {
      new TGLODEManager(&owner, name);
      ADD_FAILURE() << "no error";
    } catch (const EODEError& e) {
      EXPECT_STREQ(e.what(), "ODE failed to initialize.");
    }
    EXPECT_EQ(owner.ComponentCount(), 0);
  }
}

TEST_F(ODETest, TwoManagersShareOneLoad) {
  TGLODEManager second;
  EXPECT_EQ(&second.Library(), &Engine());
  EXPECT_NE(second.World(), manager_->World());
}

TEST(ODESurfaceTest, DefaultsAndTheModeWordReachTheEngineByName) {
  TODECollisionSurface s(nullptr);
  EXPECT_EQ(s.Mu(), 1000);
  EXPECT_FLOAT_EQ(s.RollingFrictionCoeff(), 0.001f);
  EXPECT_FALSE(s.RollingFrictionEnabled());
  EXPECT_EQ(s.SurfaceMode(), 0);
  s.SetSurfaceMode(SurfaceModes({csmBounce, csmSlip2}));
  EXPECT_EQ(s.SurfaceParams().mode, 0x104u);
  EXPECT_EQ(EngineContactMode(s.SurfaceParams().mode), ode::dContactBounce | ode::dContactSlip2);
  // Every element by itself: the engine numbers the slips after a flag the set does not have.
  const int engine[] = {0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x100, 0x200};
  for (int i = 0; i <= csmSlip2; ++i)
    EXPECT_EQ(EngineContactMode(1u << i), engine[i]) << "element " << i;
  EXPECT_THROW(s.SetMu(NAN), EODEError);
  EXPECT_EQ(s.Mu(), 1000);
}

TEST_F(ODETest, ManagerHoldsAWorldWhoseGravityFollowsLoaded) {
  ASSERT_NE(manager_->World(), nullptr);
  ASSERT_NE(manager_->Space(), nullptr);
  manager_->Gravity().SetVectorSilently({0, -9.81f, 0, 1});
  Engine().dWorldSetGravity(manager_->World(), 0, 0, 0);
  manager_->Loaded();
  ode::dReal g[4];
  Engine().dWorldGetGravity(manager_->World(), g);
  EXPECT_NEAR(g[1], -9.81, 1e-6);
  EXPECT_EQ(g[0], 0);

  const int sized = manager_->ContactArraysSized();
  manager_->SetMaxContacts(manager_->MaxContacts());
  EXPECT_EQ(manager_->ContactArraysSized(), sized);
  manager_->SetMaxContacts(3);
  EXPECT_EQ(manager_->ContactArraysSized(), sized + 1);
  EXPECT_THROW(manager_->SetMaxContacts(0), EODEError);
}

TEST_F(ODETest, DestroyingTheManagerFinalisesBehavioursAndJoints) {
  TGLODEDynamic* a = AddBall("A", {0, 1, 0, 1}, 0.5f);
  TGLODEDynamic* b = AddBall("B", {1, 1, 0, 1}, 0.5f);
  TGLODEStatic* floor = AddFloor();
  TODEJointList joints;
  auto* hinge = static_cast<TODEJointHinge*>(TODEJointHinge::XClass().Create(joints.Joints()));
  hinge->SetObject1(a->OwnerObject());
  hinge->SetObject2(b->OwnerObject());
  hinge->SetManager(manager_.get());
  hinge->AxisParams().SetFMax(2);
  ASSERT_NE(hinge->JointID(), nullptr);

  manager_.reset();
  for (TGLODEBehaviour* beh : {static_cast<TGLODEBehaviour*>(a), static_cast<TGLODEBehaviour*>(b),
                               static_cast<TGLODEBehaviour*>(floor)}) {
    EXPECT_EQ(beh->Manager(), nullptr);
    EXPECT_FALSE(beh->Initialized());
  }
  EXPECT_EQ(a->Body(), nullptr);
  EXPECT_EQ(hinge->JointID(), nullptr);
  EXPECT_EQ(hinge->Manager(), nullptr);
  // Settings stay; the joint list goes later without touching the engine again.
  EXPECT_EQ(hinge->Object1(), a->OwnerObject());
  EXPECT_EQ(hinge->AxisParams().FMax(), 2);
}

TEST_F(ODETest, DynamicBodyTakesTheElementsMass) {
  TGLODEDynamic* dyn = AddDynamic(AddObject("Crate", {0, 5, 0, 1}));
  dyn->SetManager(manager_.get());
  ASSERT_NE(dyn->Body(), nullptr);
  auto* box = static_cast<TODEElementBox*>(dyn->AddNewElement(TODEElementBox::XClass()));
  box->SetBoxWidth(1);
  box->SetBoxHeight(2);
  box->SetBoxDepth(3);
  box->SetDensity(2);
  ode::dMass m;
  Engine().dBodyGetMass(dyn->Body(), &m);
  EXPECT_NEAR(m.mass, 12, 1e-9);
  // The body starts where its object is.
  EXPECT_NEAR(BodyPosition(dyn).Y, 5, 1e-6);
  // An element off the body's origin: the engine wants the centre of mass at the origin,
  // and gets it.
  box->Position().SetPoint(1, 0, 0);
  Engine().dBodyGetMass(dyn->Body(), &m);
  EXPECT_NEAR(m.mass, 12, 1e-9);
  EXPECT_EQ(m.c[0], 0);
}

TEST_F(ODETest, MassesTheEngineWouldRefuseLeaveTheDefaultMass) {
  // No elements, then an element of density 0: the body keeps a mass and the step stays
  // finite.
  TGLODEDynamic* empty = AddDynamic(AddObject("Empty", {0, 5, 0, 1}));
  empty->SetManager(manager_.get());
  TGLODEDynamic* weightless = AddDynamic(AddObject("Weightless", {3, 5, 0, 1}));
  weightless->SetManager(manager_.get());
  weightless->AddNewElement(TODEElementBox::XClass())->SetDensity(0);
  for (int i = 0; i < 10; ++i) manager_->Step(1.0 / 60);
  for (TGLODEDynamic* dyn : {empty, weightless}) {
    ode::dMass m;
    Engine().dBodyGetMass(dyn->Body(), &m);
    EXPECT_GT(m.mass, 0);
    EXPECT_TRUE(std::isfinite(BodyPosition(dyn).Y));
    EXPECT_LT(dyn->OwnerObject()->Position().Y(), 5);
  }
}

TEST_F(ODETest, EnabledFollowsTheEngineAndElementsWaitForTheBody) {
  TGLODEDynamic* dyn = AddBall("Ball", {0, 1, 0, 1}, 0.5f);
  EXPECT_TRUE(dyn->Enabled());
  Engine().dBodyDisable(dyn->Body());
  EXPECT_FALSE(dyn->Enabled());
  dyn->SetEnabled(true);
  EXPECT_EQ(Engine().dBodyIsEnabled(dyn->Body()), 1);

  // With a manager but no body, a new element waits for Initialize.
  dyn->Finalize();
  ASSERT_EQ(dyn->Body(), nullptr);
  TODEElementBase* box = dyn->AddNewElement(TODEElementBox::XClass());
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->Initialized());
  dyn->Initialize();
  EXPECT_TRUE(box->Initialized());
  ode::dMass m;
  Engine().dBodyGetMass(dyn->Body(), &m);
  EXPECT_NEAR(m.mass, 1 + 4.0 / 3 * std::numbers::pi * 0.125, 1e-6);
  // Without a manager nothing is added.
  TGLODEDynamic* loose = AddDynamic(AddObject("Loose", {0, 0, 0, 1}));
  EXPECT_EQ(loose->AddNewElement(TODEElementBox::XClass()), nullptr);
}

// The engine may change a body's state behind the behaviour: what the stream holds and what
// the next body takes is the engine's word at that moment, whether a step came between or not.
TEST_F(ODETest, TheEnginesEnabledStateIsWrittenAndKeptForTheNextBody) {
  TGLODEDynamic* dyn = AddBall("Ball", {0, 1, 0, 1}, 0.5f);
  Engine().dBodyDisable(dyn->Body());
  TStringStream out;
  TBinaryWriter writer(&out);
  dyn->WriteToFiler(writer);
  TGLODEDynamic* copy = AddDynamic(AddObject("Copy", {0, 0, 0, 1}));
  TStringStream in(out.DataString());
  TBinaryReader reader(&in);
  copy->ReadFromFiler(reader);
  EXPECT_FALSE(copy->Enabled());

  dyn->Finalize();
  dyn->Initialize();
  ASSERT_NE(dyn->Body(), nullptr);
  EXPECT_EQ(Engine().dBodyIsEnabled(dyn->Body()), 0);
  EXPECT_FALSE(dyn->Enabled());
}

// A step moves each object from a list of bodies and objects of its own: every change of a
// behaviour's body, object or manager must reach it, and a disabled body leaves its object
// alone (moved by hand, it is not put back).
TEST_F(ODETest, ObjectsFollowTheirBodiesThroughChangesOfBodyObjectAndManager) {
  // No floor: the bodies fall freely and move at every step.
  TGLODEDynamic* dyn = AddBall("Ball", {0, 50, 0, 1}, 0.5f);
  TGLODEDynamic* other = AddBall("Other", {-20, 50, 0, 1}, 0.5f);
  TGLBaseSceneObject* first = dyn->OwnerObject();
  TGLBaseSceneObject* second = AddObject("Second", {20, 50, 0, 1});
  TGLODEManager spare;
  spare.Gravity().SetPoint(0, -9.81f, 0);
  auto onBody = [&](TGLODEDynamic* d, TGLBaseSceneObject* obj) {
    const TVector body = BodyPosition(d);
    const TVector at = obj->Position().AsVector();
    return std::fabs(at.X - body.X) < 1e-4f && std::fabs(at.Y - body.Y) < 1e-4f;
  };
  // One step of by: follower (nil: none) must sit on dyn's body afterwards, still must not
  // have moved, and other must follow whenever the main manager steps.
  auto step = [&](TGLODEManager& by, TGLBaseSceneObject* follower, TGLBaseSceneObject* still) {
    const TVector stillAt = still->Position().AsVector();
    const float bodyY = dyn && dyn->Body() ? BodyPosition(dyn).Y : 0;
    by.Step(1.0 / 60);
    if (follower) {
      EXPECT_LT(BodyPosition(dyn).Y, bodyY);
      EXPECT_TRUE(onBody(dyn, follower));
    }
    EXPECT_TRUE(VectorEquals(still->Position().AsVector(), stillAt));
    if (&by == manager_.get()) {
      EXPECT_TRUE(onBody(other, other->OwnerObject()));
    }
  };
  {
    SCOPED_TRACE("joined");
    step(*manager_, first, second);
  }
  {
    SCOPED_TRACE("disabled by the engine, object moved by hand");
    Engine().dBodyDisable(dyn->Body());
    first->Position().SetY(30);
    step(*manager_, nullptr, first);
  }
  {
    SCOPED_TRACE("enabled again");
    dyn->SetEnabled(true);
    step(*manager_, first, second);
  }
  {
    SCOPED_TRACE("finalised, object moved by hand");
    dyn->Finalize();
    first->Position().SetY(40);
    step(*manager_, nullptr, first);
  }
  {
    SCOPED_TRACE("initialised again where the object is");
    dyn->Initialize();
    EXPECT_EQ(BodyPosition(dyn).Y, 40);
    step(*manager_, first, second);
  }
  {
    SCOPED_TRACE("moved to another object");
    second->Behaviours().Add(dyn);
    ASSERT_EQ(dyn->OwnerObject(), second);
    step(*manager_, second, first);
    EXPECT_EQ(second->Position().X(), 0);
  }
  {
    SCOPED_TRACE("under another manager");
    dyn->SetManager(&spare);
    step(*manager_, nullptr, second);
    step(spare, second, first);
  }
  {
    SCOPED_TRACE("deleted with its object");
    delete second;
    dyn = nullptr;
    step(*manager_, nullptr, first);
    step(spare, nullptr, first);
  }
}

TEST_F(ODETest, ElementFramesSizesAndPlaneRules) {
  TGLODEDynamic* dyn = AddDynamic(AddObject("Body", {0, 0, 0, 1}));
  dyn->SetManager(manager_.get());
  auto* box = static_cast<TODEElementBox*>(dyn->AddNewElement(TODEElementBox::XClass()));

  box->Direction().SetAsVector({0, 0, 0, 0});
  EXPECT_TRUE(VectorEquals(box->Direction().AsVector(), {0, 0, 1, 0}));
  // Lengths whose squares leave the float range still give a unit frame.
  box->Up().SetVector(0, 0, 1e30f);
  box->Direction().SetVector(1e-30f, 0, 0);
  EXPECT_TRUE(VectorEquals(box->Direction().AsVector(), {1, 0, 0, 0}));
  EXPECT_NEAR(box->Up().Z(), 1, 1e-6);
  box->Direction().SetVector(0, 2, 0);
  EXPECT_TRUE(VectorEquals(box->Direction().AsVector(), {0, 1, 0, 0}));
  EXPECT_NEAR(VectorDotProduct3(box->Up().AsVector(), box->Direction().AsVector()), 0, 1e-6);

  // A setter reaches the geometry, and the getter reads it back from there.
  box->SetBoxWidth(2.5f);
  ode::dReal l[4];
  Engine().dGeomBoxGetLengths(box->Geom(), l);
  EXPECT_EQ(l[0], 2.5);
  Engine().dGeomBoxSetLengths(box->Geom(), 4, 1, 1);
  EXPECT_EQ(box->BoxWidth(), 4);

  // Values the engine must never see are refused and change nothing.
  struct Case {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"zero width", [&] { box->SetBoxWidth(0); }},
      {"negative height", [&] { box->SetBoxHeight(-1); }},
      {"infinite depth", [&] { box->SetBoxDepth(INFINITY); }},
      {"NaN density", [&] { box->SetDensity(NAN); }},
      {"NaN position", [&] { box->Position().SetPoint(NAN, 0, 0); }},
      {"infinite up", [&] { box->Up().SetVector(0, INFINITY, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.set(), EODEError);
  }
  EXPECT_EQ(box->BoxWidth(), 4);
  EXPECT_EQ(box->BoxHeight(), 1);
  EXPECT_EQ(box->Density(), 1);
  EXPECT_TRUE(VectorEquals(box->Position().AsVector(), {0, 0, 0, 1}));
  EXPECT_TRUE(std::isfinite(box->Up().Y()));

  EXPECT_THROW(dyn->AddNewElement(TODEElementPlane::XClass()), EAssertionFailed);
  EXPECT_EQ(dyn->Elements().Count(), 1);
  TGLODEStatic* st = AddFloor();
  EXPECT_TRUE(static_cast<TODEElementBase*>(st->Elements().Items(0))->Initialized());
}

TEST_F(ODETest, ConeMassFromItsFormulaWithOrWithoutTheEngineCone) {
  TGLODEDynamic* dyn = AddDynamic(AddObject("Top", {0, 0, 0, 1}));
  dyn->SetManager(manager_.get());
  auto* cone = static_cast<TODEElementCone*>(dyn->AddNewElement(TODEElementCone::XClass()));
  cone->SetRadius(1);
  cone->SetLength(3);
  const ode::dMass m = cone->CalculateMass();
  EXPECT_NEAR(m.mass, kPi, 1e-5);
  EXPECT_NEAR(m.c[2], 0.75, 1e-9);
  EXPECT_NEAR(m.I[10], 0.3 * kPi, 1e-5);
  // About the body origin: the centroid's 0.15 m r^2 + 0.0375 m h^2 and m (h/4)^2 beside it.
  const double across = 0.15 * kPi + 0.0375 * kPi * 9 + kPi * 0.75 * 0.75;
  EXPECT_NEAR(m.I[0], across, 1e-5);
  EXPECT_NEAR(m.I[5], across, 1e-5);
  // The Debian engine has no cone: the element stays as it would without a world.
  EXPECT_EQ(cone->Initialized(), Engine().HasCone());
}

TEST_F(ODETest, TriMeshIsBuiltOnlyFromSoundIndices) {
  TGLODEStatic* st = AddStatic(AddObject("Ramp", {0, 0, 0, 1}));
  st->SetManager(manager_.get());
  TAffineVectorList v;
  for (TAffineVector p : {TAffineVector{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}) v.Add(p);
  struct Case {
    std::vector<int> indices;
    bool built;
  } cases[] = {{{0, 1, 2}, true}, {{0, 1, 5}, false}, {{0, 1, -1}, false}, {{0, 1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indices.size());
    auto* mesh = static_cast<TODEElementTriMesh*>(st->AddNewElement(TODEElementTriMesh::XClass()));
    TIntegerList idx;
    for (int i : c.indices) idx.Add(i);
    mesh->SetVertices(v);
    mesh->SetIndices(idx);
    mesh->Initialize();
    EXPECT_EQ(mesh->Initialized(), c.built);
    delete mesh;
  }
}

TEST_F(ODETest, ASphereDroppedOnAPlaneRestsAtItsRadius) {
  AddFloor();
  TGLODEDynamic* ball = AddBall("Ball", {0, 3, 0, 1}, 0.5f);
  int collisions = 0;
  manager_->OnCollision = [&](TObject* a, TObject* b, TODEContact& c) {
    ++collisions;
    EXPECT_TRUE(a == ball->OwnerObject() || b == ball->OwnerObject());
    EXPECT_GT(std::fabs(c.Normal.Y), 0.9f);
  };
  for (int i = 0; i < 300; ++i) manager_->Step(1.0 / 60);
  EXPECT_GT(collisions, 0);
  EXPECT_NEAR(BodyPosition(ball).Y, 0.5f, 0.02f);
  EXPECT_NEAR(ball->OwnerObject()->Position().Y(), BodyPosition(ball).Y, 1e-5f);
  EXPECT_NEAR(ball->OwnerObject()->Position().X(), 0, 1e-3f);
  EXPECT_THROW(manager_->Step(0), EODEError);
}

TEST_F(ODETest, ABounceSurfaceRebounds) {
  AddFloor();
  struct Case {
    float bounce;
    bool rebounds;
  } cases[] = {{0, false}, {0.9f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bounce);
    TGLODEDynamic* ball = AddBall(c.rebounds ? "Bouncy" : "Dull", {0, 2, 0, 1}, 0.25f);
    ball->Surface().SetSurfaceMode(SurfaceModes({csmBounce}));
    ball->Surface().SetBounce(c.bounce);
    ball->Surface().SetBounce_Vel(0.1f);
    bool touched = false;
    float highestAfter = 0;
    for (int i = 0; i < 120; ++i) {
      manager_->Step(1.0 / 120);
      const float y = ball->OwnerObject()->Position().Y();
      if (y < 0.3f) touched = true;
      if (touched) highestAfter = std::max(highestAfter, y);
    }
    EXPECT_TRUE(touched);
    EXPECT_EQ(highestAfter > 1.0f, c.rebounds) << highestAfter;
    delete ball->OwnerObject();
  }
}

// Pairs of the same surfaces share one combined contact: a pair with other surfaces, or with a
// surface changed since, must still get its own.
TEST_F(ODETest, EveryPairTouchesWithTheSurfacesItsBehavioursHoldNow) {
  TGLODEStatic* floor = AddFloor();
  TGLODEDynamic* bouncy = AddBall("Bouncy", {-2, 2, 0, 1}, 0.25f);
  TGLODEDynamic* dull = AddBall("Dull", {2, 2, 0, 1}, 0.25f);
  bouncy->Surface().SetSurfaceMode(SurfaceModes({csmBounce}));
  bouncy->Surface().SetBounce(0.9f);
  bouncy->Surface().SetBounce_Vel(0.1f);
  std::map<TObject*, float> mu;
  manager_->OnCollision = [&](TObject* a, TObject* b, TODEContact& c) {
    mu[a == floor->OwnerObject() ? b : a] = c.Surface.mu;
  };
  float highest[2] = {0, 0};
  bool touched[2] = {false, false};
  for (int i = 0; i < 120; ++i) {
    manager_->Step(1.0 / 120);
    for (int k = 0; k < 2; ++k) {
      const float y = (k == 0 ? bouncy : dull)->OwnerObject()->Position().Y();
      if (y < 0.3f) touched[k] = true;
      if (touched[k]) highest[k] = std::max(highest[k], y);
    }
  }
  EXPECT_TRUE(touched[0] && touched[1]);
  EXPECT_GT(highest[0], 1.0f);
  EXPECT_LT(highest[1], 0.5f);

  // A surface changed between steps, and one set back to the default values.
  dull->Surface().SetMu(3);
  for (int i = 0; i < 5; ++i) manager_->Step(1.0 / 120);
  EXPECT_EQ(mu[dull->OwnerObject()], 3);
  dull->Surface().SetMu(1000);
  floor->Surface().SetMu(7);
  mu.clear();
  for (int i = 0; i < 5; ++i) manager_->Step(1.0 / 120);
  EXPECT_EQ(mu[dull->OwnerObject()], 7);
}

TEST_F(ODETest, AHingedPendulumSwingsWithThePeriodOfItsLength) {
  const float length = 1, theta = 0.1f;
  TGLODEDynamic* bob =
      AddBall("Bob", {length * std::sin(theta), -length * std::cos(theta), 0, 1}, 0.02f);
  TODEJointList joints;
  auto* hinge = static_cast<TODEJointHinge*>(TODEJointHinge::XClass().Create(joints.Joints()));
  hinge->SetManager(manager_.get());
  hinge->SetObject1(bob->OwnerObject());
  hinge->Axis().SetVector(0, 0, 1);
  ASSERT_TRUE(hinge->IsAttached());

  // Time between the first and third crossings of the vertical: one period.
  const double dt = 1.0 / 1000;
  double crossings[3] = {};
  int found = 0;
  float lastX = BodyPosition(bob).X;
  for (int i = 1; i < 5000 && found < 3; ++i) {
    manager_->Step(dt);
    const float x = BodyPosition(bob).X;
    if ((x < 0) != (lastX < 0)) crossings[found++] = i * dt;
    lastX = x;
  }
  ASSERT_EQ(found, 3);
  const double period = 2 * std::numbers::pi * std::sqrt(length / 9.81);
  EXPECT_NEAR(crossings[2] - crossings[0], period, 0.02 * period);
  // The object swings with its body.
  EXPECT_NEAR(bob->OwnerObject()->Position().X(), BodyPosition(bob).X, 1e-5f);
}

}  // namespace
}  // namespace kv::meshes
