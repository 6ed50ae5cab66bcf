// The 3DS importer: vertices and normals by smoothing group, face groups per material group,
// library materials from the file's materials, and what a damaged file leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "meshes/3ds/File3DS.h"
#include "meshes/3ds/GLFile3DS.h"
#include "meshes/3ds/Writer3DS.h"
#include "meshes/GLBaseMesh.h"
#include "platform/ByteWriter.h"
#include "platform/tests/FaultStream.h"
#include "scene/GLMaterial.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

TAffineVector V(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
TAffineVector Sub(const TAffineVector& a, const TAffineVector& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
TAffineVector Unit(const TAffineVector& v) {
  const float l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
  return {v.X / l, v.Y / l, v.Z / l};
}
// The face normal as the file's winding gives it: (c - b) x (a - b).
TAffineVector FaceNormal(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c) {
  return AffineVectorCrossProduct(Sub(c, b), Sub(a, b));
}
// Compares component by component with an absolute tolerance of 1e-5, which suits the unit-length
// normals checked with it.
void ExpectNear(const TAffineVector& a, const TAffineVector& b) {
  EXPECT_NEAR(a.X, b.X, 1e-5f);
  EXPECT_NEAR(a.Y, b.Y, 1e-5f);
  EXPECT_NEAR(a.Z, b.Z, 1e-5f);
}

// Corner i sits at (i & 1, (i >> 1) & 1, i >> 2), so bit 0 is x, bit 1 is y and bit 2 is z; corner
// 6, for example, is (0, 1, 1). No smoothing masks are set, which the faceted test relies on.
TMeshDef3DS Cube() {
  TMeshDef3DS m;
  m.Name = "Cube";
  for (int i = 0; i < 8; ++i)
    m.Vertices.push_back({float(i & 1), float((i >> 1) & 1), float(i >> 2)});
  // Two triangles per side, wound outwards.
  m.Faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return m;
}

// One face per mask, so three masks use all five vertices while two masks leave vertex 4 unused;
// an empty list gives a mesh with five vertices and no faces.
TMeshDef3DS Fan(std::vector<std::uint32_t> masks) {
  // Triangles around vertex 0, face f over vertices f+1 and f+2.
  TMeshDef3DS m;
  m.Name = "Fan";
  m.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}, {-1, 1, 0.5f}};
  for (std::uint16_t f = 0; f < masks.size(); ++f)
    m.Faces.push_back({0, std::uint16_t(f + 1), std::uint16_t(f + 2)});
  m.Smoothing = std::move(masks);
  return m;
}

// Pairs a free form with its own material library so imported materials have somewhere to go; Load
// records the message of a caught Exception instead of letting it end the test.
struct TLoaded {
  TGLMaterialLibrary library;
  TGLFreeForm mesh{nullptr};
  std::string error;
  bool fileError = false;  // the error is the reader's or the stream's
  // The mesh holds a plain pointer to the library, so the destructor detaches it before either
  // member is destroyed.
  TLoaded() { mesh.SetMaterialLibrary(&library); }
  ~TLoaded() { mesh.SetMaterialLibrary(nullptr); }
  void Load(const std::string& bytes, const std::string& name = "x.3ds") {
    TStringStream in(bytes);
    Load(in, name);
  }
  void Load(TStream& in, const std::string& name = "x.3ds") {
    try {
      // Only exceptions derived from Exception are caught; anything else still propagates and
      // fails the test.
      mesh.LoadFromStream(name, &in);
    } catch (const Exception& e) {
      error = e.what();
      // True when the dynamic type is an E3DSError or an EStreamError, so a failure of the reader
      // or of the stream can be told apart from other errors.
      fileError = dynamic_cast<const E3DSError*>(&e) || dynamic_cast<const EStreamError*>(&e);
    }
  }
  // Indexes without a bounds check, so an ASSERT on the object count belongs before it.
  TMeshObject& Object(int i) { return *mesh.MeshObjects().Items(i); }
  TFGVertexIndexList& Group(int object, int group) {
    // Assumes the importer builds each face group as a TFGVertexIndexList; the static_cast does
    // not verify that.
    return *static_cast<TFGVertexIndexList*>(Object(object).FaceGroups().Items(group));
  }
};

