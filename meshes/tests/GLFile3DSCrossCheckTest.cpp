// The 3DS importer beside the reference importer the benchmarks measure against: the program's
// own arm meshes and a generated file read to the same triangles (corner positions, winding,
// material) and the same material colours.
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "meshes/3ds/File3DS.h"
#include "meshes/3ds/Writer3DS.h"
#include "meshes/GLBaseMesh.h"
#include "platform/Resources.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

using TCorner = std::array<float, 3>;

// A triangle with its material; the corners turned (not reflected) so that the least comes
// first, which keeps the winding comparable.
struct TTriangle {
  std::string material;
  std::array<TCorner, 3> corners;
};

// The corners are turned, not reordered freely, so the cyclic order and thus the winding is kept.
// For example, corners (1,0,0), (0,0,0), (2,0,0) become (0,0,0), (2,0,0), (1,0,0). A reflected
// copy of the same triangle keeps a different order and does not match.
TTriangle MakeTriangle(std::string material, std::array<TCorner, 3> c) {
  const auto least = std::min_element(c.begin(), c.end()) - c.begin();
  std::rotate(c.begin(), c.begin() + least, c.end());
  return {std::move(material), c};
}

// This orders by material name first, then by the corners taken in lexicographic order. Sorting
// both imports with it lines equal triangle sets up index by index, whatever order the meshes and
// faces came in.
bool Before(const TTriangle& a, const TTriangle& b) {
  return std::tie(a.material, a.corners) < std::tie(b.material, b.corners);
}

struct TColour {
  float r, g, b;
};

struct TImport {
  std::vector<TTriangle> triangles;
  // The map is keyed by material name, so a name met again overwrites the earlier entry rather
  // than adding one.
  std::map<std::string, std::array<TColour, 3>> materials;  // ambient, diffuse, specular
};

// Ours: the free form's face groups over its mesh objects, and the chunk database's colours of
// the materials they use.
TImport Ours(const std::string& bytes) {
  TImport result;
  TGLMaterialLibrary library;
  TGLFreeForm mesh(nullptr);
  // The library is attached before loading so that loading has a library to put the file's
  // materials in; the loop below reads their names from it.
  mesh.SetMaterialLibrary(&library);
  TStringStream in(bytes);
  mesh.LoadFromStream("file.3DS", &in);
  for (int m = 0; m < mesh.MeshObjects().Count(); ++m) {
    TMeshObject& mo = *mesh.MeshObjects().Items(m);
    for (int g = 0; g < mo.FaceGroups().Count(); ++g) {
      auto* fg = dynamic_cast<TFGVertexIndexList*>(mo.FaceGroups().Items(g));
      EXPECT_NE(fg, nullptr);
      if (!fg) continue;
      const TIntegerList& index = fg->VertexIndices();
      // Only whole triangles are taken. With seven indices, triangles start at 0 and 3, and index
      // 6 is left out.
      for (int i = 0; i + 2 < index.Count(); i += 3) {
        std::array<TCorner, 3> c;
        for (int k = 0; k < 3; ++k) {
          const TAffineVector v = mo.Vertices()[index.Get(i + k)];
          c[std::size_t(k)] = {v.X, v.Y, v.Z};
        }
        result.triangles.push_back(MakeTriangle(fg->MaterialName(), c));
      }
    }
  }
  mesh.SetMaterialLibrary(nullptr);
  // This is a fresh stream over the same bytes, because the first one has already been read
  // through by the mesh load.
  TStringStream again(bytes);
  TFile3DS file;
  file.LoadFromStream(again);
  for (int i = 0; i < library.Materials().Count(); ++i) {
    const std::string name = library.Materials().Items(i)->Name();
    // A library name that the chunk database cannot find records a failure and adds no colours.
    const std::optional<TMaterial3DS> mat = file.GetMaterialByName(name);
    EXPECT_TRUE(mat.has_value()) << name;
    if (!mat) continue;
    result.materials[name] = {TColour{mat->Ambient.R, mat->Ambient.G, mat->Ambient.B},
                              TColour{mat->Diffuse.R, mat->Diffuse.G, mat->Diffuse.B},
                              TColour{mat->Specular.R, mat->Specular.G, mat->Specular.B}};
  }
  return result;
}

// The reference's meshes below node, placed by the nodes' transformations from below the root
// on: the root's own turns the file's Z-up axes to Y-up, which the file's coordinates do not.
void AddNode(const aiScene& scene, const aiNode& node, const aiMatrix4x4& place, TImport& result) {
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    const aiMesh* mesh = scene.mMeshes[node.mMeshes[i]];
    // The material is looked up through the mesh's index into the scene's material table.
    const aiMaterial* material = scene.mMaterials[mesh->mMaterialIndex];
    aiString name;
    material->Get(AI_MATKEY_NAME, name);
    // The colours start at zero, and aiColor3D also starts at zero, so a colour key the material
    // lacks reads as black.
    std::array<TColour, 3> colours{};
    // These are the key strings behind Assimp's colour keys, each used with type 0 and index 0.
    const char* keys[3] = {"$clr.ambient", "$clr.diffuse", "$clr.specular"};
    for (int k = 0; k < 3; ++k) {
      aiColor3D c;
      material->Get(keys[k], 0, 0, c);
      colours[std::size_t(k)] = {c.r, c.g, c.b};
    }
    result.materials[name.C_Str()] = colours;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      // No post-processing flags are passed, so faces come as the file has them; a face that is
      // not a triangle fails the test and is skipped.
      EXPECT_EQ(face.mNumIndices, 3u);
      if (face.mNumIndices != 3) continue;
      std::array<TCorner, 3> c;
      for (int k = 0; k < 3; ++k) {
        const aiVector3D v = place * mesh->mVertices[face.mIndices[k]];
        c[std::size_t(k)] = {v.x, v.y, v.z};
      }
      result.triangles.push_back(MakeTriangle(name.C_Str(), c));
    }
  }
  // A child is placed by its parent's placement times its own transformation, so the
  // transformations nest from below the root downwards, and the root's own is left out by starting
  // at identity.
  for (unsigned i = 0; i < node.mNumChildren; ++i)
    AddNode(scene, *node.mChildren[i], place * node.mChildren[i]->mTransformation, result);
}

