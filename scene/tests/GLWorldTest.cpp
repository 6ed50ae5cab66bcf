// Scene objects without GL: angles and frame repair, lazy matrices, the tree, notification,
// geometry queries, and the behaviour and effect collections with their stored form.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Streams.h"
#include "scene/GLBehaviours.h"
#include "scene/GLWorld.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

// A scene that counts its notifications.
class TCountingWorld : public TGLWorld {
 public:
  using TGLWorld::TGLWorld;
  void NotifyChange(TObject* sender) override {
    if (UpdateCount() == 0) ++notifications_;
    TGLWorld::NotifyChange(sender);
  }
  int notifications_ = 0;
};

void ExpectVec(const TVector& v, const TVector& e, float tol = 1e-6f) {
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k], e[k], tol) << "component " << k;
}

float Dot3(const TVector& a, const TVector& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

TEST(SceneObjectTest, AnglesFromRest) {
  const float c30 = std::cos(30 * float(M_PI) / 180), s30 = 0.5f;
  struct Case {
    const char* name;
    void (TGLBaseSceneObject::*set)(float);
    // What stays, and the plane the other vector turns in: 30 degrees from its rest value.
    bool directionStays, upStays;
    bool sineOnUp;  // which vector gains the sine of 30 degrees, and in which component
    int sineComponent;
  };
  const Case cases[] = {
      {"turn", &TGLBaseSceneObject::SetTurnAngle, false, true, false, 0},
      {"pitch", &TGLBaseSceneObject::SetPitchAngle, false, false, false, 1},
      {"roll", &TGLBaseSceneObject::SetRollAngle, true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCountingWorld world;
    auto* o = world.Objects().AddNewChild<TGLBaseSceneObject>();
    o->GetAbsolutePosition();  // as a frame would: the matrices are current
    world.notifications_ = 0;
    (o->*c.set)(30);
    const TVector d = o->Direction().AsVector(), u = o->Up().AsVector();
    EXPECT_NEAR(Dot3(d, {0, 0, 1, 0}), c.directionStays ? 1 : c30, 1e-6f);
    EXPECT_NEAR(Dot3(u, {0, 1, 0, 0}), c.upStays ? 1 : c30, 1e-6f);
    EXPECT_NEAR(Dot3(d, u), 0, 1e-6f);
    EXPECT_NEAR(VectorLength(d), 1, 1e-6f);
    EXPECT_NEAR(std::fabs((c.sineOnUp ? u : d)[c.sineComponent]), s30, 1e-6f);
    EXPECT_EQ(world.notifications_, 1);
    o->GetAbsolutePosition();
    (o->*c.set)(30);
    EXPECT_EQ(world.notifications_, 1);  // the same angle again: nothing
    (o->*c.set)(0);
    ExpectVec(o->Direction().AsVector(), {0, 0, 1, 0});
    ExpectVec(o->Up().AsVector(), {0, 1, 0, 0});
  }
  TGLBaseSceneObject o(nullptr);
  o.SetRollAngle(190);
  EXPECT_FLOAT_EQ(o.RollAngle(), -170);
}

TEST(SceneObjectTest, RollThenTheRollSetterTurnsAsTwoSetterCalls) {
  TGLBaseSceneObject a(nullptr), b(nullptr);
  a.SetTurnAngle(20);
  b.SetTurnAngle(20);
  a.Roll(30);
  b.SetRollAngle(-30);
  EXPECT_FLOAT_EQ(a.RollAngle(), b.RollAngle());
  a.SetRollAngle(45);
  b.SetRollAngle(45);
  ExpectVec(a.Up().AsVector(), b.Up().AsVector(), 1e-5f);
  ExpectVec(a.Direction().AsVector(), b.Direction().AsVector(), 1e-5f);
}

TEST(SceneObjectTest, FrameRepair) {
  struct Case {
    const char* name;
    bool setDirection;
    TVector value;
    TVector direction, up;
  };
  const Case cases[] = {
      {"null direction", true, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
      // Direction along Up: right falls back to Z x Up = (-1, 0, 0); Up := right x Direction.
      {"direction along up", true, {0, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}},
      {"null up", false, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}},
      // Up along Direction (Z): right := Direction x Up is null, Z x Up too, X x Up = (0,-1,0);
      // Direction := Up x right = (1, 0, 0).
      {"up along direction", false, {0, 0, 3, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLBaseSceneObject o(nullptr);
    if (c.setDirection)
      o.Direction().SetAsVector(c.value);
    else
      o.Up().SetAsVector(c.value);
    ExpectVec(o.Direction().AsVector(), c.direction);
    ExpectVec(o.Up().AsVector(), c.up);
  }
  // Through the property setters a null vector is ignored.
  TGLBaseSceneObject o(nullptr);
  o.SetTurnAngle(40);
  const TVector d = o.Direction().AsVector();
  TGLCoordinates zero(nullptr, NullHmgVector, csVector);
  o.SetDirection(zero);
  o.SetUp(zero);
  ExpectVec(o.Direction().AsVector(), d);
}

TEST(SceneObjectTest, AbsoluteGeometry) {
  TCountingWorld world;
  auto* parent = world.Objects().AddNewChild<TGLBaseSceneObject>();
  parent->Position().SetPoint(1, 0, 0);
  parent->Scale().SetVector(2, 2, 2);
  auto* child = parent->AddNewChild<TGLBaseSceneObject>();
  child->Position().SetPoint(1, 0, 0);
  ExpectVec(child->GetAbsolutePosition(), {3, 0, 0, 1});
  ExpectVec(parent->GetAbsolutePosition(), {1, 0, 0, 1});  // the root adds nothing
  EXPECT_EQ(parent->GetParentComponent(), &world);
  EXPECT_EQ(child->GetParentComponent(), parent);
  // Not even once it is moved itself.
  world.Objects().Position().SetPoint(7, 7, 7);
  world.Objects().SetTurnAngle(90);
  ExpectVec(child->GetAbsolutePosition(), {3, 0, 0, 1});
  // Moving the parent makes the cached child position stale, then right.
  parent->Position().SetPoint(0, 5, 0);
  EXPECT_TRUE(child->Changes() & ocAbsoluteMatrix);
  ExpectVec(child->GetAbsolutePosition(), {2, 5, 0, 1});
  // The inverses skip the moved root as well: a round trip under it, through one rigid object
  // and through two, is the point again.
  auto* rigid = world.Objects().AddNewChild<TGLBaseSceneObject>();
  rigid->Position().SetPoint(1, 2, 3);
  rigid->SetTurnAngle(20);
  auto* inner = rigid->AddNewChild<TGLBaseSceneObject>();
  inner->Position().SetPoint(0, 1, 0);
  inner->SetPitchAngle(10);
  for (TGLBaseSceneObject* o : {rigid, inner}) {
    const TVector p{0.5f, -4, 7, 1};
    ExpectVec(o->AbsoluteToLocal(o->LocalToAbsolute(p)), p, 1e-5f);
  }

  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    TGLBaseSceneObject o(nullptr);
    o.Position().SetPoint(1, 2, 3);
    o.SetTurnAngle(33);
    o.SetPitchAngle(-12);
    o.Scale().SetVector(scale, scale, scale);
    const TVector p{0.5f, -4, 7, 1};
    ExpectVec(o.AbsoluteToLocal(o.LocalToAbsolute(p)), p, 1e-5f);
  }
  // SetMatrix takes the frame apart again.
  TGLBaseSceneObject m(nullptr);
  TMatrix mat = CreateRotationMatrixY(1, 0);
  ScaleMatrix(mat, 3);
  mat[3] = {4, 5, 6, 1};
  m.SetMatrix(mat);
  ExpectVec(m.Scale().AsVector(), {3, 3, 3, 0}, 1e-6f);
  ExpectVec(m.Position().AsVector(), {4, 5, 6, 1});
  ExpectVec(m.GetAbsolutePosition(), {4, 5, 6, 1});
  EXPECT_NEAR(m.BoundingSphereRadius(), 3 * std::sqrt(0.75f), 1e-5f);
}

TEST(SceneObjectTest, MoveObjectAroundClampsAtThePoles) {
  struct Case {
    float pitch, turn;
    TVector expected;
  };
  // From (0, 0, 5) around the origin with the absolute up (0, 1, 0).
  const Case cases[] = {
      {0, 0, {0, 0, 5, 1}},
      {0, 90, {5, 0, 0, 1}},
      // The elevation counts from straight above: a positive delta goes down, to the clamp.
      {1000, 0, {0, -5 * std::cos(0.025f), 5 * std::sin(0.025f), 1}},
      {-1000, 0, {0, 5 * std::cos(0.025f), 5 * std::sin(0.025f), 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    TGLBaseSceneObject target(nullptr), eye(nullptr);
    eye.Position().SetPoint(0, 0, 5);
    eye.MoveObjectAround(&target, c.pitch, c.turn);
    const TVector p = eye.Position().AsVector();
    EXPECT_NEAR(VectorLength(p), 5, 1e-4f);
    EXPECT_NEAR(std::fabs(p.X), std::fabs(c.expected.X), 1e-4f);
    EXPECT_NEAR(p.Y, c.expected.Y, 1e-4f);
    EXPECT_NEAR(std::fabs(p.Z), std::fabs(c.expected.Z), 1e-4f);
  }
  TGLBaseSceneObject lone(nullptr);
  lone.MoveObjectAround(nullptr, 10, 10);
  ExpectVec(lone.Position().AsVector(), NullHmgPoint);
}

TEST(SceneObjectTest, OneNotificationPerSceneUpdate) {
  TCountingWorld world;
  TGLBaseSceneObject* joints[3];
  TGLBaseSceneObject* parent = &world.Objects();
  for (auto*& j : joints) parent = j = parent->AddNewChild<TGLBaseSceneObject>();
  world.notifications_ = 0;
  world.BeginUpdate();
  joints[0]->SetTurnAngle(10);
  joints[1]->SetPitchAngle(20);
  joints[2]->SetRollAngle(30);
  EXPECT_EQ(world.notifications_, 0);
  world.EndUpdate();
  EXPECT_EQ(world.notifications_, 1);
  try {
    joints[0]->EndUpdate();
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Unbalanced Begin/EndUpdate (GLWorld)");
  }
  EXPECT_THROW(world.EndUpdate(), EAssertionFailed);
  joints[0]->BeginUpdate();
  joints[0]->SetTurnAngle(11);
  EXPECT_EQ(world.notifications_, 1);
  joints[0]->EndUpdate();
  EXPECT_EQ(world.notifications_, 2);
  // StructureChanged notifies once until the list is rebuilt.
  joints[1]->StructureChanged();
  joints[1]->StructureChanged();
  EXPECT_EQ(world.notifications_, 2);  // the structure flag is still set from creation
}

TEST(SceneObjectTest, TreeOperationsAndOwnership) {
  TCountingWorld world;
  TGLWorldRootObject& root = world.Objects();
  auto* a = root.AddNewChild<TGLBaseSceneObject>();
  auto* b = root.AddNewChild<TGLBaseSceneObject>();
  auto* first = root.AddNewChildFirst<TGLBaseSceneObject>();
  EXPECT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Children(0), first);
  EXPECT_EQ(b->Index(), 2);
  b->SetIndex(-5);
  EXPECT_EQ(b->Index(), 0);
  EXPECT_EQ(a->Scene(), &world);

  auto* grandchild = a->AddNewChild<TGLBaseSceneObject>();
  EXPECT_EQ(grandchild->Scene(), &world);
  grandchild->MoveTo(b);
  EXPECT_EQ(grandchild->Parent(), b);
  EXPECT_EQ(a->Count(), 0);
  b->Remove(a, false);  // not its child: nothing
  EXPECT_EQ(a->Parent(), &root);

  // Removing b and keeping its children moves them up.
  root.Remove(b, true);
  EXPECT_EQ(grandchild->Parent(), &root);
  EXPECT_EQ(b->Parent(), nullptr);
  delete b;  // made without an owner component: the caller owns it once removed

  // A component-owned object freed by its owner leaves its parent; freed by its parent it
  // leaves its owner.
  TComponent form(nullptr);
  auto* owned = new TGLBaseSceneObject(&form);
  root.AddChild(owned);
  auto* ownedChild = owned->AddNewChild<TGLBaseSceneObject>();
  EXPECT_EQ(ownedChild->Owner(), &form);
  EXPECT_EQ(form.ComponentCount(), 2);
  delete owned;  // its child goes with it
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_EQ(root.Count(), 3);  // first, a and the grandchild moved up
  auto* again = new TGLBaseSceneObject(&form);
  root.AddChild(again);
  again->AddNewChild<TGLBaseSceneObject>();
  form.DestroyComponents();
  EXPECT_EQ(root.Count(), 3);

  // Assign copies the frame and clones the children.
  auto* source = root.AddNewChild<TGLBaseSceneObject>();
  source->Position().SetPoint(1, 2, 3);
  source->SetTurnAngle(15);
  source->AddNewChild<TGLBaseSceneObject>()->TagFloat = 7;
  auto* copy = root.AddNewChild<TGLBaseSceneObject>();
  copy->Assign(source);
  ExpectVec(copy->Position().AsVector(), {1, 2, 3, 1});
  EXPECT_FLOAT_EQ(copy->TurnAngle(), 15);
  ASSERT_EQ(copy->Count(), 1);
  EXPECT_EQ(copy->Children(0)->TagFloat, 7);
  EXPECT_NE(copy->Children(0), source->Children(0));
}

TEST(SceneObjectTest, GeometryQueries) {
  TGLBaseSceneObject o(nullptr);
  o.Position().SetPoint(0, 0, -10);
  const float r = o.BoundingSphereRadius();
  TVector hit, normal;
  ASSERT_TRUE(o.RayCastIntersect({0, 0, 0, 1}, {0, 0, -1, 0}, &hit, &normal));
  ExpectVec(hit, {0, 0, -10 + r, 1}, 1e-5f);
  ExpectVec(normal, {0, 0, 1, 0}, 1e-5f);
  EXPECT_FALSE(o.RayCastIntersect({0, 0, 0, 1}, {0, 1, 0, 0}));
  EXPECT_TRUE(o.PointInObject({0.4f, -0.4f, -10.4f, 1}));
  EXPECT_FALSE(o.PointInObject({0.6f, 0, -10, 1}));

  // The box of a parent takes in its children where they are.
  TGLBaseSceneObject parent(nullptr);
  auto* child = parent.AddNewChild<TGLBaseSceneObject>();
  child->Position().SetPoint(3, 0, 0);
  const TAABB box = parent.AxisAlignedBoundingBox();
  EXPECT_FLOAT_EQ(box.max.X, 3.5f);
  EXPECT_FLOAT_EQ(box.min.X, -0.5f);

  const std::unique_ptr<TGLSilhouette> s =
      o.GenerateSilhouette({{0, 0, 10, 1}, {0, 0, 0, 0}, 1, true});
  EXPECT_EQ(s->Vertices().Count(), 22);
  EXPECT_EQ(s->Indices().Count(), 42);
  EXPECT_EQ(s->CapIndices().Count(), 63);
  // A disc of 0.98 times the unscaled bounding radius, around the origin.
  EXPECT_NEAR(VectorLength(s->Vertices()[0]), 0.98f * std::sqrt(0.75f), 1e-5f);
  EXPECT_THROW(o.GenerateSilhouette({{0, 0, 10, 1}, {}, 2, false}), EAssertionFailed);
}

// --- behaviours and effects ---

class TTestBehaviour : public TGLBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TTestBehaviour)
  void DoProgress(const TProgressTimes&) override { order_.push_back(Index()); }
  static inline std::vector<int> order_;
};
const TXCollectionItemClass& TTestBehaviour::XClass() {
  static const auto cls =
      MakeXClass<TTestBehaviour>("TTestBehaviour", TGLBehaviour::XClass(), "Test behaviour");
  return cls;
}

class TTestEffect : public TGLObjectPostEffect {
 public:
  KV_XCOLLECTION_ITEM(TTestEffect)
};
const TXCollectionItemClass& TTestEffect::XClass() {
  static const auto cls =
      MakeXClass<TTestEffect>("TTestEffect", TGLObjectPostEffect::XClass(), "Test effect");
  return cls;
}

// Collects what an object defines, writes it, and can read given bytes back.
struct TRecordingFiler : TFiler {
  void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                            const TStreamProc& writeData, bool hasData) override {
    if (auto it = input.find(name); it != input.end()) {
      TStringStream s(it->second);
      readData(s);
      return;
    }
    if (!hasData) return;
    TStringStream s;
    writeData(s);
    written[name] = s.DataString();
  }
  std::map<std::string, std::string> input, written;
};

class BehavioursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterXCollectionItemClass(TTestBehaviour::XClass());
    RegisterXCollectionItemClass(TTestEffect::XClass());
  }
  void TearDown() override {
    UnregisterXCollectionItemClass(TTestBehaviour::XClass());
    UnregisterXCollectionItemClass(TTestEffect::XClass());
  }
};