TMaterialDef3DS Named(const std::string& name) {
  TMaterialDef3DS m;
  m.Name = name;
  return m;
}

// Writes the materials and meshes as one 3DS file in memory, with the third part of the scene left
// empty.
std::string Scene(std::vector<TMeshDef3DS> meshes, std::vector<TMaterialDef3DS> materials = {}) {
  return WriteScene3DS({std::move(materials), std::move(meshes), {}});
}

// Both .3ds and .prj resolve to the same class, and the format declares reading only.
TEST(GL3DSVectorFileTest, RegisteredForBothExtensions) {
  EXPECT_EQ(GetVectorFileFormats().FindExt("3ds"), VectorFileClass<TGL3DSVectorFile>());
  EXPECT_EQ(GetVectorFileFormats().FindExt("prj"), VectorFileClass<TGL3DSVectorFile>());
  EXPECT_EQ(TGL3DSVectorFile::Capabilities(), dfcRead);
}

TEST(GL3DSVectorFileTest, FacetedCubeGetsAVertexPerCorner) {
  TLoaded l;
  // The upper-case extension still reaches the 3DS reader, since the load succeeds.
  l.Load(Scene({Cube()}), "Cube.3DS");
  ASSERT_EQ(l.error, "");
  ASSERT_EQ(l.mesh.MeshObjects().Count(), 1);
  TMeshObject& mo = l.Object(0);
  EXPECT_EQ(mo.Name(), "Cube");
  // There are no smoothing groups, so each of the 12 triangles gets its own 3 vertices, 12 × 3 =
  // 36, and none are shared.
  EXPECT_EQ(mo.Vertices().Count(), 36);
  ASSERT_EQ(mo.FaceGroups().Count(), 1);
  TIntegerList& idx = l.Group(0, 0).VertexIndices();
  ASSERT_EQ(idx.Count(), 36);
  for (int t = 0; t < 36; t += 3) {
    SCOPED_TRACE(t / 3);
    const int a = idx.List()[t], b = idx.List()[t + 1], c = idx.List()[t + 2];
    // The expected normal is computed from the loaded positions, so the check holds whichever copy
    // each index points at.
    const TAffineVector n = Unit(FaceNormal(mo.Vertices()[a], mo.Vertices()[b], mo.Vertices()[c]));
    for (int k : {a, b, c}) ExpectNear(mo.Normals()[k], n);
  }
}

TEST(GL3DSVectorFileTest, SmoothedCubeSumsAreaWeightedFaceNormals) {
  TMeshDef3DS cube = Cube();
  // Every face is in group 1, so all faces meeting at a corner share one of the 8 original
  // vertices.
  cube.Smoothing.assign(cube.Faces.size(), 1);
  cube.Vertices[7] = {1.5f, 1.2f, 1.1f};  // unequal faces, so the weights matter
  TLoaded l;
  l.Load(Scene({cube}));
  ASSERT_EQ(l.error, "");
  TMeshObject& mo = l.Object(0);
  ASSERT_EQ(mo.Vertices().Count(), 8);
  std::vector<TAffineVector> sums(8, TAffineVector{0, 0, 0});
  for (const TFaceDef3DS& f : cube.Faces) {
    // The cross product is left unnormalised: its length is twice the triangle's area, which makes
    // the sum area-weighted before Unit normalises it.
    const TAffineVector n =
        FaceNormal(V(cube.Vertices[f.A]), V(cube.Vertices[f.B]), V(cube.Vertices[f.C]));
    for (int k : {f.A, f.B, f.C})
      sums[std::size_t(k)] = {sums[k].X + n.X, sums[k].Y + n.Y, sums[k].Z + n.Z};
  }
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(mo.Normals()[i], Unit(sums[std::size_t(i)]));
  }
}

