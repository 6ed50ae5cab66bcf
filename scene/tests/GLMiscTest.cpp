// Change notification, coordinates and their stored form, nodes, managers.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "platform/Streams.h"
#include "scene/GLMisc.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {
namespace {

// A component that counts what reaches it.
class TListener : public TGLCoordinatesUpdateAbleComponent {
 public:
  using TGLCoordinatesUpdateAbleComponent::TGLCoordinatesUpdateAbleComponent;
  // Counts NotifyChange separately from CoordinateChanged, so a test can tell which path a notice
  // took.
  void NotifyChange(TObject* sender) override {
    ++notified_;
    lastSender_ = sender;
  }
  void CoordinateChanged(TGLCoordinates* sender) override { ++coordinateChanged_; }
  int notified_ = 0;
  int coordinateChanged_ = 0;
  TObject* lastSender_ = nullptr;
};

// An updatable component that is not coordinates-aware.
class TPlainListener : public TGLUpdateAbleComponent {
 public:
  using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
  void NotifyChange(TObject* sender) override { ++notified_; }
  int notified_ = 0;
};

TEST(GLCoordinatesTest, StyleDecidesW) {
  struct Case {
    TGLCoordinatesStyle style;
    TVector given, held;
  };
  // A point forces W to 1, a vector forces W to 0, and an unknown style keeps the W it was given.
  const Case cases[] = {
      {csPoint, {1, 2, 3, 0}, {1, 2, 3, 1}},
      {csVector, {1, 2, 3, 1}, {1, 2, 3, 0}},
      {csUnknown, {1, 2, 3, 0.5f}, {1, 2, 3, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TListener owner;
    // The owner is coordinates-aware, so each set reaches it once as CoordinateChanged.
    TGLCoordinates co(&owner, NullHmgVector, c.style);
    co.SetAsVector(c.given);
    EXPECT_TRUE(VectorEquals(co.AsVector(), c.held));
    EXPECT_EQ(owner.coordinateChanged_, 1);
    co.SetX(7);  // no style rule, one notice
    EXPECT_EQ(co.W(), c.held.W);
    EXPECT_EQ(co.X(), 7);
    EXPECT_EQ(owner.coordinateChanged_, 2);
  }
  TGLCoordinates vector(nullptr, NullHmgVector, csVector);
  // SetPoint on vector-style coordinates, and SetVector on point-style ones, are refused with an
  // assertion exception.
  EXPECT_THROW(vector.SetPoint(1, 2, 3), EAssertionFailed);
  TGLCoordinates point(nullptr, NullHmgPoint, csPoint);
  EXPECT_THROW(point.SetVector(1, 2, 3), EAssertionFailed);
  try {
    // The four-argument form with W=4 is refused as well, and its message is the generic text for
    // the unit.
    point.SetVector(1, 2, 3, 4);
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure (GLMisc)");
  }
  point.SetPoint(4, 5, 6);
  EXPECT_TRUE(VectorEquals(point.AsVector(), {4, 5, 6, 1}));
  // (0,3,4) has length 5 (3-4-5), and normalizing gives (0, 0.6, 0.8).
  vector.SetVector(0, 3, 4);
  EXPECT_FLOAT_EQ(vector.VectorLength(), 5);
  vector.Normalize();
  EXPECT_TRUE(VectorEquals(vector.AsVector(), {0, 0.6f, 0.8f, 0}));
}

TEST(GLCoordinatesTest, NoticesTakeTheOwnersPath) {
  // A coordinates-aware owner hears every change, whatever the update counter.
  TListener aware;
  // The aware owner hears the change inside BeginUpdate, and only through CoordinateChanged, never
  // through NotifyChange.
  TGLCoordinates co(&aware, NullHmgPoint, csPoint);
  co.BeginUpdate();
  co.SetPoint(1, 1, 1);
  EXPECT_EQ(aware.coordinateChanged_, 1);
  EXPECT_EQ(aware.notified_, 0);
  co.EndUpdate();

  // Another updatable component hears through NotifyChange, and not while updating.
  TPlainListener plain;
  TGLCoordinates co2(&plain, NullHmgPoint, csPoint);
  int events = 0;
  // The event fires together with the owner's notice, and the coordinates themselves are the
  // sender.
  co2.OnNotifyChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &co2);
    ++events;
  };
  co2.SetPoint(1, 2, 3);
  EXPECT_EQ(plain.notified_, 1);
  EXPECT_EQ(events, 1);
  // Inside BeginUpdate, neither SetPoint nor Rotate reaches the owner or the event.
  co2.BeginUpdate();
  co2.SetPoint(3, 2, 1);
  co2.Rotate(ZVector, 1);
  EXPECT_EQ(plain.notified_, 1);
  EXPECT_EQ(events, 1);
  co2.EndUpdate();

  // An updatable object as owner passes the notice up the chain.
  TGLUpdateAbleObject middle(&plain);
  // middle has plain as its owner, so plain's count goes from 1 to 2.
  TGLCoordinates co3(&middle, NullHmgPoint, csPoint);
  co3.SetPoint(0, 0, 1);
  EXPECT_EQ(plain.notified_, 2);

  // Assign copies and notifies nobody; without an owner nothing is told.
  TGLCoordinates copy(&aware, NullHmgPoint, csPoint);
  // Assign copies the values without telling aware, whose count stays at 1.
  copy.Assign(&co2);
  EXPECT_TRUE(copy.Equals(co2.AsVector()));
  EXPECT_EQ(aware.coordinateChanged_, 1);
  TGLCoordinates orphan(nullptr, NullHmgPoint, csPoint);
  int orphanEvents = 0;
  // Without an owner, even OnNotifyChange does not fire.
  orphan.OnNotifyChange = [&](TObject*) { ++orphanEvents; };
  orphan.SetPoint(1, 1, 1);
  EXPECT_EQ(orphanEvents, 0);

  // A component's notice climbs to an owner that is an updatable component.
  TPlainListener* top = new TPlainListener(nullptr);
  auto* child = new TGLUpdateAbleComponent(top);
  // The child's notice, sent with a null sender, reaches top once.
  child->NotifyChange(nullptr);
  EXPECT_EQ(top->notified_, 1);
  delete top;
}

TEST(GLCoordinatesTest, StoredForms) {
  TGLCoordinates co(nullptr, {1, 2, 3, 1}, csPoint);
  TStringStream s;
  TBinaryWriter w(&s);
  co.WriteData(w);
  const std::string bytes = s.DataString();
  // Integer 0, true, then the four floats raw.
  ASSERT_EQ(bytes.size(), 2u + 1u + 16u);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x02\x00\x09", 3));
  TVector raw;
  // The four floats are read straight into a vector, so the written bytes match the vector's
  // in-memory layout.
  std::memcpy(&raw, bytes.data() + 3, 16);
  EXPECT_TRUE(VectorEquals(raw, {1, 2, 3, 1}));

  // The target starts with unknown style, so the W of 1 that is read back is kept rather than
  // forced.
  TGLCoordinates back(nullptr, NullHmgVector, csUnknown);
  TStringStream in(bytes);
  TBinaryReader r(&in);
  back.ReadData(r);
  EXPECT_TRUE(VectorEquals(back.AsVector(), {1, 2, 3, 1}));
  // Short data: the reader's error, and the value stays as it was.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    TGLCoordinates kept(nullptr, {9, 9, 9, 9}, csUnknown);
    TStringStream part(bytes.substr(0, cut));
    TBinaryReader pr(&part);
    EXPECT_THROW(kept.ReadData(pr), EReadError);
    EXPECT_TRUE(VectorEquals(kept.AsVector(), {9, 9, 9, 9}));
  }

