// The 3DS chunk database: the tree and its lists, lazy payloads, the extended-data rule, the
// keyframer's full names, the writer's files read back, and damaged files.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "meshes/3ds/File3DS.h"
#include "meshes/3ds/Writer3DS.h"
#include "platform/ByteWriter.h"

namespace kv::meshes {
namespace {

using namespace tag3ds;

// Exercises TFile3DS, which loads a 3DS stream into a tree of tagged chunks, using files built
// with TChunkWriter3DS and WriteScene3DS. Load turns the reader's two exception types into one
// string, empty on success and prefixed "read: " for stream errors, so each case can compare a
// single value. MainChunk wraps hand-written chunks in a main chunk, and Triangle supplies a
// one-face mesh that cases build on or damage. The tests cover lookups by index and name, payloads
// that are decoded on demand and cached, keyframer full names taken from a node's parent, ordered
// child insertion, very long inputs, and damaged files that must raise and leave no tree.
std::string Load(TFile3DS& file, TStringStream& stream) {
  try {
    file.LoadFromStream(stream);
    return "";
  } catch (const E3DSError& e) {
    return e.what();
  } catch (const EReadError& e) {
    return std::string("read: ") + e.what();
  }
}

// A main chunk around whatever body writes.
std::string MainChunk(const std::function<void(TChunkWriter3DS&)>& body) {
  // Whatever body writes between Begin and End becomes the main chunk's children.
  TChunkWriter3DS w;
  w.Begin(kMain);
  body(w);
  w.End();
  return w.Bytes();
}

// Three vertices and one face 0-1-2; the damage cases edit these so that indices point past the
// arrays.
TMeshDef3DS Triangle(const std::string& name) {
  TMeshDef3DS m;
  m.Name = name;
  m.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.Faces = {{0, 1, 2}};
  return m;
}

TEST(File3DSTest, ForeignRootLoadsEmpty) {
  // Sixteen bytes of a PNG header: the load succeeds but builds no tree, so the counts below read
  // 0.
  TStringStream png(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  TFile3DS file;
  EXPECT_EQ(Load(file, png), "");
  EXPECT_EQ(file.Root(), nullptr);
  EXPECT_EQ(file.MaterialCount(), 0);
  EXPECT_EQ(file.ObjectCount(), 0);
  // Unlike the counts, GetMesh raises when there is no tree.
  EXPECT_THROW(file.GetMesh(0), E3DSError);  // "database not created"
}

TEST(File3DSTest, WriterSceneReadsBack) {
  TSceneDef3DS scene;
  TMaterialDef3DS mat;
  mat.Name = "Red";
  mat.Ambient = {0.25f, 0, 0};
  mat.Diffuse = {1, 0, 0};
  mat.Specular = {0.5f, 0.5f, 0.5f};
  mat.Shininess = TPercent3DS{0.2f, false};
  mat.ShinStrength = TPercent3DS{0.49609375f, true};
  mat.TextureMap = "wood.bmp";
  mat.SelfIllumMap = "light.bmp";
  TMaterialDef3DS again;  // the same name again: lookups find the first
  again.Name = "Red";
  again.Diffuse = {0, 1, 0};
  scene.Materials = {mat, again};
  TMeshDef3DS mesh = Triangle("Tri");
  mesh.TexVerts = {{0, 0}, {1, 0}, {0, 1}};
  mesh.Smoothing = {6};
  mesh.MatGroups = {{"Red", {0}}};
  mesh.Hidden = true;
  scene.Meshes = {Triangle("First"), mesh};
  TStringStream in(WriteScene3DS(scene));
  int progressCalls = 0;
  TFile3DS file;
  // Only the number of progress calls is checked; a file this small still produces more than ten.
  file.OnProgress = [&](std::int32_t, std::int32_t) { ++progressCalls; };
  ASSERT_EQ(Load(file, in), "");
  EXPECT_GT(progressCalls, 10);

  ASSERT_EQ(file.MaterialCount(), 2);
  EXPECT_FALSE(file.GetMaterialByName("Green"));
  const auto m = file.GetMaterialByName("Red");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Ambient.R, 0.25f);
  EXPECT_EQ(m->Diffuse.R, 1.0f);
  EXPECT_EQ(m->Specular.B, 0.5f);
  EXPECT_FLOAT_EQ(m->Shininess, 0.2f);
  EXPECT_EQ(m->ShinStrength, 0.49609375f);
  EXPECT_EQ(m->TextureMap, "wood.bmp");
  EXPECT_EQ(m->SelfIllumMap, "light.bmp");

  ASSERT_EQ(file.ObjectCount(), 2);
  EXPECT_EQ(file.ObjectName(0), "First");
  const auto t = file.GetMesh(1);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Name, "Tri");
  EXPECT_TRUE(t->Hidden);
  ASSERT_EQ(t->Vertices.size(), 3u);
  EXPECT_EQ(t->Vertices[1].X, 1.0f);
  EXPECT_EQ(t->TexVerts[2].T, 1.0f);
  ASSERT_EQ(t->Faces.size(), 1u);
  EXPECT_EQ(t->Faces[0].V3, 2);
  EXPECT_EQ(t->Faces[0].Flags, 7);
  EXPECT_EQ(t->Smoothing, std::vector<std::uint32_t>{6});
  ASSERT_EQ(t->MatGroups.size(), 1u);
  EXPECT_EQ(t->MatGroups[0].Name, "Red");
  EXPECT_EQ(t->MatGroups[0].Faces, std::vector<std::uint16_t>{0});
  ASSERT_TRUE(t->LocalAxes);
  EXPECT_EQ((*t->LocalAxes)[4], 1.0f);
  EXPECT_FALSE(file.GetMesh(0)->Hidden);
}

TEST(File3DSTest, IndexOutsideTheListsIsEmpty) {
  TSceneDef3DS scene;
  scene.Materials.emplace_back().Name = "Only";
  scene.Meshes = {Triangle("One")};
  TStringStream in(WriteScene3DS(scene));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  // Minus one, one past the last entry and far past the end all behave the same: a null chunk, an
  // empty name and an empty result.
  for (int index : {-1, 1, 100}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(file.MaterialChunk(index), nullptr);
    EXPECT_EQ(file.MaterialName(index), "");
    EXPECT_FALSE(file.GetMaterial(index));
    EXPECT_EQ(file.ObjectChunk(index), nullptr);
    EXPECT_FALSE(file.GetMesh(index));
  }
  EXPECT_EQ(file.MaterialName(0), "Only");
}

TEST(File3DSTest, PayloadIsDecodedOnceUntilFreed) {
  // The braced scene holds no materials, one mesh and no nodes.
  TStringStream in(WriteScene3DS({{}, {Triangle("T")}, {}}));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  TChunk3DS* points = TFile3DS::FindChunk(file.Root(), kPointArray);
  ASSERT_NE(points, nullptr);
  // DecodeCount counts payload decodes, so a rise of exactly one across two reads shows that the
  // second read reused the first.
  const int before = file.DecodeCount();
  const TChunkData3DS* first = &file.ReadChunkData(points);
  EXPECT_EQ(&file.ReadChunkData(points), first);
  EXPECT_EQ(file.DecodeCount(), before + 1);
  // Freeing drops the cached payload, so the next read decodes again and the count rises once
  // more.
  file.FreeChunkData(points);
  EXPECT_EQ(points->Data, nullptr);
  EXPECT_EQ(std::get<std::vector<TPoint3DS>>(file.ReadChunkData(points)).size(), 3u);
  EXPECT_EQ(file.DecodeCount(), before + 2);
}

TEST(File3DSTest, PercentageChild) {
  struct Case {
    const char* name;
    std::function<void(TChunkWriter3DS&)> child;
    float expected;
  };
  // Each case writes a material shininess chunk with one percentage child or none. An integer 75
  // reads as 0.75, a float 0.25 is read as it is, and a missing child reads as 0.
  const Case cases[] = {
      {"integer",
       [](TChunkWriter3DS& w) {
         w.Begin(kIntPercentage);
         w.I16LE(75);
         w.End();
       },
       0.75f},
      {"float",
       [](TChunkWriter3DS& w) {
         w.Begin(kFloatPercentage);
         w.F32LE(0.25f);
         w.End();
       },
       0.25f},
      {"none", [](TChunkWriter3DS&) {}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream in(MainChunk([&](TChunkWriter3DS& w) {
      w.Begin(kMatShininess);
      c.child(w);
      w.End();
    }));
    TFile3DS file;
    ASSERT_EQ(Load(file, in), "");
    EXPECT_EQ(file.ReadPercentageChunk(file.Root()->Children), c.expected);
  }
}

// The foreign tag and everything after it inside the entry stay out of the tree; loading carries
// on with the entry's next sibling, whose mesh is still found.
TEST(File3DSTest, ForeignTagEndsExtendedDataEntry) {
  TStringStream in(MainChunk([](TChunkWriter3DS& w) {
    w.Begin(kXDataEntry);
    w.StringChunk(0x8002, "app");
    w.Begin(0x8010);  // not an entry's tag: the entry ends here
    w.U32LE(0);
    w.End();
    w.StringChunk(0x8003, "never read");
    w.End();
    w.Begin(kEditor);
    WriteMesh3DS(w, Triangle("After"));
    w.End();
  }));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  TChunk3DS* entry = file.Root()->Children;
  ASSERT_EQ(entry->Tag, kXDataEntry);
  ASSERT_NE(entry->Children, nullptr);
  EXPECT_EQ(entry->Children->Tag, 0x8002);
  EXPECT_EQ(entry->Children->Sibling, nullptr);
  ASSERT_NE(entry->Sibling, nullptr);
  EXPECT_EQ(entry->Sibling->Tag, kEditor);
  EXPECT_EQ(file.ObjectName(0), "After");
}

TEST(File3DSTest, InstancedNodeGetsParentDotInstance) {
  TSceneDef3DS scene;
  scene.Nodes = {{kObjectNode, "Body", 0xFFFF, "", {}},
                 {kObjectNode, "Arm", 0, "L", {}},
                 {kObjectNode, "Leg", 7, "R", {}}};  // parent 7 does not exist
  TStringStream in(WriteScene3DS(scene));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  TChunk3DS* body = TFile3DS::FindChunk(file.Root(), kKeyframer)->Children;
  TChunk3DS* arm = body->Sibling;
  // Body has no parent, so it has no full name; Leg's parent index 7 matches no node, so it gets
  // none either.
  EXPECT_EQ(file.NodeFullName(body), "");
  // A full name is the parent's name, a dot and the node's own instance name.
  EXPECT_EQ(file.NodeFullName(arm), "Body.L");
  EXPECT_EQ(file.NodeFullName(arm->Sibling), "");
  // The made chunk stands in tag order: after the header and the instance name.
  std::vector<std::uint16_t> tags;
  for (TChunk3DS* c = arm->Children; c; c = c->Sibling) tags.push_back(c->Tag);
  EXPECT_EQ(tags, (std::vector<std::uint16_t>{kNodeHeader, kInstanceName, kNodeFullName}));
}

TEST(File3DSTest, TheParentIsTheHeadersAndNotTheNodeId) {
  // Arm's node id (0xB030) names Body, its header no parent; Leg's id names nothing, its
  // header Body.
  TSceneDef3DS scene;
  scene.Nodes = {{kObjectNode, "Body", 0xFFFF, "", 0},
                 {kObjectNode, "Arm", 0xFFFF, "L", 0},
                 {kObjectNode, "Leg", 0, "R", 40}};
  TStringStream in(WriteScene3DS(scene));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  // The keyframer's second child is Arm, and Arm's sibling is Leg.
  TChunk3DS* arm = TFile3DS::FindChunk(file.Root(), kKeyframer)->Children->Sibling;
  EXPECT_EQ(file.NodeFullName(arm), "");
  EXPECT_EQ(file.NodeFullName(arm->Sibling), "Body.R");
}

TEST(File3DSTest, AddChildInOrder) {
  TChunk3DS parent;
  // The tags are added out of order; AddChildOrdered gives each one its place in the node-chunk
  // order checked below, whatever the order of insertion.
  for (std::uint16_t tag : {kPosTrack, kNodeHeader, kNodeId, kPivot, kNodeFullName}) {
    auto* c = new TChunk3DS();
    c->Tag = tag;
    TFile3DS::AddChildOrdered(&parent, c);
  }
  std::vector<std::uint16_t> tags;
  for (TChunk3DS* c = parent.Children; c; c = c->Sibling) tags.push_back(c->Tag);
  EXPECT_EQ(tags,
            (std::vector<std::uint16_t>{kNodeId, kNodeHeader, kNodeFullName, kPivot, kPosTrack}));
  // The parent lives on the stack, so the children made with new have to be freed by hand through
  // FreeChunkTree.
  TFile3DS::FreeChunkTree(parent.Children);
}

TEST(File3DSTest, ManySiblingChunksLoadInOrder) {
  constexpr int kSiblings = 20000;
  constexpr std::uint16_t kUnknown = 0x1234;  // no children, skipped whole
  TStringStream in(MainChunk([](TChunkWriter3DS& w) {
    for (int i = 0; i < kSiblings; ++i) {
      w.Begin(kUnknown);
      w.U16LE(std::uint16_t(i));
      w.End();
    }
    w.Begin(kEditor);
    WriteMesh3DS(w, Triangle("After"));
    w.End();
  }));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  int count = 0;
  bool inOrder = true;
  TChunk3DS* last = nullptr;
  for (TChunk3DS* c = file.Root()->Children; c; c = c->Sibling, ++count) {
    // Each unknown chunk takes 8 bytes, a 6-byte header plus the 2-byte counter, and the first
    // begins right after the main chunk's 6-byte header; chunk i therefore sits at 6 + 8i, for
    // example i = 2 at 22.
    if (count < kSiblings) inOrder = inOrder && c->Tag == kUnknown && c->Position == 6 + 8u * count;
    last = c;
  }
  EXPECT_EQ(count, kSiblings + 1);
  EXPECT_TRUE(inOrder);
  // LastChild must point at the final sibling, the editor chunk written after the twenty thousand.
  EXPECT_EQ(file.Root()->LastChild, last);
  EXPECT_EQ(last->Tag, kEditor);
  EXPECT_EQ(file.ObjectName(0), "After");
  ASSERT_TRUE(file.GetMesh(0));
  EXPECT_EQ(file.GetMesh(0)->Vertices.size(), 3u);
}

// Names read whole around the reader's block sizes and at megabytes, each followed by the fields
// after it; and a chain of thousands of keyframer nodes, each named after its parent.
TEST(File3DSTest, LongNamesAndManyNodesReadWhole) {
  // Lengths straddling 64 and 192, plus 3u << 20, which is 3,145,728 characters.
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 191, 192, 193, 3u << 20};
  constexpr int kChain = 5000;
  TSceneDef3DS scene;
  std::vector<std::string> names;
  for (std::size_t k = 0; k < std::size(lengths); ++k) {
    names.push_back(std::string(lengths[k], char('a' + k)));
    // Each pair adds a root node with the long name and a "child" whose parent index is that
    // root's position, so the child's full name is the long name followed by ".i" and k.
    const auto parent = std::uint16_t(scene.Nodes.size());
    scene.Nodes.push_back({kObjectNode, names.back(), 0xFFFF, "", {}});
    scene.Nodes.push_back({kObjectNode, "child", parent, "i" + std::to_string(k), {}});
    // The trailing "|" marks where the name has to end when it is read back.
    scene.Meshes.push_back(Triangle(names.back() + "|"));
  }
  const std::size_t chainStart = scene.Nodes.size();
  for (int i = 0; i < kChain; ++i)
    scene.Nodes.push_back({kObjectNode,
                           "C" + std::to_string(i),
                           std::uint16_t(i == 0 ? 0xFFFF : chainStart + std::size_t(i) - 1),
                           "I" + std::to_string(i),
                           {}});
  TStringStream in(WriteScene3DS(scene));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");

  std::vector<TChunk3DS*> nodes;
  for (TChunk3DS* c = TFile3DS::FindChunk(file.Root(), kKeyframer)->Children; c; c = c->Sibling)
    nodes.push_back(c);
  ASSERT_EQ(nodes.size(), scene.Nodes.size());
  ASSERT_EQ(file.ObjectCount(), int(std::size(lengths)));
  for (std::size_t k = 0; k < std::size(lengths); ++k) {
    SCOPED_TRACE(lengths[k]);
    // An empty parent name makes no full name.
    const std::string full = names[k].empty() ? "" : names[k] + ".i" + std::to_string(k);
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the megabyte-long
    // strings.
    EXPECT_TRUE(file.NodeFullName(nodes[2 * k + 1]) == full);
    EXPECT_TRUE(file.ObjectName(int(k)) == names[k] + "|");
    const auto mesh = file.GetMesh(int(k));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->Vertices.size(), 3u);
  }
  int wrong = 0;
  for (int i = 1; i < kChain; ++i)
    if (file.NodeFullName(nodes[chainStart + std::size_t(i)]) !=
        "C" + std::to_string(i - 1) + ".I" + std::to_string(i))
      ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(file.NodeFullName(nodes[chainStart]), "");
}