TEST(GL3DSVectorFileTest, VerticesAreSharedWithinTheLowestGroupOnly) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> masks;
    int vertices;
    std::vector<int> firstCorners;  // the vertex each face's first corner (vertex 0) became
  };
  const Case cases[] = {
      // Face 1 (group 2) copies vertex 0 once; face 2 (group 1) adds to the first copy; the
      // vertex 2 and 3 shared across groups are copied too.
      {"groups 1, 2, 1", {1, 2, 1}, 8, {0, 5, 0}},
      // The fan's fifth vertex is unused by two faces, but counted.
      {"mask 0x6 counts as group 2", {2, 6}, 5, {0, 0}},
      {"mask 0x4 is another group", {2, 4}, 7, {0, 5}},
      {"mask 0 never shares", {0, 0}, 7, {0, 5}},
  };
  // In the 0x4 case, face 0 takes vertices 0 to 2 for its group, and face 1, in another group,
  // gets copies of the vertices 0 and 2 it shares, the first at index 5, so 5 + 2 = 7. Mask 0
  // gives the same result even though both faces carry equal masks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeshDef3DS fan = Fan(c.masks);
    TLoaded l;
    l.Load(Scene({fan}));
    ASSERT_EQ(l.error, "");
    TMeshObject& mo = l.Object(0);
    EXPECT_EQ(mo.Vertices().Count(), c.vertices);
    TIntegerList& idx = l.Group(0, 0).VertexIndices();
    // Only the first corner of each face is checked, at index 3 × f of the single face group.
    for (std::size_t f = 0; f < c.firstCorners.size(); ++f)
      EXPECT_EQ(idx.List()[3 * f], c.firstCorners[f]) << "face " << f;
  }
  // Vertex 0 of "groups 1, 2, 1" holds the sum of faces 0 and 2.
  TMeshDef3DS fan = Fan({1, 2, 1});
  TLoaded l;
  l.Load(Scene({fan}));
  const auto n = [&](int f) {
    return FaceNormal(V(fan.Vertices[0]), V(fan.Vertices[f + 1]), V(fan.Vertices[f + 2]));
  };
  // These face normals are unnormalised, so the expected vertex normal weights faces 0 and 2 by
  // area.
  const TAffineVector n0 = n(0), n2 = n(2);
  ExpectNear(l.Object(0).Normals()[0], Unit({n0.X + n2.X, n0.Y + n2.Y, n0.Z + n2.Z}));
  // Index 5 is face 1's copy of vertex 0, which takes only that face's normal.
  ExpectNear(l.Object(0).Normals()[5], Unit(n(1)));
}

TEST(GL3DSVectorFileTest, InvertedOrientationFlipsEveryNormal) {
  TMeshDef3DS smooth = Fan({1, 1, 2});
  TLoaded plain, inverted;
  // Set before loading, so it applies to this import.
  inverted.mesh.SetNormalsOrientation(mnoInvert);
  // Both loads read the same bytes, so the two meshes keep the same vertex order and only the sign
  // of the normals may differ.
  plain.Load(Scene({Cube(), smooth}));
  inverted.Load(Scene({Cube(), smooth}));
  for (int o = 0; o < 2; ++o) {
    const TMeshObject& a = plain.Object(o);
    const TMeshObject& b = inverted.Object(o);
    ASSERT_EQ(a.Normals().Count(), b.Normals().Count());
    for (int i = 0; i < a.Normals().Count(); ++i)
      ExpectNear(b.Normals()[i], {-a.Normals()[i].X, -a.Normals()[i].Y, -a.Normals()[i].Z});
  }
}

