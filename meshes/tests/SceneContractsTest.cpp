// What the meshes and the objects built on them expect of the scene graph, as they call it: one
// table per group of services.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "scene/GLCamera.h"
#include "scene/GLContext.h"
#include "scene/GLMaterial.h"
#include "scene/GLMisc.h"
#include "scene/GLTexture.h"
#include "scene/GLWorld.h"
#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/VectorLists.h"
#include "scene/qt/GLQtContext.h"
#include "scene/qt/tests/DriverAllocations.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

TEST(SceneContractTest, GeometryHelpers) {
  EXPECT_FLOAT_EQ(VectorDistance2({1, 2, 3, 1}, {4, 6, 3, 1}), 25);  // squared, no root
  EXPECT_NEAR(RadToDeg(M_PI / 2), 90, 1e-12);
  struct RoundCase {
    float x;
    int rounded;
  };
  // Halves go to the even neighbour: 0.5 and -0.5 give 0, while 1.5 and 2.5 both give 2 and -1.5
  // gives -2. Values off the half go to the nearest whole number, so 2.6 gives 3 and -2.4 gives
  // -2.
  for (const RoundCase& c : {RoundCase{0.5f, 0},
                             {1.5f, 2},
                             {2.5f, 2},
                             {-0.5f, 0},
                             {-1.5f, -2},
                             {2.6f, 3},
                             {-2.4f, -2}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(Round(c.x), c.rounded);
  }
  EXPECT_EQ(MaxInteger(-3, 2), 2);
  TVector sum, difference;
  VectorAdd({1, 2, 3, 4}, {10, 20, 30, 40}, sum);
  VectorSubtract({1, 2, 3, 4}, {10, 20, 30, 40}, difference);
  // Both helpers work on all four components, W included: 4 + 40 = 44 and 4 - 40 = -36.
  EXPECT_TRUE(sum.X == 11 && sum.W == 44 && difference.Y == -18 && difference.W == -36);
}

// A scene object that counts the changes its coordinates report.
class TCoordinateOwner : public TGLBaseSceneObject {
 public:
  using TGLBaseSceneObject::TGLBaseSceneObject;
  // Counts the change first, then forwards to the base class so that its own change handling still
  // runs.
  void CoordinateChanged(TGLCoordinates* sender) override {
    ++changes_;
    TGLBaseSceneObject::CoordinateChanged(sender);
  }
  int changes_ = 0;
};

TEST(SceneContractTest, Coordinates) {
  TCoordinateOwner owner(nullptr);
  struct Case {
    TGLCoordinatesStyle style;
    float w;
  };
  // The style decides W on a full set. A point forces 1 and a vector forces 0, while csUnknown
  // keeps the 7 it was given.
  for (const Case& c : {Case{csPoint, 1}, {csVector, 0}, {csUnknown, 7}}) {
    SCOPED_TRACE(int(c.style));
    TGLCoordinates coords(&owner, {0, 0, 0, 0}, c.style);
    owner.changes_ = 0;
    coords.SetAsVector({1, 2, 3, 7});
    EXPECT_EQ(coords.W(), c.w);
    EXPECT_EQ(owner.changes_, 1);
    // The silent set stores all four components as given (W 9 even for a point) and leaves the
    // owner unnotified, so the count stays 1.
    coords.SetVectorSilently({4, 5, 6, 9});
    EXPECT_EQ(owner.changes_, 1);
    EXPECT_EQ(coords.AsVector().W, 9);
  }
  TGLCoordinates point(&owner, {2, 2, 2, 1}, csPoint);
  EXPECT_EQ(point.Y(), 2);  // created initialised
  owner.changes_ = 0;
  point.SetPoint(1, 2, 3);
  EXPECT_TRUE(point.X() == 1 && point.Z() == 3 && point.W() == 1);
  EXPECT_EQ(owner.changes_, 1);
  TGLCoordinates vector(&owner, {3, 4, 0, 0}, csVector);
  EXPECT_FLOAT_EQ(vector.VectorLength(), 5);
  vector.Normalize();
  EXPECT_FLOAT_EQ(vector.X(), 0.6f);
  // The count was reset before SetPoint, which made one change; Normalize made the second, turning
  // (3, 4, 0) into (0.6, 0.8, 0). Reading the length made none.
  EXPECT_EQ(owner.changes_, 2);
}

class TCountingWorld : public TGLWorld {
 public:
  using TGLWorld::TGLWorld;
  // Inside a BeginUpdate/EndUpdate bracket UpdateCount() is above zero, so only notifications
  // outside any bracket are counted. Each one is still forwarded to the world.
  void NotifyChange(TObject* sender) override {
    if (UpdateCount() == 0) ++notifications_;
    TGLWorld::NotifyChange(sender);
  }
  int notifications_ = 0;
};

TEST(SceneContractTest, SceneObjects) {
  TCountingWorld world;
  auto* grandparent = world.Objects().AddNewChild<TGLBaseSceneObject>();
  auto* parent = grandparent->AddNewChild<TGLBaseSceneObject>();
  auto* child = parent->AddNewChild<TGLBaseSceneObject>();
  parent->Position().SetPoint(1, 0, 0);
  child->Position().SetPoint(0, 0, 2);  // local to the parent
  EXPECT_EQ(child->GetAbsolutePosition().X, 1);
  EXPECT_EQ(child->GetAbsolutePosition().Z, 2);
  // Inside an update bracket, right after the grandparent turns, the grandchild's absolute
  // position is already the new one; the scene hears of it once, at the outer end.
  world.notifications_ = 0;
  world.BeginUpdate();
  world.BeginUpdate();
  grandparent->SetTurnAngle(90);
  const TVector p = child->GetAbsolutePosition();
  // The grandparent's 90-degree turn carries the grandchild's absolute (1, 0, 2) to (2, 0, -1).
  EXPECT_NEAR(p.X, 2, 1e-5);
  EXPECT_NEAR(p.Z, -1, 1e-5);
  world.EndUpdate();
  EXPECT_EQ(world.notifications_, 0);
  world.EndUpdate();
  EXPECT_EQ(world.notifications_, 1);
  // Angles are stored normalised; a turn rotates by the difference.
  struct Case {
    void (TGLBaseSceneObject::*set)(float);
    float (TGLBaseSceneObject::*get)() const;
  };
  for (const Case& c : {Case{&TGLBaseSceneObject::SetTurnAngle, &TGLBaseSceneObject::TurnAngle},
                        Case{&TGLBaseSceneObject::SetRollAngle, &TGLBaseSceneObject::RollAngle}}) {
    TGLBaseSceneObject o(nullptr);
    (o.*c.set)(190);
    // 190 is out of range and is stored as 190 - 360 = -170.
    EXPECT_FLOAT_EQ((o.*c.get)(), -170);
  }
  // A structure change reaches the scene once until the object is drawn again.
  child->GetAbsolutePosition();
  world.notifications_ = 0;
  child->StructureChanged();
  child->StructureChanged();
  // Two structure changes in a row reach the scene at most once, and the object keeps its
  // ocStructure flag.
  EXPECT_LE(world.notifications_, 1);
  EXPECT_TRUE(child->Changes() & ocStructure);
}

class TTextFile : public TDataFile {
 public:
  using TDataFile::TDataFile;
  std::unique_ptr<TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TTextFile>(owner);
  }
  void LoadFromStream(TStream* stream) override { text = stream->ReadRest(); }
  std::string text;
};