TEST_F(BehavioursTest, KnowTheObjectOfTheCollectionThatHoldsThemNow) {
  TGLBaseSceneObject a(nullptr), b(nullptr);
  auto* item = static_cast<TGLBaseBehaviour*>(TTestBehaviour::XClass().Create(a.Behaviours()));
  auto* effect = static_cast<TGLBaseBehaviour*>(TTestEffect::XClass().Create(b.Effects()));
  EXPECT_EQ(item->OwnerBaseSceneObject(), &a);
  EXPECT_EQ(effect->OwnerBaseSceneObject(), &b);
  b.Behaviours().Add(item);  // moved from a's collection to b's
  EXPECT_EQ(item->OwnerBaseSceneObject(), &b);
  EXPECT_EQ(a.Behaviours().Count(), 0);
  TXCollection plain(nullptr);  // a collection with no scene object behind it
  plain.Add(item);
  EXPECT_EQ(item->OwnerBaseSceneObject(), nullptr);
  a.Behaviours().Add(item);
  EXPECT_EQ(item->OwnerBaseSceneObject(), &a);
}

TEST_F(BehavioursTest, StoredOnlyWhenPresentAndReadBackByClassName) {
  TGLBaseSceneObject o(nullptr);
  TRecordingFiler none;
  o.DefineProperties(none);
  EXPECT_TRUE(none.written.empty());
  o.Behaviours();  // created but empty: still nothing
  o.DefineProperties(none);
  EXPECT_TRUE(none.written.empty());

  TTestBehaviour::XClass().Create(o.Behaviours());
  TTestEffect::XClass().Create(o.Effects());
  TRecordingFiler out;
  o.DefineProperties(out);
  ASSERT_EQ(out.written.size(), 2u);

  TGLBaseSceneObject back(nullptr);
  TRecordingFiler in;
  in.input = out.written;
  back.DefineProperties(in);
  ASSERT_TRUE(back.HasBehaviours());
  EXPECT_EQ(back.Behaviours().Items(0)->ClassName(), "TTestBehaviour");
  EXPECT_EQ(back.Effects().Items(0)->ClassName(), "TTestEffect");
  EXPECT_EQ(static_cast<TGLBaseBehaviour*>(back.Behaviours().Items(0))->OwnerBaseSceneObject(),
            &back);

  // The item's version and name, then the behaviour's own version.
  const std::string& stored = out.written["BehavioursData"];
  const std::string tail =
      std::string("\x02\x00\x06\x0e", 4) + "Test behaviour" + std::string("\x02\x00", 2);
  ASSERT_GE(stored.size(), tail.size());
  EXPECT_EQ(stored.substr(stored.size() - tail.size()), tail);

  // Another version of either raises and leaves the collections as they were.
  struct Case {
    std::size_t fromEnd;  // where the version's value byte lies
    const char* message;
  };
  const Case cases[] = {{tail.size() - 1, "Assertion failure (XCollection)"},
                        {1, "Assertion failure (GLBehaviours)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string bad = stored;
    bad[bad.size() - c.fromEnd] = 1;
    TRecordingFiler damaged;
    damaged.input["BehavioursData"] = bad;
    try {
      back.DefineProperties(damaged);
      ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(back.Behaviours().Count(), 1);
  }
  TRecordingFiler shortData;
  shortData.input["EffectsData"] = out.written["EffectsData"].substr(0, 5);
  EXPECT_THROW(back.DefineProperties(shortData), Exception);
  EXPECT_EQ(back.Effects().Count(), 1);
}

TEST_F(BehavioursTest, EachCollectionTakesItsOwnKind) {
  TGLBaseSceneObject o(nullptr);
  EXPECT_FALSE(o.Behaviours().CanAdd(TTestEffect::XClass()));
  EXPECT_TRUE(o.Behaviours().CanAdd(TTestBehaviour::XClass()));
  EXPECT_FALSE(o.Effects().CanAdd(TTestBehaviour::XClass()));
  EXPECT_TRUE(o.Effects().CanAdd(TTestEffect::XClass()));
  EXPECT_THROW(TTestEffect::XClass().Create(o.Behaviours()), EAssertionFailed);
  TComponent notAnObject(nullptr);
  EXPECT_THROW(TGLBehaviours{&notAnObject}, EAssertionFailed);
  EXPECT_THROW(TGLObjectEffects{nullptr}, EAssertionFailed);
  o.SetName("Arm");
  EXPECT_EQ(o.Behaviours().GetNamePath(), "Arm.Behaviours");
  EXPECT_EQ(o.Effects().GetNamePath(), "Arm.Effects");
}

TEST_F(BehavioursTest, ProgressReachesItemsInOrder) {
  TGLBaseSceneObject o(nullptr);
  for (int i = 0; i < 3; ++i) TTestBehaviour::XClass().Create(o.Behaviours());
  int events = 0;
  o.OnProgress = [&](TObject* sender, double dt, double t) {
    EXPECT_EQ(sender, &o);
    EXPECT_EQ(dt, 0.5);
    ++events;
  };
  TTestBehaviour::order_.clear();
  o.DoProgress({0.5, 2});
  EXPECT_EQ(TTestBehaviour::order_, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(events, 1);
}

}  // namespace
}  // namespace kv::scene