  // The binary property "Coordinates" holds the same 16 bytes.
  struct TFakeFiler : TFiler {
    // Checks the property's name and flag, writes into out, then feeds the stored vector back
    // through readData.
    void DefineBinaryProperty(const std::string& name, const TStreamProc& readData,
                              const TStreamProc& writeData, bool hasData) override {
      EXPECT_EQ(name, "Coordinates");
      EXPECT_TRUE(hasData);
      writeData(out);
      TStringStream in2(std::string(reinterpret_cast<const char*>(&stored), 16));
      readData(in2);
    }
    TStringStream out;
    TVector stored{5, 6, 7, 1};
  } filer;
  // The property holds the 16 float bytes without the 3-byte header, and reading it puts (5,6,7,1)
  // into co.
  co.DefineProperties(filer);
  EXPECT_EQ(filer.out.DataString(), bytes.substr(3));
  EXPECT_TRUE(VectorEquals(co.AsVector(), {5, 6, 7, 1}));
}

TEST(GLNodesTest, DisplayNameNoticesAndSpline) {
  // The display name keeps a '.' even where the locale writes a ','.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // This locale writes a decimal comma.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  TPlainListener owner;
  TGLNodes nodes(&owner);
  TGLNode* n = nodes.Add();
  n->SetAsVector({1, 2.5f, -3, 0});
  // Four decimals, separated by "; ", and W is not shown.
  EXPECT_EQ(n->GetDisplayName(), "1.0000; 2.5000; -3.0000");
  std::setlocale(LC_NUMERIC, saved.c_str());

  // The baseline already includes the notices from Add and SetAsVector.
  const int before = owner.notified_;
  n->SetX(4);
  EXPECT_EQ(owner.notified_, before + 1);
  // Changes to an existing node and a newly added node are both held back until EndUpdate.
  nodes.BeginUpdate();
  n->SetY(1);
  nodes.Add()->SetAsVector({2, 0, 0, 0});
  EXPECT_EQ(owner.notified_, before + 1);
  nodes.EndUpdate();
  EXPECT_EQ(owner.notified_, before + 2);  // once for the whole update

  TGLNode copy(nullptr);
  copy.Assign(n);
  EXPECT_TRUE(VectorEquals(copy.AsVector(), n->AsVector()));

  // The spline passes through the nodes: parameter 0 gives the first node (4,1,-3), and parameter
  // 1 gives the second (2,0,0).
  std::unique_ptr<TCubicSpline> spline = nodes.CreateNewCubicSpline();
  float x, y, z;
  spline->SplineXYZ(0, x, y, z);
  EXPECT_FLOAT_EQ(x, 4);
  EXPECT_FLOAT_EQ(y, 1);
  spline->SplineXYZ(1, x, y, z);
  EXPECT_FLOAT_EQ(x, 2);
}

