// 3DS files that hold many of one thing, loaded from memory into a free form and freed: many
// mesh objects of one triangle each, one mesh of many faceted triangles (each corner its own
// vertex, so every list of the mesh is filled one item at a time), and one mesh of many
// material groups (a face group each). Each is timed at a small and at a large size, loading
// and freeing apart; its RESULT lines set the time per item at the large size beside that at
// the small one, so a ratio near 1 shows a cost that grows in step with the file. The large
// file is then loaded and freed in a child process of its own: its peak memory above what the
// child held before, beside the file's size.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meshes/3ds/GLFile3DS.h"
#include "meshes/3ds/Writer3DS.h"
#include "meshes/GLBaseMesh.h"
#include "meshes/MeshesUnit.h"
#include "platform/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

kv::meshes::TMeshDef3DS Triangle(const std::string& name) {
  kv::meshes::TMeshDef3DS m;
  m.Name = name;
  m.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.Faces = {{0, 1, 2}};
  return m;
}

std::string Objects(long count) {
  kv::meshes::TSceneDef3DS scene;
  for (long i = 0; i < count; ++i) scene.Meshes.push_back(Triangle("M" + std::to_string(i)));
  return kv::meshes::WriteScene3DS(scene);
}

// One mesh of three vertices and count faces turned alternately, so that no two faces share a
// normal and each corner is a vertex of its own.
std::string Faces(long count) {
  kv::meshes::TSceneDef3DS scene;
  kv::meshes::TMeshDef3DS m = Triangle("Faces");
  m.Faces.clear();
  for (long i = 0; i < count; ++i)
    m.Faces.push_back(i % 2 ? kv::meshes::TFaceDef3DS{0, 2, 1} : kv::meshes::TFaceDef3DS{0, 1, 2});
  scene.Meshes.push_back(m);
  return kv::meshes::WriteScene3DS(scene);
}

// One mesh of one face in count material groups of one material.
std::string MaterialGroups(long count) {
  kv::meshes::TSceneDef3DS scene;
  kv::meshes::TMaterialDef3DS material;
  material.Name = "Grey";
  scene.Materials.push_back(material);
  kv::meshes::TMeshDef3DS m = Triangle("Groups");
  for (long i = 0; i < count; ++i) m.MatGroups.push_back({"Grey", {0}});
  scene.Meshes.push_back(m);
  return kv::meshes::WriteScene3DS(scene);
}

struct TTimes {
  double Load = 1e300, Free = 1e300;  // ms, the best of the rounds
  int Meshes = 0;
};

TTimes LoadAndFree(const std::string& bytes, int rounds) {
  TTimes t;
  for (int round = 0; round < rounds; ++round) {
    auto mesh = std::make_unique<kv::meshes::TGLFreeForm>(nullptr);
    kv::TStringStream in(bytes);
    const auto t0 = Clock::now();
    mesh->LoadFromStream("many.3ds", &in);
    const auto t1 = Clock::now();
    t.Meshes = mesh->MeshObjects().Count();
    mesh.reset();
    const auto t2 = Clock::now();
    t.Load = std::min(t.Load, Ms(t1 - t0));
    t.Free = std::min(t.Free, Ms(t2 - t1));
  }
  return t;
}

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// The peak memory in MB of loading and freeing the bytes in a child process, above what the
// child held when it began; -1 when the child failed.
double PeakMb(const std::string& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  malloc_trim(0);  // free memory the parent holds would serve the child unseen
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKb("VmRSS:");
    LoadAndFree(bytes, 1);
    const double mb = double(StatusKb("VmHWM:") - start) / 1024.0;
    _exit(::write(fds[1], &mb, sizeof mb) == sizeof mb ? 0 : 1);
  }
  ::close(fds[1]);
  double mb = -1;
  if (::read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  ::close(fds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return mb;
}

struct TCase {
  const char* name;
  const char* item;
  long small, large;
  std::function<std::string(long)> make;
};

}  // namespace

int main() {
  kv::meshes::RegisterGLVectorFileObjects();
  kv::meshes::RegisterGL3DSVectorFile();
  const TCase cases[] = {
      {"3ds_many_objects", "objects", 10000, 100000, Objects},
      {"3ds_many_faces", "faces", 6500, 65000, Faces},
      {"3ds_many_material_groups", "groups", 6500, 65000, MaterialGroups},
  };
  std::vector<std::string> lines;
  char line[256];
  for (const TCase& c : cases) {
    const std::string small = c.make(c.small), large = c.make(c.large);
    const TTimes s = LoadAndFree(small, 5), l = LoadAndFree(large, 3);
    const double fileMb = double(large.size()) / (1 << 20);
    const double peak = PeakMb(large);
    std::printf(
        "%s: %ld %s load %.1f ms, free %.1f ms; %ld %s (%.1f MB) load %.1f ms, free %.1f ms, "
        "%.0f MB peak (%d and %d mesh objects)\n",
        c.name, c.small, c.item, s.Load, s.Free, c.large, c.item, fileMb, l.Load, l.Free, peak,
        s.Meshes, l.Meshes);
    const double scale = 1e3;  // us per item
    const auto per = [&](double ms, long n) { return ms / double(n) * scale; };
    std::snprintf(line, sizeof line,
                  "RESULT %s_load: ours %.3f us/%s; %ld %s %.3f us/%s; ratio %.2f", c.name,
                  per(l.Load, c.large), c.item, c.small, c.item, per(s.Load, c.small), c.item,
                  per(l.Load, c.large) / per(s.Load, c.small));
    lines.push_back(line);
    std::snprintf(line, sizeof line,
                  "RESULT %s_free: ours %.3f us/%s; %ld %s %.3f us/%s; ratio %.2f", c.name,
                  per(l.Free, c.large), c.item, c.small, c.item, per(s.Free, c.small), c.item,
                  per(l.Free, c.large) / per(s.Free, c.small));
    lines.push_back(line);
    std::snprintf(line, sizeof line, "RESULT %s_memory: ours %.1f MB; file %.1f MB; ratio %.1f",
                  c.name, peak, fileMb, peak / fileMb);
    lines.push_back(line);
  }
  std::printf("ours: the time per item at the large size; beside it, at the small size\n");
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
