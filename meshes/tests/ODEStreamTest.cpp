// Streams of the physics behaviours, elements and joints: every kind reads back to the bytes it
// was written from, the plane holds its version alone, old and unknown versions, damaged and
// impossible data leave the object as it was, and names are resolved when loading ends.
#include <functional>
#include <string>

#include "meshes/tests/ODETestSupport.h"
#include "platform/Streams.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// Runs the writer callback on a binary writer over an in-memory stream and returns the stream's
// bytes; the tests compare these strings byte for byte, so equal state must save to equal strings.
std::string Save(const std::function<void(TVirtualWriter&)>& write) {
  TStringStream s;
  TBinaryWriter w(&s);
  write(w);
  return s.DataString();
}

// Wraps the bytes in a fresh stream and reader for each call, so a read that throws or stops early
// leaves nothing behind for the next one.
void Load(const std::string& bytes, const std::function<void(TVirtualReader&)>& read) {
  TStringStream s(bytes);
  TBinaryReader r(&s);
  read(r);
}

// Holds only a scene world and no physics manager, so everything here is streamed without being
// initialised against the engine.
class ODEStreamTest : public ::testing::Test {
 protected:
  TGLBaseSceneObject* AddObject(const char* name) {
    auto* obj = world_.Objects().AddNewChild<TGLBaseSceneObject>();
    obj->SetName(name);
    return obj;
  }
  // Creates through T's class entry straight into the collection and casts the result; the tests
  // never delete what this returns.
  template <typename T>
  static T* Add(TXCollection& to) {
    return static_cast<T*>(T::XClass().Create(to));
  }
  TGLWorld world_;
};

// Fields are set away from their defaults, so a field that is skipped on writing or reading
// changes the second save and cannot hide behind a default.
TEST_F(ODEStreamTest, EveryBehaviourAndElementKindReadsBackToItsBytes) {
  TGLBaseSceneObject* a = AddObject("A");
  auto* dyn = Add<TGLODEDynamic>(a->Behaviours());
  dyn->SetEnabled(false);
  dyn->Surface().SetSurfaceMode(SurfaceModes({csmBounce, csmSlip2}));
  dyn->Surface().SetMu(5);
  dyn->Surface().SetRollingFrictionEnabled(true);
  dyn->Surface().SetRollingFrictionCoeff(0.2f);
  auto* box = Add<TODEElementBox>(dyn->Elements());
  box->SetBoxWidth(2);
  box->SetBoxHeight(3);
  box->SetDensity(4);
  box->Position().SetPoint(1, 2, 3);
  box->Direction().SetVector(0, 1, 0);
  Add<TODEElementSphere>(dyn->Elements())->SetRadius(0.7f);
  Add<TODEElementCapsule>(dyn->Elements())->SetLength(2);
  Add<TODEElementCylinder>(dyn->Elements())->SetRadius(0.4f);
  Add<TODEElementCone>(dyn->Elements())->SetLength(3);
  Add<TODEElementTriMesh>(dyn->Elements());
  TGLBaseSceneObject* b = AddObject("B");
  auto* st = Add<TGLODEStatic>(b->Behaviours());
  Add<TODEElementPlane>(st->Elements());
  Add<TODEElementBox>(st->Elements())->SetBoxDepth(5);

  // Write, read into a fresh copy object, then write the copy; the copies are named "ACopy" and
  // "BCopy".
  for (TGLBaseSceneObject* from : {a, b}) {
    SCOPED_TRACE(from->Name());
    const std::string bytes = Save([&](TVirtualWriter& w) { from->Behaviours().WriteToFiler(w); });
    TGLBaseSceneObject* to = AddObject((from->Name() + "Copy").c_str());
    Load(bytes, [&](TVirtualReader& r) { to->Behaviours().ReadFromFiler(r); });
    EXPECT_EQ(Save([&](TVirtualWriter& w) { to->Behaviours().WriteToFiler(w); }), bytes);
  }
  // Children are A, B, then the copies in loop order, so index 2 is ACopy, the copy of the dynamic
  // behaviour.
  auto* copy = static_cast<TGLODEDynamic*>(world_.Objects().Children(2)->Behaviours().Items(0));
  EXPECT_FALSE(copy->Enabled());
  EXPECT_EQ(copy->Surface().SurfaceParams().mode, 0x104u);
  // Elements keep the order they were added in: box, sphere, capsule, cylinder, cone, tri-mesh, so
  // index 5 is the tri-mesh.
  ASSERT_EQ(copy->Elements().Count(), 6);
  auto* boxCopy = static_cast<TODEElementBox*>(copy->Elements().Items(0));
  EXPECT_EQ(boxCopy->BoxHeight(), 3);
  EXPECT_TRUE(VectorEquals(boxCopy->Direction().AsVector(), {0, 1, 0, 0}));
  EXPECT_EQ(copy->Elements().Items(5)->ItemClass().ClassName, "TODEElementTriMesh");
}