// Fan({}) has five vertices and no faces, yet it is kept, so the cut is by vertex count and not by
// face count; the hidden cube is dropped even though it is complete.
TEST(GL3DSVectorFileTest, SkipsHiddenMeshesAndThoseOfTwoVertices) {
  TMeshDef3DS two;
  two.Name = "Two";
  two.Vertices = {{0, 0, 0}, {1, 0, 0}};
  TMeshDef3DS hidden = Cube();
  hidden.Name = "Hidden";
  hidden.Hidden = true;
  TMeshDef3DS shown = Fan({});
  TLoaded l;
  l.Load(Scene({two, hidden, shown}));
  ASSERT_EQ(l.error, "");
  ASSERT_EQ(l.mesh.MeshObjects().Count(), 1);
  EXPECT_EQ(l.Object(0).Name(), "Fan");
}

TEST(GL3DSVectorFileTest, FaceGroupsFollowMaterialGroupsUnlessSwitchedOff) {
  TMeshDef3DS cube = Cube();
  // B, with faces 2 and 3, is listed before A, with face 0; the other nine faces belong to no
  // material group.
  cube.MatGroups = {{"B", {2, 3}}, {"A", {0}}};
  const std::vector<TMaterialDef3DS> materials = {Named("A"), Named("B")};
  {
    TLoaded l;
    l.Load(Scene({cube}, materials));
    ASSERT_EQ(l.error, "");
    // There is one face group per material group, in the order the file lists them, so B comes
    // first although A is the first material. The nine ungrouped faces appear in neither group.
    ASSERT_EQ(l.Object(0).FaceGroups().Count(), 2);
    EXPECT_EQ(l.Group(0, 0).MaterialName(), "B");
    EXPECT_EQ(l.Group(0, 0).VertexIndices().Count(), 6);
    // With no lightmap library attached, the group's index is -1.
    EXPECT_EQ(l.Group(0, 0).LightMapIndex(), -1);
    EXPECT_EQ(l.Group(0, 1).MaterialName(), "A");
    EXPECT_EQ(l.Group(0, 1).VertexIndices().Count(), 3);
  }
  struct Case {
    const char* name;
    bool switchOn;
    bool groups;
  };
  for (const Case& c : {Case{"switch off", false, true}, Case{"no groups", true, false}}) {
    SCOPED_TRACE(c.name);
    TMeshDef3DS m = cube;
    if (!c.groups) m.MatGroups.clear();
    // This is a process-wide setting, so it is put back to true straight after the load, before
    // any ASSERT can return early and leave it off for later tests.
    GetVectorFileFormats().MaterialGroupsAsFaceGroups = c.switchOn;
    TLoaded l;
    l.Load(Scene({m}, materials));
    GetVectorFileFormats().MaterialGroupsAsFaceGroups = true;
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.Object(0).FaceGroups().Count(), 1);
    EXPECT_EQ(l.Group(0, 0).MaterialName(), "");
    EXPECT_EQ(l.Group(0, 0).VertexIndices().Count(), 36);
    // The file still defines A and B, yet no library material is made when no face group names
    // one.
    EXPECT_EQ(l.library.Materials().Count(), 0);
  }
}

TEST(GL3DSVectorFileTest, DamagedMeshRaisesAndEarlierObjectsStay) {
  const std::vector<std::function<void(TMeshDef3DS&)>> damages = {
      [](TMeshDef3DS& m) { m.Faces[0].B = 8; },
      [](TMeshDef3DS& m) {
        m.TexVerts = {{0, 0}};
      },
      [](TMeshDef3DS& m) {
        m.MatGroups = {{"A", {12}}};
      },
  };
  // Each damage makes the second mesh refer past its own data: a face corner 8 on an 8-vertex
  // cube, one texture vertex for 8 vertices, or a material group listing face 12 when the faces
  // run from 0 to 11.
  for (std::size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(i);
    TMeshDef3DS bad = Cube();
    bad.Name = "Bad";
    damages[i](bad);
    TLoaded l;
    // The fan comes first so the test can see that a mesh imported before the failure is kept.
    l.Load(Scene({Fan({}), bad}, {Named("A")}));
    EXPECT_EQ(l.error, messages3ds::kInvalidChunk);
    ASSERT_EQ(l.mesh.MeshObjects().Count(), 1);
    EXPECT_EQ(l.Object(0).Name(), "Fan");
  }
  // Texture vertices of every vertex are carried with the copies.
  TMeshDef3DS textured = Cube();
  for (int i = 0; i < 8; ++i) textured.TexVerts.push_back({float(i), 0.5f});
  TLoaded l;
  l.Load(Scene({textured}));
  // There are 36 texture coordinates, one per faceted vertex.
  ASSERT_EQ(l.Object(0).TexCoords().Count(), 36);
  TIntegerList& idx = l.Group(0, 0).VertexIndices();
  for (int k = 0; k < 36; ++k) {
    const int v = idx.List()[k];
    const TFaceDef3DS& f = textured.Faces[std::size_t(k / 3)];
    const int original = k % 3 == 0 ? f.A : k % 3 == 1 ? f.B : f.C;
    // Each copy carries the u of the file vertex it came from, which the setup made equal to that
    // vertex's index.
    EXPECT_EQ(l.Object(0).TexCoords()[v].X, float(original));
  }
}