TImport Reference(const std::string& bytes) {
  TImport result;
  Assimp::Importer importer;
  // Passing flags 0 means no post-processing; the "3ds" hint names the format, since memory has no
  // file name.
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "3ds");
  EXPECT_NE(scene, nullptr) << importer.GetErrorString();
  // If there is no scene, the result stays empty, and the size comparison in ExpectSameImport then
  // fails.
  if (scene) AddNode(*scene, *scene->mRootNode, aiMatrix4x4(), result);
  return result;
}

void ExpectSameImport(const std::string& bytes) {
  TImport ours = Ours(bytes), peer = Reference(bytes);
  // This guards against both importers reading nothing and the comparison passing on two empty
  // lists.
  ASSERT_FALSE(ours.triangles.empty());
  ASSERT_EQ(ours.triangles.size(), peer.triangles.size());
  std::sort(ours.triangles.begin(), ours.triangles.end(), Before);
  std::sort(peer.triangles.begin(), peer.triangles.end(), Before);
  for (std::size_t i = 0; i < ours.triangles.size(); ++i) {
    const TTriangle &a = ours.triangles[i], &b = peer.triangles[i];
    ASSERT_EQ(a.material, b.material) << "triangle " << i;
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d)
        ASSERT_NEAR(a.corners[std::size_t(k)][std::size_t(d)],
                    b.corners[std::size_t(k)][std::size_t(d)], 1e-4f)
            << "triangle " << i << " corner " << k;
  }
  // Colours are compared name by name, with a tighter tolerance because they pass through no
  // transformation.
  ASSERT_EQ(ours.materials.size(), peer.materials.size());
  for (const auto& [name, colours] : ours.materials) {
    SCOPED_TRACE(name);
    ASSERT_EQ(peer.materials.count(name), 1u);
    for (int k = 0; k < 3; ++k) {
      const TColour a = colours[std::size_t(k)], b = peer.materials[name][std::size_t(k)];
      EXPECT_NEAR(a.r, b.r, 1e-6f) << k;
      EXPECT_NEAR(a.g, b.g, 1e-6f) << k;
      EXPECT_NEAR(a.b, b.b, 1e-6f) << k;
    }
  }
}

TEST(GLFile3DSCrossCheckTest, TheArmMeshesImportAsTheReferenceImportsThem) {
  const TResourceTable& table = ProgramResources();
  // The resource table must hold exactly 11 entries, so adding or removing a resource means
  // changing this count.
  ASSERT_EQ(table.Count, 11u);
  for (std::size_t i = 0; i < table.Count; ++i) {
    SCOPED_TRACE(table.Entries[i].Name);
    TResourceStream s(table, table.Entries[i].Name);
    ExpectSameImport(s.ReadRest());
  }
}

// Two objects, one of them moved by its local axes, three materials over two groups, texture
// coordinates and smoothing groups.
TEST(GLFile3DSCrossCheckTest, AGeneratedSceneImportsAsTheReferenceImportsIt) {
  TSceneDef3DS scene;
  auto material = [](const char* name, std::array<float, 3> diffuse) {
    TMaterialDef3DS m;
    m.Name = name;
    // Ambient is a quarter of diffuse; Red's diffuse of 0.8, 0.1, 0.1 gives an ambient of 0.2,
    // 0.025, 0.025.
    m.Ambient = {diffuse[0] / 4, diffuse[1] / 4, diffuse[2] / 4};
    m.Diffuse = diffuse;
    m.Specular = {0.9f, 0.9f, 0.8f};
    m.Shininess = TPercent3DS{0.25f, false};
    return m;
  };
  scene.Materials = {material("Red", {0.8f, 0.1f, 0.1f}), material("Green", {0.1f, 0.7f, 0.2f}),
                     material("Unused", {0.5f, 0.5f, 0.5f})};
  TMeshDef3DS box;
  box.Name = "Box";
  box.Vertices = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {0, 0, 1.5f}, {2, 0, 1.5f}};
  box.TexVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5f}, {1, 0.5f}};
  // Faces index into Vertices, and the material groups list face indices: Red covers faces 0 and
  // 1, Green covers faces 2 and 3.
  box.Faces = {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4}};
  box.Smoothing = {1, 1, 2, 2};
  box.MatGroups = {{"Red", {0, 1}}, {"Green", {2, 3}}};
  TMeshDef3DS moved;
  moved.Name = "Moved";
  moved.Vertices = {{10, 1, 1}, {11, 1, 1}, {10, 2, 1}, {11, 2, 2}};
  moved.Faces = {{0, 1, 2}, {1, 3, 2}};
  // Green is used by both meshes, so each import's map holds it once.
  moved.MatGroups = {{"Green", {0, 1}}};
  // The first nine values are identity axes, and the last three put the origin at (10, 1, 1), the
  // first listed vertex.
  moved.LocalAxes = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 1, 1};
  scene.Meshes = {box, moved};
  // The same written bytes go to both importers.
  ExpectSameImport(WriteScene3DS(scene));
}

}  // namespace
}  // namespace kv::meshes