TEST_F(ODEStreamTest, ThePlaneWritesOnlyItsVersion) {
  auto* st = Add<TGLODEStatic>(AddObject("Floor")->Behaviours());
  auto* plane = Add<TODEElementPlane>(st->Elements());
  // The two version bytes make up the whole record; nothing follows them.
  EXPECT_EQ(Save([&](TVirtualWriter& w) { plane->WriteToFiler(w); }), std::string("\x02\x00", 2));
}

// The surface's mode set is two raw bytes, the low one first, after the version, the rolling
// friction and its switch; scenes stored before read back to the same set.
TEST_F(ODEStreamTest, TheSurfaceModeIsTwoBytesLowFirst) {
  TODECollisionSurface surface(nullptr);
  surface.SetSurfaceMode(SurfaceModes({csmBounce, csmSlip2}));  // 0x104
  const std::string bytes = Save([&](TVirtualWriter& w) { surface.WriteToFiler(w); });
  constexpr std::size_t kModeAt = 2 + 11 + 1;  // Int8 0, an extended float, a boolean
  ASSERT_GE(bytes.size(), kModeAt + 2);
  // 0x104 splits into a low byte 0x04 and a high byte 0x01, stored in that order.
  EXPECT_EQ(bytes.substr(kModeAt, 2), "\x04\x01");

  std::string stored = bytes;
  stored[kModeAt] = '\x81';  // csmMu2 and csmSlip1, beside the high byte's csmSlip2
  TODECollisionSurface read(nullptr);
  Load(stored, [&](TVirtualReader& r) { read.ReadFromFiler(r); });
  // The changed low byte gives its two elements, and the untouched high byte still gives csmSlip2.
  EXPECT_EQ(read.SurfaceMode(), SurfaceModes({csmMu2, csmSlip1, csmSlip2}));
}

TEST_F(ODEStreamTest, EveryJointKindReadsBackToItsBytes) {
  TODEJointList list;
  auto* hinge = Add<TODEJointHinge>(list.Joints());
  hinge->Anchor().SetPoint(1, 2, 3);
  hinge->Axis().SetVector(0, 1, 0);
  hinge->AxisParams().SetFMax(3);
  hinge->AxisParams().SetLoStop(-1);
  Add<TODEJointBall>(list.Joints())->Anchor().SetPoint(0, 1, 0);
  Add<TODEJointSlider>(list.Joints())->AxisParams().SetSuspensionCFM(0.5f);
  Add<TODEJointFixed>(list.Joints())->SetEnabled(false);
  auto* hinge2 = Add<TODEJointHinge2>(list.Joints());
  hinge2->Axis2().SetVector(1, 0, 0);
  hinge2->Axis2Params().SetVel(2);
  Add<TODEJointUniversal>(list.Joints())->Axis1Params().SetBounce(0.25f);

  const std::string bytes = Save([&](TVirtualWriter& w) { list.Joints().WriteToFiler(w); });
  TODEJointList copy;
  Load(bytes, [&](TVirtualReader& r) { copy.Joints().ReadFromFiler(r); });
  EXPECT_EQ(Save([&](TVirtualWriter& w) { copy.Joints().WriteToFiler(w); }), bytes);
  ASSERT_EQ(copy.Joints().Count(), 6);
  auto* h = static_cast<TODEJointHinge*>(copy.Joints().Items(0));
  EXPECT_EQ(h->AxisParams().FMax(), 3);
  // The copy has no manager, so its parameters are held as pending until the joint attaches.
  EXPECT_TRUE(h->AxisParams().Pending(jpFMax));
  // Index 3 is the fixed joint, the fourth one added, which was written disabled.
  EXPECT_FALSE(static_cast<TODEJointBase*>(copy.Joints().Items(3))->Enabled());
}

