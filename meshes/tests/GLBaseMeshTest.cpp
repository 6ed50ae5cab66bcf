// The base mesh without drawing: load, save and add roads and their failures, automatic scaling
// and centring, dimensions and copying.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "meshes/GLBaseMesh.h"
#include "meshes/GLSMVectorFile.h"
#include "platform/Streams.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// Reads by appending one mesh object with one vertex, then fails; cannot write. Keeps what the
// mesh handed it.
class TFailingVectorFile : public TVectorFile {
 public:
  static constexpr const char* kClassName = "TFailingVectorFile";
  using TVectorFile::TVectorFile;
  std::unique_ptr<TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TFailingVectorFile>(owner);
  }
  // Records what the mesh passed in before failing, so a test can check the name and orientation
  // the format was given after the throw.
  void LoadFromStream(TStream*) override {
    seenName() = ResourceName;
    seenOrientation() = NormalsOrientation();
    // The object is appended to the owner's list, and a test checks that it survives the failure.
    auto* mesh = new TMeshObject(&Owner()->MeshObjects());
    mesh->Vertices().Add({1, 2, 3});
    throw EReadError("format failed");
  }
  // Function-local statics keep their values across instances and tests.
  static std::string& seenName() {
    static std::string name;
    return name;
  }
  static TMeshNormalsOrientation& seenOrientation() {
    static TMeshNormalsOrientation o = mnoDefault;
    return o;
  }
};

void RegisterTestFormats() {
  // The lambda runs once per process, so tests that call this repeatedly register the format a
  // single time.
  static const bool once = [] {
    RegisterVectorFileFormat("failing", "test", VectorFileClass<TFailingVectorFile>());
    return true;
  }();
  (void)once;
}

// The mesh objects of a free form: "a" with vertices (0,0,0) (2,4,6) (4,8,12) and normals
// (0,0,1), "b" with (10,1,1) (10,1,1) (10,1,1); a face group each.
void Fill(TGLBaseMesh& mesh) {
  auto* a = new TMeshObject(&mesh.MeshObjects());
  a->SetName("a");
  for (float f : {0.0f, 2.0f, 4.0f}) {
    a->Vertices().Add({f, 2 * f, 3 * f});
    a->Normals().Add({0, 0, 1});
  }
  auto* b = new TMeshObject(&mesh.MeshObjects());
  b->SetName("b");
  for (int i = 0; i < 3; ++i) b->Vertices().Add({10, 1, 1});
  // Each object gets one face group named after it with "Mat" appended, holding triangle 0, 1, 2;
  // b's triangle has all three corners at one point.
  for (TMeshObject* m : {a, b}) {
    auto* g = new TFGVertexIndexList(&m->FaceGroups());
    g->SetMaterialName(m->Name() + "Mat");
    g->Add(0, 1, 2);
  }
}

// The extension picks the GLSM format; the resulting bytes serve as the form compared across
// loads, saves and copies.
std::string Glsm(TGLBaseMesh& mesh) {
  TStringStream s;
  mesh.SaveToStream("x.glsm", &s);
  return s.DataString();
}

TEST(GLBaseMeshTest, StartValues) {
  TGLFreeForm mesh(nullptr);
  EXPECT_EQ(mesh.NormalsOrientation(), mnoDefault);
  EXPECT_TRUE(mesh.UseMeshMaterials());
  EXPECT_FALSE(mesh.OverlaySkeleton());
  EXPECT_FALSE(mesh.ExtraOption());
  EXPECT_EQ(mesh.AutoCentering(), 0);
  const TVector s = mesh.AutoScaling().AsVector();
  EXPECT_TRUE(s.X == 1 && s.Y == 1 && s.Z == 1 && s.W == 1);
  EXPECT_EQ(mesh.AutoScaling().Style(), csPoint);
  EXPECT_TRUE(mesh.ObjectStyle() & osResetsStateCache);
  EXPECT_EQ(mesh.MeshObjects().Owner(), &mesh);
  // No vertices: a box of zero size, not the difference of infinities.
  const TVector d = mesh.AxisAlignedDimensionsUnscaled();
  EXPECT_TRUE(d.X == 0 && d.Y == 0 && d.Z == 0);
  EXPECT_EQ(mesh.BoundingSphereRadius(), 0);
}