// Sets the 32-bit size at offset of bytes.
std::string WithSize(std::string bytes, std::size_t offset, std::uint32_t size) {
  // The size is written at offset + 2 because it follows the chunk's 2-byte tag; for offset 6, the
  // version chunk, that means bytes 8 to 11.
  TByteWriter w(std::move(bytes));
  w.U32LEAt(offset + 2, size);
  return w.Take();
}

TEST(File3DSTest, DamagedFilesRaiseWithoutReadingAstray) {
  const std::string invalid = messages3ds::kInvalidChunk;
  const std::string good = WriteScene3DS({{}, {Triangle("T")}, {}});
  // Offset of the version chunk, the first child of the main chunk.
  const std::size_t first = 6;
  std::string deep;
  {
    // Forty kEditor chunks, each nested in the one before, later wrapped in the main chunk; this
    // is deeper than the reader accepts.
    TChunkWriter3DS w;
    for (int i = 0; i < 40; ++i) w.Begin(kEditor);
    for (int i = 0; i < 40; ++i) w.End();
    deep = MainChunk([&](TChunkWriter3DS& m) { m.Raw(w.Bytes()); });
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"child of size 0", WithSize(good, first, 0), invalid},
      {"child of size 3", WithSize(good, first, 3), invalid},
      {"root of size 3", WithSize(good, 0, 3), invalid},
      {"child past its parent",
       WithSize(MainChunk([](TChunkWriter3DS& w) {
                  w.Begin(kEditor);
                  w.Begin(kMeshVersion);
                  w.U32LE(3);
                  w.End();
                  w.End();
                  // These eight padding bytes make the main chunk 30 bytes long. The version
                  // chunk, resized below to 18 from offset 12, then ends at 30: inside the main
                  // chunk and the stream, but past its editor parent, which ends at 22.
                  w.Raw(std::string(8, '\0'));
                }),
                12, 18),
       invalid},
      {"name without its end", MainChunk([](TChunkWriter3DS& w) {
         w.Begin(kEditor);
         w.Begin(kNamedObject);
         // The name's bytes run to the end of the chunk with no terminating zero.
         w.Raw("abc");
         w.End();
         w.End();
       }),
       invalid},
      {"face array past its chunk", MainChunk([](TChunkWriter3DS& w) {
         w.Begin(kEditor);
         w.Begin(kNamedObject);
         w.ZString("F");
         w.Begin(kTriObject);
         w.Begin(kFaceArray);
         // A count of 1000 faces with no face data after it.
         w.U16LE(1000);
         w.End();
         w.End();
         w.End();
         w.End();
       }),
       invalid},
      {"root past the stream", good.substr(0, good.size() / 2), invalid},
      {"shorter than a header", good.substr(0, 4), "read: Stream read error"},
      {"nested too deep", deep, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream in(c.bytes);
    TFile3DS file;
    EXPECT_EQ(Load(file, in), c.error);
    // Every failure leaves no tree behind.
    EXPECT_EQ(file.Root(), nullptr);
  }
}