// Ambient, diffuse and specular are fixed, so each case varies only the two optional percentages.
TMaterialDef3DS Material(const std::string& name, std::optional<TPercent3DS> shininess,
                         std::optional<TPercent3DS> strength) {
  TMaterialDef3DS m;
  m.Name = name;
  m.Ambient = {0.1f, 0.2f, 0.3f};
  m.Diffuse = {0.5f, 0.25f, 1};
  m.Specular = {1, 1, 1};
  m.Shininess = shininess;
  m.ShinStrength = strength;
  return m;
}

TEST(GL3DSVectorFileTest, MaterialsBecomeLibraryMaterials) {
  struct Case {
    const char* name;
    std::optional<TPercent3DS> shininess, strength;
    float specular;
    int exponent;
  };
  // The expected numbers fit an exponent of 128 × (1 − strength), rounded half to even and clamped
  // at 0: 0.49609375 gives 64.5 and so 64, 0.50390625 gives 63.5 and so 64, and 1.5 gives −64 and
  // so 0. A strength below 0 or not a number gives 128, as if absent. The specular colour is
  // scaled by 1 − shininess, so 0.2 gives 0.8.
  const Case cases[] = {
      {"20 % and 50 %", TPercent3DS{0.2f}, TPercent3DS{0.5f}, 0.8f, 64},
      {"64.5 to even", {}, TPercent3DS{0.49609375f, true}, 1.0f, 64},
      {"63.5 to even", {}, TPercent3DS{0.50390625f, true}, 1.0f, 64},
      {"no strength", {}, {}, 1.0f, 128},
      {"strength below 0", {}, TPercent3DS{-0.5f}, 1.0f, 128},
      {"strength over 100 %", {}, TPercent3DS{1.5f}, 1.0f, 0},
      {"not numbers", TPercent3DS{std::nanf("")}, TPercent3DS{std::nanf("")}, 1.0f, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeshDef3DS fan = Fan({1});
    fan.MatGroups = {{"M", {0}}};
    TLoaded l;
    l.Load(Scene({fan}, {Material("M", c.shininess, c.strength)}));
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.Group(0, 0).MaterialName(), "M");
    ASSERT_EQ(l.library.Materials().Count(), 1);
    TGLLibMaterial* lm = l.library.LibMaterialByName("M");
    ASSERT_NE(lm, nullptr);
    const TGLFaceProperties* front = lm->Material().FrontProperties();
    const TVector amb = front->Ambient()->Color(), dif = front->Diffuse()->Color();
    EXPECT_EQ(amb.X, 0.1f);
    EXPECT_EQ(amb.Z, 0.3f);
    // Alpha is 1 for both colours.
    EXPECT_EQ(amb.W, 1.0f);
    EXPECT_EQ(dif.X, 0.5f);
    EXPECT_EQ(dif.Y, 0.25f);
    EXPECT_EQ(dif.Z, 1.0f);
    EXPECT_EQ(dif.W, 1.0f);
    const TVector specular = front->Specular()->Color();
    for (float f : {specular.X, specular.Y, specular.Z, specular.W}) EXPECT_FLOAT_EQ(f, c.specular);
    EXPECT_EQ(front->Shininess(), c.exponent);
    // No texture map is set, so the texture stays disabled.
    EXPECT_TRUE(lm->Material().Texture()->Disabled());
  }
}

