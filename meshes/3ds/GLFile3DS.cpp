// The 3DS importer.
#include "meshes/3ds/GLFile3DS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "meshes/3ds/File3DS.h"
#include "meshes/GLBaseMesh.h"
#include "scene/GLMaterial.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

constexpr const char* kUnit = "GLFile3DS";
// Entries of a smoothing row: one per group bit.
constexpr int kGroups = 32;

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

TAffineVector Sub(const TAffineVector& a, const TAffineVector& b) {
  return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
// The index of the lowest set bit of a non-zero mask.
int LowestGroup(std::uint32_t mask) {
  int g = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++g;
  }
  return g;
}

// The vertices, normals and texture coordinates of one mesh object as its faces need them:
// a vertex serves one face (faceted) or the faces of one smoothing group.
class TMeshBuilder {
 public:
  TMeshBuilder(TMeshObject& mo, const TMesh3DS& mesh)
      : mo_(mo), count_(int(mesh.Vertices.size())), smoothed_(!mesh.Smoothing.empty()) {
    used_.assign(std::size_t(count_), 0);
    if (smoothed_) rows_.assign(std::size_t(count_) * kGroups, -1);
  }
  int Count() const { return count_; }

  // Appends a copy of vertex i (and of its texture coordinate); the new vertex's index.
  int Duplicate(int i) {
    mo_.Vertices().Add(mo_.Vertices()[i]);
    mo_.Normals().Add({0, 0, 0});
    if (smoothed_) rows_.resize(rows_.size() + kGroups, -1);
    used_.push_back(0);
    if (mo_.TexCoords().Count() > 0) mo_.TexCoords().Add(mo_.TexCoords()[i]);
    return count_++;
  }
  // The corner's vertex for a face without a smoothing array.
  int Faceted(int i, const TAffineVector& n) {
    if (used_[std::size_t(i)]) i = Duplicate(i);
    used_[std::size_t(i)] = 1;
    mo_.Normals()[i] = n;
    return i;
  }
  // The corner's vertex for a face of group mask m.
  int Smoothed(int i, std::uint32_t m, const TAffineVector& n) {
    if (!used_[std::size_t(i)]) {
      mo_.Normals()[i] = n;
      if (m) Row(i)[LowestGroup(m)] = i;
      used_[std::size_t(i)] = 1;
      return i;
    }
    if (!m) {
      const int k = Duplicate(i);
      mo_.Normals()[k] = n;
      used_[std::size_t(k)] = 1;
      return k;
    }
    const int g = LowestGroup(m);
    const int j = Row(i)[g];
    if (j >= 0) {
      TAffineVector& sum = mo_.Normals()[j];
      sum = {sum.X + n.X, sum.Y + n.Y, sum.Z + n.Z};
      return j;
    }
    const int k = Duplicate(i);
    mo_.Normals()[k] = n;
    Row(i)[g] = k;
    Row(k)[g] = k;
    used_[std::size_t(k)] = 1;
    return k;
  }

 private:
  std::int32_t* Row(int i) { return rows_.data() + std::size_t(i) * kGroups; }
  TMeshObject& mo_;
  int count_;
  // Only a mesh with smoothing groups needs the rows: without them a faceted mesh of 65,000
  // faces held 50 MB of rows it never read.
  bool smoothed_;
  std::vector<std::uint8_t> used_;  // one flag per vertex: it serves a face already
  std::vector<std::int32_t> rows_;  // kGroups entries per vertex: its copy per group, or -1
};

}  // namespace