TEST(File3DSTest, NestingLoadsAtItsLimitAndRaisesPastIt) {
  for (int depth : {TFile3DS::kMaxDepth, TFile3DS::kMaxDepth + 1}) {
    SCOPED_TRACE(depth);
    // Below the root, chunks nested `depth` deep, the deepest holding a version.
    const std::string bytes = MainChunk([&](TChunkWriter3DS& w) {
      // Counting from 1 makes the version chunk the depth-th level below the root: depth − 1
      // editor chunks, then the version.
      for (int i = 1; i < depth; ++i) w.Begin(kEditor);
      w.Begin(kMeshVersion);
      w.U32LE(3);
      w.End();
      for (int i = 1; i < depth; ++i) w.End();
    });
    TStringStream in(bytes);
    TFile3DS file;
    if (depth > TFile3DS::kMaxDepth) {
      EXPECT_EQ(Load(file, in), messages3ds::kInvalidChunk);
      EXPECT_EQ(file.Root(), nullptr);
      continue;
    }
    ASSERT_EQ(Load(file, in), "");
    TChunk3DS* deepest = TFile3DS::FindChunk(file.Root(), kMeshVersion);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(std::get<std::uint32_t>(file.ReadChunkData(deepest)), 3u);
    int levels = 0;
    // Following first children down from the root counts the editor chunks and the version, which
    // is depth levels in all.
    for (TChunk3DS* c = file.Root(); c->Children; c = c->Children) ++levels;
    EXPECT_EQ(levels, depth);
  }
}