// The library material exists before the load, and the importer finds it by name and keeps its
// green diffuse instead of applying the file's colours.
TEST(GL3DSVectorFileTest, LibraryMaterialOfTheSameNameIsReused) {
  TLoaded l;
  TGLLibMaterial* own = l.library.Materials().Add();
  own->SetName("M");
  own->Material().FrontProperties()->Diffuse()->SetColor({0, 1, 0, 1});
  TMeshDef3DS fan = Fan({1});
  fan.MatGroups = {{"M", {0}}};
  l.Load(Scene({fan}, {Material("M", {}, {})}));
  ASSERT_EQ(l.error, "");
  ASSERT_EQ(l.library.Materials().Count(), 1);
  EXPECT_EQ(l.library.Materials().Items(0), own);
  EXPECT_EQ(own->Material().FrontProperties()->Diffuse()->Color().Y, 1.0f);
  EXPECT_EQ(own->Material().FrontProperties()->Diffuse()->Color().X, 0.0f);
}

TEST(GL3DSVectorFileTest, MaterialMissingFromTheFileFailsTheAssertion) {
  TMeshDef3DS fan = Fan({1});
  fan.MatGroups = {{"Absent", {0}}};
  TLoaded l;
  l.Load(Scene({fan}, {Material("M", {}, {})}));
  // The group names a material the file does not define, and that ends the load with this
  // assertion message.
  EXPECT_EQ(l.error, "Assertion failure (GLFile3DS)");
}

TEST(GL3DSVectorFileTest, WithoutALibraryGroupsHaveNoMaterialName) {
  TMeshDef3DS fan = Fan({1});
  fan.MatGroups = {{"M", {0}}};
  TLoaded l;
  // With no library, imported groups keep no material name even though the file defines M.
  l.mesh.SetMaterialLibrary(nullptr);
  l.Load(Scene({fan}, {Material("M", {}, {})}));
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(l.Group(0, 0).MaterialName(), "");
}

// A 2 x 2 bitmap file of 24 bits.
std::string TinyBmp() {
  TByteWriter w;
  w.Raw("BM");
  auto u32 = [&](std::uint32_t v) { w.U32LE(v); };
  auto u16 = [&](std::uint16_t v) { w.U16LE(v); };
  // File size: 54 header bytes (a 14-byte file header and a 40-byte info header) plus 16 pixel
  // bytes, because each row of 2 pixels × 3 bytes = 6 is padded to 8, over 2 rows.
  u32(54 + 16);
  u32(0);
  u32(54);
  // Info header size 40, then width 2 and height 2.
  u32(40);
  u32(2);
  u32(2);
  // One plane, 24 bits per pixel, no compression, 16 bytes of image data, 2835 pixels per metre
  // both ways, and zero palette counts.
  u16(1);
  u16(24);
  u32(0);
  u32(16);
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  // Both padded rows are filled with the byte 0x40.
  w.Raw(std::string(16, '\x40'));
  return w.Take();
}