// A dynamic behaviour with one box, written by hand so that each version can be chosen.
struct TDynamicBytes {
  // Version numbers for each layer of the record; the defaults are versions that read, and dynamic
  // 1 adds the trailing Enabled flag.
  int base = 0, behaviour = 0, surface = 0, dynamic = 1, element = 0, box = 0;
  std::uint8_t modeHigh = 0;
  float width = 2;
  std::string Make() const {
    return Save([&](TVirtualWriter& w) {
      // Layout: the collection header and class name, the base and behaviour versions with an
      // empty name, the surface, the dynamic part, then one box element.
      w.WriteInteger(0);
      w.WriteString("ODE Dynamic");
      w.WriteInteger(base);
      w.WriteInteger(behaviour);
      w.WriteString("");
      w.WriteInteger(surface);
      w.WriteFloat(0.001);
      w.WriteBoolean(false);
      const std::uint8_t mode[2] = {0x04, modeHigh};
      w.Write(mode, 2);
      // Ten floats after the mode bytes; the first is the 9 that Mu reads back as.
      for (int i = 0; i < 10; ++i) w.WriteFloat(i == 0 ? 9 : 0);
      w.WriteInteger(dynamic);
      w.WriteInteger(1);
      w.WriteString("TODEElementBox");
      w.WriteInteger(0);
      w.WriteString("Box");
      w.WriteInteger(element);
      TGLCoordinates(nullptr, {0, 0, 0, 1}, csPoint).WriteData(w);
      TGLCoordinates(nullptr, {0, 0, 1, 0}, csVector).WriteData(w);
      TGLCoordinates(nullptr, {0, 1, 0, 0}, csVector).WriteData(w);
      w.WriteFloat(1);
      w.WriteInteger(box);
      w.WriteFloat(width);
      w.WriteFloat(1);
      w.WriteFloat(1);
      // Only version 1 and up carries Enabled, written false, which is why a sound read leaves the
      // behaviour disabled.
      if (dynamic >= 1) w.WriteBoolean(false);
    });
  }
};