TEST(ManagerRegistryTest, FindsByClassAndExactName) {
  TPlainListener a(nullptr), b(nullptr);
  TListener c(nullptr);
  a.SetName("Lib");
  b.SetName("Lib");
  c.SetName("Lib");
  // Nothing is registered yet, so nothing is found.
  EXPECT_EQ(FindManager<TPlainListener>("Lib"), nullptr);
  // Registering the same manager twice gives the same result both times.
  EXPECT_EQ(RegisterManager(&c), RegisterManager(&c));
  RegisterManager(&a);
  RegisterManager(&b);
  EXPECT_EQ(FindManager<TPlainListener>("Lib"), &a);  // the first registered
  EXPECT_EQ(FindManager<TPlainListener>("lib"), nullptr);
  // The search matches by class: c is not a TPlainListener, and a and b are not coordinates-aware.
  EXPECT_EQ(FindManager<TGLCoordinatesUpdateAbleComponent>("Lib"), &c);
  DeRegisterManager(&a);
  EXPECT_EQ(FindManager<TPlainListener>("Lib"), &b);
  DeRegisterManager(&b);
  DeRegisterManager(&c);
  // A second DeRegisterManager for c is tolerated.
  DeRegisterManager(&c);
  EXPECT_EQ(FindManager<TGLUpdateAbleComponent>("Lib"), nullptr);
}

}  // namespace
}  // namespace kv::scene
