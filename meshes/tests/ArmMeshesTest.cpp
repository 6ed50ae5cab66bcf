// The arm's link meshes: the generator's files are what the program carries, each loads through
// the 3DS importer, and the links fit together at their pivots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "meshes/GLBaseMesh.h"
#include "platform/Resources.h"
#include "scene/GLMaterial.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

namespace fs = std::filesystem;

// Checks the robot arm's link meshes against the tab-separated manifest that sits beside them. One
// test runs the generator twice into a per-process temporary folder and compares the outputs with
// each other, with the files kept in KV_ARM_DIR and with the program's resources. Another loads
// every link through TGLFreeForm with one shared material library. The third places each link's
// manifest box at its pivot and checks that neighbours touch. The shared helpers read files whole
// and split lines; Manifest keys its rows by link name and skips any line that does not have
// exactly twelve fields.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splitting with getline drops a trailing empty field ("a,b," gives two parts) and yields no parts
// at all for an empty string.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

// One manifest line: the resource name, the link name, comma lists of object and material names,
// and the link's bounding box in its own unscaled frame.
struct TManifestRow {
  std::string resource, link;
  std::vector<std::string> objects, materials;
  float lo[3], hi[3];
};

std::map<std::string, TManifestRow> Manifest() {
  std::map<std::string, TManifestRow> rows;
  std::istringstream in(ReadFile(fs::path(KV_ARM_DIR) / "manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() != 12) continue;
    // Fields 4 and 5 are not read. Fields 6 to 8 hold the box's low corner and fields 9 to 11 its
    // high corner; std::stof throws if any of them is not a number.
    TManifestRow r{f[0], f[1], Split(f[2], ','), Split(f[3], ','), {}, {}};
    for (int i = 0; i < 3; ++i) {
      r.lo[i] = std::stof(f[std::size_t(6 + i)]);
      r.hi[i] = std::stof(f[std::size_t(9 + i)]);
    }
    // A later line for the same link replaces the earlier one, so rows.size() counts distinct
    // links.
    rows[r.link] = r;
  }
  return rows;
}

// Reads the named resource whole, so it can be compared byte for byte with the files on disk.
std::string ResourceBytes(const std::string& name) {
  TResourceStream s(name);
  return s.ReadRest();
}

TEST(ArmMeshesTest, GeneratorIsDeterministicAndTheProgramCarriesItsFiles) {
  // The process id in the folder name keeps concurrent runs of the test from sharing a folder.
  const fs::path base = fs::temp_directory_path() / ("kvarm-" + std::to_string(::getpid()));
  for (const char* run : {"a", "b"}) {
    fs::create_directories(base / run);
    // Both paths are wrapped in single quotes, so spaces in them reach the generator intact.
    const std::string cmd = std::string("'") + KV_ARMGEN + "' '" + (base / run).string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  const auto rows = Manifest();
  ASSERT_EQ(rows.size(), 11u);
  for (const auto& [link, row] : rows) {
    SCOPED_TRACE(link);
    const std::string file = row.resource + ".3DS";
    const std::string a = ReadFile(base / "a" / file);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, ReadFile(base / "b" / file));
    EXPECT_EQ(a, ReadFile(fs::path(KV_ARM_DIR) / file));
    // Equal bytes across the two runs show that the generator is deterministic; equality with the
    // kept file and with the resource shows that what the program carries matches it.
    EXPECT_EQ(a, ResourceBytes(row.resource));
  }
  EXPECT_EQ(ReadFile(base / "a" / "manifest.txt"), ReadFile(base / "b" / "manifest.txt"));
  EXPECT_THROW(TResourceStream("obj10"), EResNotFound);
  // This is reached only when every ASSERT above passed; a failed ASSERT returns early and leaves
  // the folder behind.
  fs::remove_all(base);
}

TEST(ArmMeshesTest, EveryLinkLoadsWithTheFourMaterials) {
  const auto rows = Manifest();
  ASSERT_EQ(rows.size(), 11u);
  TGLMaterialLibrary library;
  std::vector<std::unique_ptr<TGLFreeForm>> links;
  for (const auto& [link, row] : rows) {
    SCOPED_TRACE(link);
    // All the meshes are kept until the end of the test, so the library accumulates the materials
    // of every link before they are counted.
    links.push_back(std::make_unique<TGLFreeForm>(nullptr));
    TGLFreeForm& mesh = *links.back();
    mesh.SetMaterialLibrary(&library);
    TResourceStream stream(row.resource);
    mesh.LoadFromStream(link + ".3DS", &stream);
    ASSERT_EQ(mesh.MeshObjects().Count(), int(row.objects.size()));
    for (int i = 0; i < mesh.MeshObjects().Count(); ++i) {
      const TMeshObject& mo = *mesh.MeshObjects().Items(i);
      EXPECT_EQ(mo.Name(), row.objects[std::size_t(i)]);
      ASSERT_EQ(mo.FaceGroups().Count(), 1);
      const std::string& material = mo.FaceGroups().Items(0)->MaterialName();
      EXPECT_NE(std::find(row.materials.begin(), row.materials.end(), material),
                row.materials.end());
      EXPECT_GT(mo.TriangleCount(), 0);
    }
    TAffineVector lo, hi;
    mesh.GetExtents(lo, hi);
    EXPECT_NEAR(lo.X, row.lo[0], 1e-3);
    // Only the low X and the high Z of the loaded extents are compared with the manifest box.
    EXPECT_NEAR(hi.Z, row.hi[2], 1e-3);
  }
  std::vector<std::string> names;
  for (int i = 0; i < library.Materials().Count(); ++i)
    names.push_back(library.Materials().Items(i)->Name());
  std::sort(names.begin(), names.end());
  // However many links use them, the library ends up holding exactly these four material names.
  EXPECT_EQ(names, (std::vector<std::string>{"Black", "Dark", "Orange", "Steel"}));
  // Each link is detached from the library before the vector of links, and after it the library,
  // is destroyed.
  for (auto& l : links) l->SetMaterialLibrary(nullptr);
}

TEST(ArmMeshesTest, LinksMeetTheirNeighboursAtThePivots) {
  const auto rows = Manifest();
  ASSERT_EQ(rows.size(), 11u);
  struct TPlace {
    const char* link;
    const char* parent;  // nil: the base's frame
    float pivot[3];      // in the base's frame
    float scale;         // of the link itself
  };
  // The robot window's pivots; the hand is drawn half as large again, its fingers with it.
  const TPlace places[] = {
      {"Base", nullptr, {0, 0, 0}, 1},
      {"Waist", "Base", {0, 0, 0}, 1},
      {"Arm1", "Waist", {-12.797f, -26.105f, 83.637f}, 1},
      {"Arm2", "Arm1", {-13.135f, -6.438f, 116.204f}, 1},
      {"Wrist", "Arm2", {-13.675f, -6.518f, 177.146f}, 1},
      {"Hand", "Wrist", {-13.671f, -6.535f, 186.71f}, 1.5f},
      {"Finger1", "Hand", {-12.353f, -8.038f, 192.654f}, 1},
      {"Finger2", "Hand", {-14.945f, -4.988f, 192.654f}, 1},
      {"Joint1", "Waist", {-12.723f, 14.185f, 83.728f}, 1},
      {"Joint2", "Arm1", {-13.058f, -12.536f, 116.108f}, 1},
      {"Joint3", "Arm2", {-13.684f, 1.388f, 177.142f}, 1},
  };
  struct TBox {
    float lo[3], hi[3];
  };
  std::map<std::string, TBox> boxes;
  std::map<std::string, std::array<float, 4>> frames;  // origin and scale in the base's frame
  // The table lists every parent before its children, which frames.at relies on: a child listed
  // first would throw std::out_of_range.
  for (const TPlace& p : places) {
    std::array<float, 4> frame{p.pivot[0], p.pivot[1], p.pivot[2], p.scale};
    if (p.parent) {
      const std::array<float, 4>& parent = frames.at(p.parent);
      const TPlace* pp = nullptr;
      for (const TPlace& q : places)
        if (std::string(q.link) == p.parent) pp = &q;
      for (int i = 0; i < 3; ++i)
        frame[std::size_t(i)] = parent[std::size_t(i)] + parent[3] * (p.pivot[i] - pp->pivot[i]);
      // Scales multiply down the chain, so the fingers inherit the hand's 1.5 although their own
      // scale is 1.
      frame[3] = parent[3] * p.scale;
    }
    frames[p.link] = frame;
    const TManifestRow& row = rows.at(p.link);
    TBox b;
    for (int i = 0; i < 3; ++i) {
      // The manifest box, scaled by the link's frame and moved into the base's frame.
      b.lo[i] = frame[std::size_t(i)] + frame[3] * row.lo[i];
      b.hi[i] = frame[std::size_t(i)] + frame[3] * row.hi[i];
    }
    boxes[p.link] = b;
  }
  for (const TPlace& p : places) {
    if (!p.parent) continue;
    SCOPED_TRACE(p.link);
    const TBox& a = boxes.at(p.link);
    const TBox& b = boxes.at(p.parent);
    for (int i = 0; i < 3; ++i) {
      // Together the two checks say the intervals overlap or touch on this axis, within 1e-3;
      // meeting on all three axes means the boxes meet.
      EXPECT_LE(a.lo[i], b.hi[i] + 1e-3f) << "axis " << i;
      EXPECT_LE(b.lo[i], a.hi[i] + 1e-3f) << "axis " << i;
    }
  }
  // The jaws' inner faces stand 3.05 apart at rest.
  EXPECT_NEAR(boxes.at("Finger2").lo[1] - boxes.at("Finger1").hi[1], 3.05f * 1.5f, 1e-3f);
}

}  // namespace
}  // namespace kv::meshes