void TGL3DSVectorFile::LoadFromStream(TStream* stream) {
  TFile3DS file;
  file.LoadFromStream(*stream);
  const bool invert = Owner()->NormalsOrientation() != mnoDefault;
  const bool groupsByMaterial = GetVectorFileFormats().MaterialGroupsAsFaceGroups;
  const int objects = file.ObjectCount();
  for (int index = 0; index < objects; ++index) {
    const std::optional<TMesh3DS> found = file.GetMesh(index);
    if (!found || found->Hidden || found->Vertices.size() < 3) continue;
    const TMesh3DS& mesh = *found;
    auto* mo = new TMeshObject(&Owner()->MeshObjects());
    mo->SetName(mesh.Name);
    mo->SetMode(momFaceGroups);
    const int vertexCount = int(mesh.Vertices.size());
    mo->Vertices().SetCapacity(vertexCount);
    mo->Normals().AddNulls(vertexCount);
    if (!mesh.TexVerts.empty()) mo->TexCoords().SetCapacity(vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
      const TPoint3DS& v = mesh.Vertices[std::size_t(i)];
      mo->Vertices().Add({v.X, v.Y, v.Z});
      if (!mesh.TexVerts.empty()) {
        const TTexVert3DS& t = mesh.TexVerts[std::size_t(i)];
        mo->TexCoords().Add({t.S, t.T, 0});
      }
    }

    TMeshBuilder builder(*mo, mesh);
    std::vector<std::array<int, 3>> corners(mesh.Faces.size());
    for (std::size_t f = 0; f < mesh.Faces.size(); ++f) {
      const TFace3DS& face = mesh.Faces[f];
      std::array<int, 3> c{face.V1, face.V2, face.V3};
      const TAffineVector e1 = Sub(mo->Vertices()[c[0]], mo->Vertices()[c[1]]);
      const TAffineVector e2 = Sub(mo->Vertices()[c[2]], mo->Vertices()[c[1]]);
      const TAffineVector n =
          invert ? AffineVectorCrossProduct(e1, e2) : AffineVectorCrossProduct(e2, e1);
      for (int& i : c)
        i = mesh.Smoothing.empty() ? builder.Faceted(i, n)
                                   : builder.Smoothed(i, mesh.Smoothing[f], n);
      corners[f] = c;
    }
    SceneAssert(mo->Vertices().Count() == builder.Count(), kUnit);
    mo->Normals().Normalize();

    bool lightmap = false;
    if (!mesh.MatGroups.empty() && groupsByMaterial) {
      for (const TMatGroup3DS& group : mesh.MatGroups) {
        auto* fg = new TFGVertexIndexList(&mo->FaceGroups());
        fg->SetMaterialName(MaterialFor(file, group.Name));
        fg->SetLightMapIndex(LightmapFor(file, group.Name, lightmap));
        for (std::uint16_t f : group.Faces) {
          const auto& c = corners[f];
          fg->Add(c[0], c[1], c[2]);
        }
      }
    } else {
      auto* fg = new TFGVertexIndexList(&mo->FaceGroups());
      for (const auto& c : corners) fg->Add(c[0], c[1], c[2]);
    }
    if (lightmap)
      for (int i = 0; i < mo->TexCoords().Count(); ++i)
        mo->LightMapTexCoords().Add(mo->TexCoords()[i].X, mo->TexCoords()[i].Y);
  }
}

std::string TGL3DSVectorFile::MaterialFor(TFile3DS& file, const std::string& name) {
  const std::optional<TMaterial3DS> mat = file.GetMaterialByName(name);
  SceneAssert(mat.has_value(), kUnit);
  TGLMaterialLibrary* library = Owner()->MaterialLibrary();
  if (!library) return "";
  if (library->LibMaterialByName(name)) return name;  // reused unchanged
  TGLLibMaterial* lm = library->Materials().Add();
  lm->SetName(name);
  TGLFaceProperties* front = lm->Material().FrontProperties();
  front->Ambient()->SetColor({mat->Ambient.R, mat->Ambient.G, mat->Ambient.B, 1});
  front->Diffuse()->SetColor({mat->Diffuse.R, mat->Diffuse.G, mat->Diffuse.B, 1});
  // A percentage that is not a number (a damaged file) counts as an absent one, 0.
  const auto percent = [](float p) { return std::isnan(p) ? 0.0f : p; };
  const float scale = 1.0f - percent(mat->Shininess);
  front->Specular()->SetColor(
      {mat->Specular.R * scale, mat->Specular.G * scale, mat->Specular.B * scale, scale});
  // Halves go to the even neighbour (the default rounding mode); GL takes 0..128 only, which
  // a strength below 0 or a shininess over 100 % would pass.
  const double exponent = std::nearbyint((1.0 - double(percent(mat->ShinStrength))) * 128.0);
  front->SetShininess(TShininess(std::clamp(exponent, 0.0, 128.0)));
  const std::string texture = Trim(mat->TextureMap);
  if (!texture.empty()) {
    TGLTexture* t = lm->Material().Texture();
    t->Image()->LoadFromFile(texture);
    t->SetDisabled(false);
    t->SetTextureMode(tmModulate);
  }
  return name;
}

int TGL3DSVectorFile::LightmapFor(TFile3DS& file, const std::string& name, bool& attached) {
  const std::optional<TMaterial3DS> mat = file.GetMaterialByName(name);
  SceneAssert(mat.has_value(), kUnit);
  TGLMaterialLibrary* library = Owner()->LightmapLibrary();
  const std::string map = Trim(mat->SelfIllumMap);
  if (!library || map.empty()) return -1;
  TGLLibMaterial* lm = library->LibMaterialByName(map);
  if (!lm) {
    lm = library->Materials().Add();
    lm->SetName(map);
    TGLTexture* t = lm->Material().Texture();
    t->Image()->LoadFromFile(map);
    t->SetDisabled(false);
    t->SetTextureMode(tmModulate);
  }
  attached = true;
  return lm->Index();
}

void RegisterGL3DSVectorFile() {
  RegisterVectorFileFormat("3ds", "3D Studio files", VectorFileClass<TGL3DSVectorFile>());
  RegisterVectorFileFormat("prj", "3D Studio project files", VectorFileClass<TGL3DSVectorFile>());
}

}  // namespace kv::meshes
