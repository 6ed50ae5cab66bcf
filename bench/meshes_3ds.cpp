// 3DS loading beside the Open Asset Import Library in the same run: (1) the eleven arm link
// files carried by the program, each loaded from memory into a free form with a material
// library, 1,000 rounds; (2) the generator's dense variant (four smoothed cylinders, about
// 60,000 vertices), loaded from memory. The peer reads the same bytes from memory with only
// aiProcess_Triangulate | aiProcess_GenSmoothNormals (triangles with per-vertex normals, as
// ours gives). Both must report the same triangle counts. Rounds alternate between the two.
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "meshes/armgen/ArmGen.h"
#include "platform/Resources.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kPeerFlags = aiProcess_Triangulate | aiProcess_GenSmoothNormals;

struct TFile {
  std::string name;
  std::string bytes;
};

// Loads every file into its own free form sharing one library; the triangles made.
long LoadOurs(const std::vector<TFile>& files) {
  kv::scene::TGLMaterialLibrary library;
  long triangles = 0;
  for (const TFile& f : files) {
    kv::meshes::TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    kv::TStringStream in(f.bytes);
    mesh.LoadFromStream(f.name, &in);
    triangles += mesh.MeshObjects().TriangleCount();
    mesh.SetMaterialLibrary(nullptr);
  }
  return triangles;
}

long LoadPeer(const std::vector<TFile>& files) {
  long triangles = 0;
  for (const TFile& f : files) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFileFromMemory(f.bytes.data(), f.bytes.size(), kPeerFlags, "3ds");
    if (!scene) {
      std::fprintf(stderr, "peer failed on %s: %s\n", f.name.c_str(), importer.GetErrorString());
      std::exit(1);
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      if (!scene->mMeshes[m]->HasNormals()) {
        std::fprintf(stderr, "peer gave no normals for %s\n", f.name.c_str());
        std::exit(1);
      }
      triangles += long(scene->mMeshes[m]->mNumFaces);
    }
  }
  return triangles;
}

struct TFigure {
  const char* name;
  double ours, peer;
};

// Total milliseconds of rounds loads, the best of five blocks, ours and the peer alternating.
TFigure Measure(const char* name, const std::vector<TFile>& files, int rounds) {
  const long ourTriangles = LoadOurs(files), peerTriangles = LoadPeer(files);
  std::printf("%s: %ld triangles (ours), %ld (peer)\n", name, ourTriangles, peerTriangles);
  if (ourTriangles != peerTriangles) {
    std::fprintf(stderr, "%s: the triangle counts differ\n", name);
    std::exit(1);
  }
  TFigure f{name, 1e300, 1e300};
  for (int block = 0; block < 5; ++block) {
    auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) LoadOurs(files);
    f.ours = std::min(f.ours, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    t0 = Clock::now();
    for (int r = 0; r < rounds; ++r) LoadPeer(files);
    f.peer = std::min(f.peer, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return f;
}

}  // namespace

int main() {
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  std::vector<TFile> arm;
  const kv::TResourceTable& table = kv::ProgramResources();
  for (std::size_t i = 0; i < table.Count; ++i) {
    kv::TResourceStream s(table, table.Entries[i].Name);
    arm.push_back({std::string(table.Entries[i].Name) + ".3DS", s.ReadRest()});
  }
  const std::vector<TFile> dense = {
      {"Dense.3DS", kv::meshes::WriteScene3DS(kv::meshes::armgen::MakeDenseScene())}};
  const TFigure figures[] = {Measure("meshes_3ds_arm", arm, 1000),
                             Measure("meshes_3ds_dense", dense, 20)};
  std::printf("peer post-processing: aiProcess_Triangulate | aiProcess_GenSmoothNormals\n");
  for (const TFigure& f : figures)
    std::printf("RESULT %s: ours %.3f ms; assimp %.3f ms; ratio %.3f\n", f.name, f.ours, f.peer,
                f.ours / f.peer);
  return 0;
}