TEST_F(ODEStreamTest, VersionsAndImpossibleValuesLeaveTheBehaviourAsItWas) {
  auto* dyn = Add<TGLODEDynamic>(AddObject("Target")->Behaviours());
  Add<TODEElementSphere>(dyn->Elements())->SetRadius(3);
  dyn->Surface().SetMu(7);
  auto state = [&] { return Save([&](TVirtualWriter& w) { dyn->WriteToFiler(w); }); };
  const std::string before = state();

  struct Case {
    const char* what;
    TDynamicBytes data;
    const char* error;  // nullptr: reads
  };
  // Builds sound bytes and changes one field, so each case differs from data that reads in only
  // one place.
  auto with = [](auto change) {
    TDynamicBytes d;
    change(d);
    return d;
  };
  // Version cases carry the expected assertion message; an empty string accepts any Exception, as
  // for the out-of-range mode byte and the refused widths.
  const Case cases[] = {
      {"base behaviour version", with([](auto& d) { d.base = 1; }),
       "Assertion failure (GLBehaviours)"},
      {"behaviour version", with([](auto& d) { d.behaviour = 1; }),
       "Assertion failure (GLODEManager)"},
      {"surface version", with([](auto& d) { d.surface = 1; }), "Assertion failure (GLODEManager)"},
      {"dynamic version", with([](auto& d) { d.dynamic = 2; }), "Assertion failure (GLODEManager)"},
      {"element version", with([](auto& d) { d.element = 1; }), "Assertion failure (GLODEManager)"},
      {"box version", with([](auto& d) { d.box = 1; }), "Assertion failure (GLODEManager)"},
      {"mode past the set", with([](auto& d) { d.modeHigh = 2; }), ""},
      {"zero width", with([](auto& d) { d.width = 0; }), ""},
      {"NaN width", with([](auto& d) { d.width = NAN; }), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Load(c.data.Make(), [&](TVirtualReader& r) { dyn->ReadFromFiler(r); });
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      if (*c.error) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
    // After each failure the behaviour must save to the same bytes as before, so nothing may be
    // applied partway through a read.
    EXPECT_EQ(state(), before);
  }
  // Every cut of sound data fails with the reader's error and changes nothing.
  const std::string sound = TDynamicBytes().Make();
  // Every prefix from the empty stream up to one byte short of the full record.
  for (std::size_t n = 0; n < sound.size(); ++n) {
    EXPECT_THROW(Load(sound.substr(0, n), [&](TVirtualReader& r) { dyn->ReadFromFiler(r); }),
                 Exception)
        << n;
    ASSERT_EQ(state(), before) << n;
  }

  // Version 1 reads Enabled; version 0 has none and keeps it true.
  Load(sound, [&](TVirtualReader& r) { dyn->ReadFromFiler(r); });
  // Sound data succeeds, and its Enabled flag, box width and Mu all replace the old state.
  EXPECT_FALSE(dyn->Enabled());
  EXPECT_EQ(static_cast<TODEElementBox*>(dyn->Elements().Items(0))->BoxWidth(), 2);
  EXPECT_EQ(dyn->Surface().Mu(), 9);
  // Version 0 has no Enabled flag; reading it gives true, not the false left by the previous load.
  Load(with([](auto& d) { d.dynamic = 0; }).Make(),
       [&](TVirtualReader& r) { dyn->ReadFromFiler(r); });
  EXPECT_TRUE(dyn->Enabled());
}

TEST_F(ODEStreamTest, JointVersionsAndDamageLeaveTheJointAsItWas) {
  TODEJointList list;
  auto* hinge = Add<TODEJointHinge>(list.Joints());
  hinge->AxisParams().SetFMax(4);
  auto state = [&] { return Save([&](TVirtualWriter& w) { hinge->WriteToFiler(w); }); };
  const std::string before = state();
  // Arguments are the joint version, the hinge version, the parameter block version and the axis's
  // z; an axisZ of 0 gives a zero axis, which must be refused.
  auto bytes = [](int joint, int kind, int params, float axisZ) {
    return Save([&](TVirtualWriter& w) {
      w.WriteInteger(0);
      w.WriteString("Hinge");
      w.WriteInteger(joint);
      // The manager name and the two object names, left empty so that no name has to resolve.
      for (int i = 0; i < 3; ++i) w.WriteString("");
      w.WriteBoolean(true);
      w.WriteInteger(kind);
      TGLCoordinates(nullptr, {0, 0, 0, 1}, csPoint).WriteData(w);
      TGLCoordinates(nullptr, {0, 0, axisZ, 0}, csVector).WriteData(w);
      w.WriteInteger(params);
      // Every parameter is written as 1, so a sound read shows CFM as 1.
      for (int i = 0; i < kODEJointParamCount; ++i) w.WriteFloat(1);
    });
  };
  struct Case {
    const char* what;
    std::string data;
    bool assertion;
  } cases[] = {{"joint version", bytes(1, 0, 0, 1), true},
               {"hinge version", bytes(0, 1, 0, 1), true},
               {"parameters version", bytes(0, 0, 1, 1), true},
               {"zero axis", bytes(0, 0, 0, 0), false},
               {"cut short", bytes(0, 0, 0, 1).substr(0, 40), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Load(c.data, [&](TVirtualReader& r) { hinge->ReadFromFiler(r); });
      ADD_FAILURE() << "read";
    } catch (const Exception& e) {
      if (c.assertion) {
        EXPECT_STREQ(e.what(), "Assertion failure (GLODEManager)");
      }
    }
    EXPECT_EQ(state(), before);
  }
  Load(bytes(0, 0, 0, 1), [&](TVirtualReader& r) { hinge->ReadFromFiler(r); });
  // The sound record is accepted after all the refused ones.
  EXPECT_EQ(hinge->AxisParams().CFM(), 1);
}

// Uses the engine fixture, whose manager is found under the name "Physics".
TEST_F(ODETest, NamesResolveWhenLoadingEnds) {
  TGLODEDynamic* a = AddBall("A", {0, 0, 0, 1}, 0.5f);
  TGLODEDynamic* b = AddBall("B", {2, 0, 0, 1}, 0.5f);
  auto jointBytes = [](const char* manager, const char* o1, const char* o2) {
    return Save([&](TVirtualWriter& w) {
      w.WriteInteger(1);
      w.WriteString("TODEJointBall");
      w.WriteInteger(0);
      w.WriteString("Ball");
      w.WriteInteger(0);
      w.WriteString(manager);
      w.WriteString(o1);
      w.WriteString(o2);
      w.WriteBoolean(true);
      w.WriteInteger(0);
      TGLCoordinates(nullptr, {1, 0, 0, 1}, csPoint).WriteData(w);
    });
  };
  TODEJointList list;
  Load(jointBytes("Physics", "A", "B"), [&](TVirtualReader& r) { list.Joints().ReadFromFiler(r); });
  // Names read from the stream are resolved here, not during the read.
  list.Loaded();
  auto* joint = static_cast<TODEJointBall*>(list.Joints().Items(0));
  EXPECT_EQ(joint->Manager(), manager_.get());
  EXPECT_EQ(joint->Object1(), a->OwnerObject());
  EXPECT_EQ(joint->Object2(), b->OwnerObject());
  EXPECT_TRUE(joint->IsAttached());

  // Names match exactly; unknown ones leave the references empty.
  TODEJointList other;
  // "a" does not find the object "A": the lookup is case-sensitive.
  Load(jointBytes("Nobody", "a", "Ghost"),
       [&](TVirtualReader& r) { other.Joints().ReadFromFiler(r); });
  other.Loaded();
  auto* lost = static_cast<TODEJointBall*>(other.Joints().Items(0));
  EXPECT_EQ(lost->Manager(), nullptr);
  EXPECT_EQ(lost->Object1(), nullptr);
  EXPECT_EQ(lost->Object2(), nullptr);

  // A behaviour finds its manager by name, and joins it.
  const std::string bytes = Save([&](TVirtualWriter& w) { a->WriteToFiler(w); });
  TGLODEDynamic* c = AddDynamic(AddObject("C", {5, 0, 0, 1}));
  Load(bytes, [&](TVirtualReader& r) { c->ReadFromFiler(r); });
  // The read keeps the manager's name, but the behaviour has no manager until Loaded runs.
  EXPECT_EQ(c->Manager(), nullptr);
  c->Loaded();
  EXPECT_EQ(c->Manager(), manager_.get());
  EXPECT_TRUE(c->Initialized());
  // The single element in A's saved record is read into C as well.
  EXPECT_EQ(c->Elements().Count(), 1);
}

}  // namespace
}  // namespace kv::meshes