TEST(GLBaseMeshTest, SaveLoadSaveGivesTheSameBytes) {
  TGLFreeForm mesh(nullptr);
  Fill(mesh);
  const std::string saved = Glsm(mesh);
  TGLFreeForm loaded(nullptr);
  TStringStream s(saved);
  loaded.LoadFromStream("arm.GLSM", &s);
  EXPECT_EQ(loaded.LastLoadedFilename(), "arm.GLSM");
  ASSERT_EQ(loaded.MeshObjects().Count(), 2);
  EXPECT_EQ(loaded.MeshObjects().Items(1)->FaceGroups().Items(0)->MaterialName(), "bMat");
  EXPECT_EQ(Glsm(loaded), saved);
  // The dimensions follow the load.
  EXPECT_FLOAT_EQ(loaded.AxisAlignedDimensionsUnscaled().X, 5);
  // Assign copies the objects and the settings.
  TGLFreeForm copy(nullptr);
  mesh.SetAutoCentering(macCenterY);
  mesh.SetNormalsOrientation(mnoInvert);
  copy.Assign(&mesh);
  EXPECT_EQ(Glsm(copy), saved);
  EXPECT_EQ(copy.AutoCentering(), macCenterY);
  EXPECT_EQ(copy.NormalsOrientation(), mnoInvert);
  // The copies belong to copy's own list, not to the source's.
  EXPECT_EQ(copy.MeshObjects().Items(0)->Owner(), &copy.MeshObjects());
}

// The file is read from the fuzz corpus in the source tree.
TEST(GLBaseMeshTest, AStoredFileLoadsAndSavesBackByteForByte) {
  // Two named meshes, the second with two face groups and no normals.
  const std::string stored =
      ReadWholeFile(KV_SOURCE_ROOT "/fuzz/corpus/meshes_glsm_fuzz/two_meshes.glsm");
  TGLFreeForm mesh(nullptr);
  TStringStream s(stored);
  mesh.LoadFromStream("two.glsm", &s);
  ASSERT_EQ(mesh.MeshObjects().Count(), 2);
  const TMeshObject* b = mesh.MeshObjects().Items(1);
  EXPECT_EQ(b->Name(), "b");
  ASSERT_EQ(b->FaceGroups().Count(), 2);
  EXPECT_EQ(b->FaceGroups().Items(1)->MaterialName(), "");
  EXPECT_EQ(mesh.MeshObjects().TriangleCount(), 3);
  // Saving reproduces the stored bytes exactly, so no field is lost or reordered on the way
  // through.
  EXPECT_EQ(Glsm(mesh), stored);
}

class TCountingWorld : public TGLWorld {
 public:
  using TGLWorld::TGLWorld;
  void NotifyChange(TObject* sender) override {
    // Counts only changes reported outside an update bracket, where UpdateCount is 0.
    if (UpdateCount() == 0) ++notifications_;
    TGLWorld::NotifyChange(sender);
  }
  int notifications_ = 0;
};

TEST(GLBaseMeshTest, AFailingFormatLeavesWhatItAppended) {
  RegisterTestFormats();
  TCountingWorld world;
  auto* mesh = world.Objects().AddNewChild<TGLFreeForm>();
  Fill(*mesh);
  mesh->SetNormalsOrientation(mnoInvert);
  mesh->AutoScaling().SetPoint(2, 2, 2);
  mesh->SetAutoCentering(macUseBarycenter);
  TStringStream s("whatever");
  EXPECT_THROW(mesh->LoadFromStream("dir/part.FAILING", &s), EReadError);
  // The load's update bracket is closed even though the format threw.
  EXPECT_EQ(world.UpdateCount(), 0);
  EXPECT_EQ(TFailingVectorFile::seenName(), "dir/part.FAILING");
  EXPECT_EQ(TFailingVectorFile::seenOrientation(), mnoInvert);
  ASSERT_EQ(mesh->MeshObjects().Count(), 1);  // the old ones cleared, the appended one kept
  const TAffineVector v = mesh->MeshObjects().Items(0)->Vertices().Get(0);
  EXPECT_TRUE(v.X == 1 && v.Y == 2 && v.Z == 3);  // neither scaled nor centred
  // A failed load records no file name.
  EXPECT_EQ(mesh->LastLoadedFilename(), "");
}

TEST(GLBaseMeshTest, LoadRoadsThatStopEarly) {
  TGLFreeForm mesh(nullptr);
  Fill(mesh);
  TStringStream s(Glsm(mesh));
  s.SetPosition(0);
  mesh.LoadFromStream("arm.glsm", &s);
  ASSERT_EQ(mesh.LastLoadedFilename(), "arm.glsm");
  // An empty name clears the last file name and nothing else.
  mesh.LoadFromStream("", &s);
  EXPECT_EQ(mesh.LastLoadedFilename(), "");
  EXPECT_EQ(mesh.MeshObjects().Count(), 2);
  // A missing file raises and leaves the objects.
  EXPECT_THROW(mesh.LoadFromFile("/nonexistent/arm.glsm"), Exception);
  EXPECT_THROW(mesh.AddDataFromFile("/nonexistent/arm.glsm"), Exception);
  EXPECT_EQ(mesh.MeshObjects().Count(), 2);
  // An unknown extension: an add changes nothing, a load has cleared first.
  EXPECT_THROW(mesh.AddDataFromStream("arm.xyz", &s), EInvalidVectorFile);
  EXPECT_EQ(mesh.MeshObjects().Count(), 2);
  EXPECT_THROW(mesh.LoadFromStream("arm.xyz", &s), EInvalidVectorFile);
  EXPECT_EQ(mesh.MeshObjects().Count(), 0);
}

