// 3DS files that are large in one direction, loaded from memory into a free form: many empty
// sibling chunks, one long object name, and a keyframer of many nodes chained parent to child.
// Each is timed at a small and at a large size; its RESULT line sets the time per item at the
// large size beside the time per item at the small one, so a ratio near 1 shows a cost that
// grows in step with the file. Both names are longer than the allocator hands out from its heap
// (it maps larger blocks afresh, page by page), so that both sizes pay the same per byte.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/3ds/Writer3DS.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

kv::meshes::TMeshDef3DS Triangle(const std::string& name) {
  kv::meshes::TMeshDef3DS m;
  m.Name = name;
  m.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.Faces = {{0, 1, 2}};
  return m;
}

std::string Siblings(int count) {
  kv::meshes::TChunkWriter3DS w;
  w.Begin(0x4D4D);
  for (int i = 0; i < count; ++i) {
    w.Begin(0x1234);  // a chunk the reader skips whole
    w.End();
  }
  w.Begin(0x3D3D);
  kv::meshes::WriteMesh3DS(w, Triangle("After"));
  w.End();
  w.End();
  return w.Bytes();
}

std::string LongName(std::size_t megabytes) {
  kv::meshes::TSceneDef3DS scene;
  scene.Meshes = {Triangle(std::string(megabytes << 20, 'n'))};
  return kv::meshes::WriteScene3DS(scene);
}

std::string Nodes(int count) {
  kv::meshes::TSceneDef3DS scene;
  for (int i = 0; i < count; ++i)
    scene.Nodes.push_back({0xB002,
                           "N" + std::to_string(i),
                           std::uint16_t(i == 0 ? 0xFFFF : i - 1),
                           "I" + std::to_string(i),
                           {}});
  return kv::meshes::WriteScene3DS(scene);
}

// Milliseconds of one load into a free form, the best of nine; the mesh objects made.
double LoadMs(const std::string& bytes, int& meshes) {
  double best = 1e300;
  for (int round = 0; round < 9; ++round) {
    kv::meshes::TGLFreeForm mesh(nullptr);
    kv::TStringStream in(bytes);
    const auto t0 = Clock::now();
    mesh.LoadFromStream("scaled.3ds", &in);
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    meshes = mesh.MeshObjects().Count();
  }
  return best;
}

struct TCase {
  const char* name;
  const char* unit;     // per item
  double perItemScale;  // from milliseconds per item to the unit
  const char* item;
  long small, large;
  std::function<std::string(long)> make;
};

}  // namespace

int main() {
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  const TCase cases[] = {
      {"3ds_siblings_scaling", "us/chunk", 1e3, "chunks", 200000, 1600000,
       [](long n) { return Siblings(int(n)); }},
      {"3ds_long_name", "ms/MB", 1, "MB name", 40, 160,
       [](long n) { return LongName(std::size_t(n)); }},
      {"3ds_keyframer_nodes", "us/node", 1e3, "nodes", 4000, 60000,
       [](long n) { return Nodes(int(n)); }},
  };
  char lines[std::size(cases)][256];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    int smallMeshes = 0, largeMeshes = 0;
    const double smallMs = LoadMs(c.make(c.small), smallMeshes);
    const double largeMs = LoadMs(c.make(c.large), largeMeshes);
    const double smallPer = smallMs / double(c.small) * c.perItemScale;
    const double largePer = largeMs / double(c.large) * c.perItemScale;
    std::printf("%s: %ld %s %.1f ms, %ld %s %.1f ms (%d and %d mesh objects)\n", c.name, c.small,
                c.item, smallMs, c.large, c.item, largeMs, smallMeshes, largeMeshes);
    std::snprintf(lines[i], sizeof lines[i], "RESULT %s: ours %.4f %s; %ld %s %.4f %s; ratio %.3f",
                  c.name, largePer, c.unit, c.small, c.item, smallPer, c.unit, largePer / smallPer);
  }
  std::printf("ours: the time per item at the large size; beside it, at the small size\n");
  for (const char* line : lines) std::printf("%s\n", line);
  return 0;
}