TEST(SceneContractTest, Persistence) {
  // A list appends, gives its items back and frees owned items.
  TPersistentObjectList list(TItemOwnership::Owned);
  auto* a = new TAffineVectorList;
  // Add returns the index the item took, in order of adding.
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(new TTexPointList), 1);
  EXPECT_EQ(list.Get(0), a);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Remove(a), 0);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // A texture-point list archives as version 0, count, item size and the raw items.
  TTexPointList points;
  points.Add(1, 0);
  const std::string bytes = points.SaveToString();
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x02\x00\x02\x01\x02\x08", 6));
  // The single point of two 4-byte floats adds 8 bytes after the 6-byte header.
  EXPECT_EQ(bytes.size(), 6u + 8u);
  // A version a reader does not know.
  TStringStream s(std::string("\x02\x05", 2));
  try {
    points.LoadFromStream(&s);
    ADD_FAILURE() << "no error";
  } catch (const EFilerException& e) {
    EXPECT_STREQ(e.what(), "TTexPointList : unknown archive version 5");
  }

  // The stream factory: 0x20 reads, 0xFFFF creates, a missing file raises.
  TGLBaseSceneObject owner(nullptr);
  TTextFile file(&owner);
  EXPECT_EQ(file.GetOwner(), &owner);
  // The process id keeps the folders of concurrent test runs apart; the folder is removed at the
  // end.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("kv_contract_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = dir + "/data.txt";
  CreateFileStream(name, fmCreate)->WriteString("made");
  EXPECT_EQ(CreateFileStream(name, fmShareDenyWrite)->ReadRest(), "made");
  file.LoadFromFile(name);
  EXPECT_EQ(file.text, "made");
  // Loading records just the file's own name, without its folder.
  EXPECT_EQ(file.ResourceName, "data.txt");
  // Opening a missing file for reading raises instead of creating it.
  EXPECT_THROW(CreateFileStream(dir + "/missing.txt", fmShareDenyWrite), Exception);
  std::filesystem::remove_all(dir);
}