TEST(GL3DSVectorFileTest, TextureMapsLoadFromTheLibraryFolders) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv3ds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "wood.bmp", std::ios::binary) << TinyBmp();
  TMeshDef3DS fan = Fan({1});
  fan.MatGroups = {{"Wood", {0}}};
  TMaterialDef3DS wood = Material("Wood", {}, {});
  // There are spaces around the texture name, yet the load below still finds wood.bmp.
  wood.TextureMap = " wood.bmp ";
  wood.SelfIllumMap = "wood.bmp";
  {
    TLoaded l;
    TGLMaterialLibrary lightmaps;
    lightmaps.SetTexturePaths(dir.string());
    // The lightmap library is local and declared after l, so it is destroyed first; detaching it
    // right after the load keeps the mesh from holding a pointer to it.
    l.mesh.SetLightmapLibrary(&lightmaps);
    l.library.SetTexturePaths(dir.string());
    TMeshDef3DS textured = fan;
    textured.TexVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    l.Load(Scene({textured}, {wood}));
    l.mesh.SetLightmapLibrary(nullptr);
    ASSERT_EQ(l.error, "");
    TGLTexture* t = l.library.LibMaterialByName("Wood")->Material().Texture();
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(t->TextureMode(), tmModulate);
    EXPECT_EQ(t->Image()->Width(), 2);
    ASSERT_EQ(lightmaps.Materials().Count(), 1);
    // The self-illumination map became one lightmap material named after the file, and the group
    // points at it as index 0.
    EXPECT_EQ(lightmaps.Materials().Items(0)->Name(), "wood.bmp");
    EXPECT_EQ(l.Group(0, 0).LightMapIndex(), 0);
    EXPECT_EQ(l.Object(0).LightMapTexCoords().Count(), l.Object(0).TexCoords().Count());
  }
  {
    // Missing from the folder: the load fails there, and the mesh read before stays.
    TLoaded l;
    // This folder was never created, so wood.bmp cannot be found.
    l.library.SetTexturePaths((dir / "empty").string());
    l.Load(Scene({Cube(), fan}, {wood}));
    EXPECT_NE(l.error, "");
    // The cube read before the textured fan stays; GE leaves open whether anything after it is
    // kept.
    ASSERT_GE(l.mesh.MeshObjects().Count(), 1);
    EXPECT_EQ(l.Object(0).Name(), "Cube");
  }
  std::filesystem::remove_all(dir);
}

// A read that fails anywhere in an import, whether the stream raises or its data end there,
// reaches the caller as the stream's error or the chunk-structure error, and names no file.
TEST(GL3DSVectorFileTest, AReadFailingAtAnyPointRaisesAClearError) {
  TMeshDef3DS textured = Cube();
  for (int i = 0; i < 8; ++i) textured.TexVerts.push_back({float(i), 0.5f});
  textured.MatGroups = {{"A", {0, 1, 2, 3, 4, 5}}, {"B", {6, 7, 8, 9, 10, 11}}};
  const std::string bytes =
      Scene({Fan({1, 1, 2}), textured}, {Material("A", TPercent3DS{0.5f, false}, std::nullopt),
                                         Material("B", std::nullopt, TPercent3DS{0.25f, true})});
  TStringStream whole(bytes);
  // A fault position of 0 acts as a counting pass: the load runs through, and Calls() reports how
  // many reads it made.
  TFaultStream counting(whole, 0);
  TLoaded clean;
  clean.Load(counting);
  ASSERT_EQ(clean.error, "");
  ASSERT_EQ(clean.mesh.MeshObjects().Count(), 2);
  ASSERT_GT(counting.Calls(), 20);
  // Each kind of fault is injected at each read in turn, from the first to the last the clean pass
  // counted, so every read site fails once.
  for (const TFaultStream::TFault fault : {TFaultStream::fkRaise, TFaultStream::fkShort}) {
    for (std::int64_t n = 1; n <= counting.Calls(); ++n) {
      SCOPED_TRACE(testing::Message() << "fault " << fault << " at call " << n);
      TStringStream in(bytes);
      TFaultStream failing(in, n, fault);
      TLoaded l;
      l.Load(failing);
      ASSERT_TRUE(failing.Failed());
      EXPECT_NE(l.error, "");
      EXPECT_TRUE(l.fileError) << l.error;
      if (fault == TFaultStream::fkRaise) {
        // Only a raised fault has a known message; a short read is reported in the reader's or the
        // stream's own words.
        EXPECT_EQ(l.error, kInjectedReadError);
      }
      // A failed import records no file name.
      EXPECT_EQ(l.mesh.LastLoadedFilename(), "");
    }
  }
}

}  // namespace
}  // namespace kv::meshes