TEST(File3DSTest, MeshIndicesOutsideTheirArraysRaise) {
  struct Case {
    const char* name;
    std::function<void(TMeshDef3DS&)> damage;
  };
  const Case cases[] = {
      {"fewer texture vertices",
       [](TMeshDef3DS& m) {
         // Two texture vertices for three vertices.
         m.TexVerts = {{0, 0}, {1, 1}};
       }},
      {"face names a missing vertex", [](TMeshDef3DS& m) { m.Faces[0].C = 3; }},
      {"group names a missing face",
       [](TMeshDef3DS& m) {
         // Face 1 in a mesh that only has face 0.
         m.MatGroups = {{"M", {1}}};
       }},
      {"smoothing shorter than the faces",
       [](TMeshDef3DS& m) {
         m.Faces.push_back({2, 1, 0});
         // Two faces but only one smoothing entry.
         m.Smoothing = {1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeshDef3DS mesh = Triangle("Bad");
    c.damage(mesh);
    TStringStream in(WriteScene3DS({{}, {mesh}, {}}));
    TFile3DS file;
    // Each damaged mesh loads without complaint; the bad index surfaces only when GetMesh decodes
    // it.
    ASSERT_EQ(Load(file, in), "");
    try {
      file.GetMesh(0);
      ADD_FAILURE() << "no error";
    } catch (const E3DSError& e) {
      EXPECT_STREQ(e.what(), messages3ds::kInvalidChunk);
    }
  }
  // A point array whose count runs past its chunk.
  TStringStream in(MainChunk([](TChunkWriter3DS& w) {
    w.Begin(kEditor);
    w.Begin(kNamedObject);
    w.ZString("P");
    w.Begin(kTriObject);
    w.Begin(kPointArray);
    // A count of 500 points with a single float after it.
    w.U16LE(500);
    w.F32LE(1);
    w.End();
    w.End();
    w.End();
    w.End();
  }));
  TFile3DS file;
  ASSERT_EQ(Load(file, in), "");
  // As with the cases above, the load succeeds, and the overlong count raises only when the mesh
  // is decoded.
  EXPECT_THROW(file.GetMesh(0), E3DSError);
}

}  // namespace
}  // namespace kv::meshes
