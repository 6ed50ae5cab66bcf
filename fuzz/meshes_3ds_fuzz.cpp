// 3DS files: arbitrary bytes read into the chunk database, every chunk's payload decoded and
// freed, every list entry and record asked for; then the same bytes loaded as "x.3ds" into a
// free form whose material libraries search an empty texture folder. Every face group must name
// vertices its mesh has, and every mesh as many normals as vertices.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "meshes/3ds/File3DS.h"
#include "meshes/3ds/GLFile3DS.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Streams.h"
#include "scene/GLMaterial.h"

namespace {

std::string& EmptyFolder() {
  static std::string folder;
  return folder;
}

void Walk(kv::meshes::TFile3DS& file, kv::meshes::TChunk3DS* chunk) {
  for (; chunk; chunk = chunk->Sibling) {
    file.ReadChunkData(chunk);
    file.FreeChunkData(chunk);
    file.ReadPercentageChunk(chunk);
    Walk(file, chunk->Children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  char dir[] = "/tmp/kv3dsfuzzXXXXXX";
  if (mkdtemp(dir)) {
    EmptyFolder() = dir;
    std::atexit([] { rmdir(EmptyFolder().c_str()); });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    kv::TStringStream in(bytes);
    kv::meshes::TFile3DS file;
    try {
      file.LoadFromStream(in);
      Walk(file, file.Root());
      for (int i = 0; i < file.MaterialCount(); ++i) file.GetMaterial(i);
      for (int i = 0; i < file.ObjectCount(); ++i) {
        file.ObjectName(i);
        try {
          file.GetMesh(i);
        } catch (const kv::meshes::E3DSError&) {
        }
      }
    } catch (const kv::Exception&) {
    }
  }
  kv::scene::TGLMaterialLibrary library;
  library.SetTexturePaths(EmptyFolder());
  kv::scene::TGLMaterialLibrary lightmaps;
  lightmaps.SetTexturePaths(EmptyFolder());
  {
    kv::meshes::TGLFreeForm mesh(nullptr);
    mesh.SetMaterialLibrary(&library);
    mesh.SetLightmapLibrary(&lightmaps);
    kv::TStringStream in(bytes);
    try {
      mesh.LoadFromStream("x.3ds", &in);
    } catch (const kv::Exception&) {
    }
    for (int i = 0; i < mesh.MeshObjects().Count(); ++i) {
      kv::meshes::TMeshObject* m = mesh.MeshObjects().Items(i);
      KV_FUZZ_CHECK(m->Normals().Count() == m->Vertices().Count());
      for (int g = 0; g < m->FaceGroups().Count(); ++g) {
        auto* fg = static_cast<kv::meshes::TFGVertexIndexList*>(m->FaceGroups().Items(g));
        for (int k = 0; k < fg->VertexIndices().Count(); ++k) {
          const int v = fg->VertexIndices().List()[k];
          KV_FUZZ_CHECK(v >= 0 && v < m->Vertices().Count());
        }
      }
    }
    mesh.SetMaterialLibrary(nullptr);
    mesh.SetLightmapLibrary(nullptr);
  }
  return 0;
}