TEST(GLBaseMeshTest, AutoScalingAndCentering) {
  TGLFreeForm source(nullptr);
  Fill(source);
  const std::string saved = Glsm(source);
  struct Case {
    const char* name;
    TAffineVector scaling;
    TMeshAutoCenterings centering;
    TAffineVector firstVertex;  // of "a", was (0, 0, 0)
  };
  // Box: x 0..10, y 0..8, z 0..12. Barycentre: (36/6, 15/6, 21/6).
  const Case cases[] = {
      {"none", {1, 1, 1}, 0, {0, 0, 0}},
      {"scale x", {2, 1, 1}, 0, {0, 0, 0}},
      {"centre x and z", {1, 1, 1}, macCenterX | macCenterZ, {-5, 0, -6}},
      {"barycentre", {1, 1, 1}, macCenterX | macUseBarycenter, {-6, -2.5f, -3.5f}},
  };
  // The box centre is (5, 4, 6), so centring x and z moves vertex (0, 0, 0) to (-5, 0, -6) and
  // leaves y alone. With macUseBarycenter, the whole barycentre (6, 2.5, 3.5) is subtracted,
  // shifting all three axes although only macCenterX is set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGLFreeForm mesh(nullptr);
    mesh.AutoScaling().SetPoint(c.scaling.X, c.scaling.Y, c.scaling.Z);
    mesh.SetAutoCentering(c.centering);
    TStringStream s(saved);
    mesh.LoadFromStream("x.glsm", &s);
    const TMeshObject* a = mesh.MeshObjects().Items(0);
    const TAffineVector v0 = a->Vertices().Get(0);
    EXPECT_FLOAT_EQ(v0.X, c.firstVertex.X);
    EXPECT_FLOAT_EQ(v0.Y, c.firstVertex.Y);
    EXPECT_FLOAT_EQ(v0.Z, c.firstVertex.Z);
    const TAffineVector v2 = a->Vertices().Get(2);
    // Scaling applies per axis: an x scale of 2 doubles the 4-unit span to 8, while y keeps its
    // span of 8.
    EXPECT_FLOAT_EQ(v2.X - v0.X, 4 * c.scaling.X);
    EXPECT_FLOAT_EQ(v2.Y - v0.Y, 8);
    EXPECT_EQ(a->Normals().Get(2).Z, 1);  // normals are never scaled
    if (c.centering == 0 && c.scaling.X == 1) {
      EXPECT_EQ(Glsm(mesh), saved);  // bit-identical
    }
    if (c.centering & macUseBarycenter) {
      // After barycentre centring, the barycentre itself sits at the origin.
      const TAffineVector b = mesh.GetBarycenter();
      EXPECT_NEAR(b.X, 0, 1e-5);
      EXPECT_NEAR(b.Y, 0, 1e-5);
      EXPECT_NEAR(b.Z, 0, 1e-5);
    }
  }
}

TEST(GLBaseMeshTest, AddedDataIsAppendedUnscaled) {
  TGLFreeForm source(nullptr);
  Fill(source);
  const std::string saved = Glsm(source);
  TGLFreeForm mesh(nullptr);
  mesh.AutoScaling().SetPoint(3, 3, 3);
  mesh.SetAutoCentering(macCenterX);
  for (int i = 0; i < 2; ++i) {
    TStringStream s(saved);
    mesh.AddDataFromStream("x.glsm", &s);
  }
  ASSERT_EQ(mesh.MeshObjects().Count(), 4);
  // Object 3 is the second copy of b; its x stays 10 despite a scale of 3 and centring on x, so
  // added data is neither scaled nor centred.
  EXPECT_EQ(mesh.MeshObjects().Items(3)->Vertices().Get(0).X, 10);
  // Adds do not set the last loaded file name.
  EXPECT_EQ(mesh.LastLoadedFilename(), "");
}

TEST(GLBaseMeshTest, FilesRoundTripAndAFailedSaveKeepsTheOldFile) {
  RegisterTestFormats();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv_meshes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  TGLFreeForm mesh(nullptr);
  Fill(mesh);
  const std::string glsm = (dir / "arm.glsm").string();
  mesh.SaveToFile(glsm);
  TGLFreeForm loaded(nullptr);
  loaded.LoadFromFile(glsm);
  EXPECT_EQ(loaded.LastLoadedFilename(), glsm);
  EXPECT_EQ(Glsm(loaded), Glsm(mesh));
  // Adding the same file appends another two objects to the two already loaded.
  loaded.AddDataFromFile(glsm);
  EXPECT_EQ(loaded.MeshObjects().Count(), 4);

  // One name has a format that cannot write, and the other has no registered format.
  for (const char* name : {"old.failing", "old.xyz"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << "old content";
    EXPECT_THROW(mesh.SaveToFile(path), Exception);
    // The old content survives, so a save that fails has neither truncated nor replaced the file.
    EXPECT_EQ(ReadWholeFile(path), "old content");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv::meshes