TEST(SceneContractTest, VectorLists) {
  TAffineVectorList list;
  list.Add({1, 2, 3});
  list.Add({3, 0, 4});
  // Scaling is component by component: (1, 2, 3) becomes (2, 2, 1.5) and (3, 0, 4) becomes (6, 0,
  // 2).
  list.Scale(TAffineVector{2, 1, 0.5f});
  EXPECT_TRUE(list.Get(0).X == 2 && list.Get(0).Y == 2 && list.Get(0).Z == 1.5f);
  list.Normalize();
  EXPECT_FLOAT_EQ(list.Get(1).X, 6 / std::sqrt(40.0f));  // (6, 0, 2) made unit length
  // Appends three zero vectors, so the count goes from 2 to 5.
  list.AddNulls(3);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Get(4).Z, 0);
  list.SetCapacity(100);
  // Capacity only reserves room; the count stays 5.
  EXPECT_EQ(list.Capacity(), 100);
  EXPECT_EQ(list.Count(), 5);
  list.Put(0, {9, 9, 9});
  EXPECT_EQ(list.Get(0).Y, 9);
  TTexPointList points;
  EXPECT_EQ(points.Add(0.5f, 0.25f), 0);
  points.Clear();
  EXPECT_EQ(points.Count(), 0);
}

TEST(SceneContractTest, MaterialLibrary) {
  TGLMaterialLibrary library;
  struct Case {
    const char* paths;
    std::vector<std::string> folders;  // empty: no list at all
  };
  // The paths are split at ';' and each folder gets a trailing '/'. An empty string leaves no list
  // at all, not an empty one.
  for (const Case& c : {Case{"a;b", {"a/", "b/"}}, Case{"", {}}}) {
    SCOPED_TRACE(c.paths);
    library.SetTexturePaths(c.paths);
    if (c.folders.empty()) {
      EXPECT_EQ(library.TexturePathList(), nullptr);
    } else {
      ASSERT_NE(library.TexturePathList(), nullptr);
      EXPECT_EQ(*library.TexturePathList(), c.folders);
    }
  }
  // The importer's road: a new material, named, coloured, with a modulated texture.
  TGLLibMaterial* m = library.Materials().Add();
  EXPECT_EQ(library.Materials().Count(), 1);
  m->SetName("Steel");
  TGLFaceProperties* front = m->Material().FrontProperties();
  front->Ambient()->SetColor({0.1f, 0.2f, 0.3f, 1});
  front->Diffuse()->SetColor({0.4f, 0.5f, 0.6f, 1});
  front->Specular()->SetColor({0.7f, 0.8f, 0.9f, 1});
  front->SetShininess(128);
  EXPECT_FLOAT_EQ(front->Diffuse()->Color().Y, 0.5f);
  EXPECT_EQ(front->Shininess(), 128);
  TGLTexture* texture = m->Material().Texture();
  texture->SetDisabled(false);
  texture->SetTextureMode(tmModulate);
  EXPECT_FALSE(texture->Disabled());
  EXPECT_EQ(texture->TextureMode(), tmModulate);
  EXPECT_EQ(library.Materials().GetLibMaterialByName("Steel"), m);
  // Lookup by name is case-sensitive, and an empty name finds nothing.
  EXPECT_EQ(library.Materials().GetLibMaterialByName("steel"), nullptr);
  EXPECT_EQ(library.Materials().GetLibMaterialByName(""), nullptr);
}

TEST(SceneContractTest, ListHandle) {
  TDriverAllocations driver;
  TGLQtContextManager contexts;
  std::unique_ptr<TGLContext> rc = contexts.CreateContext();
  // Display lists need a current GL context, so an 8x8 memory context is made current before any
  // handle is used.
  rc->CreateMemoryContext(nullptr, 8, 8);
  rc->Activate();
  {
    TGLListHandle list;
    EXPECT_EQ(list.Handle(), 0u);
    list.AllocateHandle();
    EXPECT_NE(list.Handle(), 0u);
    EXPECT_TRUE(glIsList(list.Handle()));
    const GLuint name = list.Handle();
    list.DestroyHandle();
    EXPECT_EQ(list.Handle(), 0u);
    // After DestroyHandle the GL name is no longer a list and the handle reads 0 again.
    EXPECT_FALSE(glIsList(name));
  }
  rc->Deactivate();
}

TEST(SceneContractTest, Camera) {
  TGLWorld world;
  auto* target = world.Objects().AddNewChild<TGLBaseSceneObject>();
  auto* camera = world.Cameras().AddNewChild<TGLCamera>();
  camera->SetNearPlaneBias(3);
  camera->SetNearPlaneBias(0);
  // Setting 0 leaves a bias of 1, not the earlier 3.
  EXPECT_EQ(camera->NearPlaneBias(), 1.0f);
  target->Position().SetPoint(1, 0, 0);
  camera->Position().SetPoint(1, 0, 8);
  camera->SetTargetObject(target);
  // The camera starts 8 units from the target along Z; a factor of 0.5 halves that to 4, so it
  // ends at (1, 0, 4).
  camera->AdjustDistanceToTarget(0.5f);
  const TVector p = camera->GetAbsolutePosition();
  EXPECT_NEAR(p.X, 1, 1e-5);
  EXPECT_NEAR(p.Z, 4, 1e-5);
  // Orbiting keeps the distance.
  camera->MoveAroundTarget(0, 90);
  EXPECT_NEAR(VectorDistance(camera->GetAbsolutePosition(), target->GetAbsolutePosition()), 4,
              1e-4);
}

}  // namespace
}  // namespace kv::meshes
