// Mesh objects and face groups: archives and their versions, ownership, triangles, extents.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "meshes/MeshObjects.h"
#include "platform/Streams.h"
#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

namespace {

// Each int becomes one char, so values up to 0xFF give single raw bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// A mesh object of n vertices (i, 2i, 3i) with one face group naming material over the first
// three vertices.
TMeshObject* AddMesh(TMeshObjectList& list, const std::string& name, int n,
                     const std::string& material) {
  // Passing the list to the constructor adds the mesh to that list; the face group below joins the
  // mesh's face groups the same way.
  auto* mesh = new TMeshObject(&list);
  mesh->SetName(name);
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(i);
    mesh->Vertices().Add({f, 2 * f, 3 * f});
    mesh->Normals().Add({0, 0, 1});
    mesh->TexCoords().Add({f / 4, 0, 0});
  }
  auto* group = new TFGVertexIndexList(&mesh->FaceGroups());
  group->SetMaterialName(material);
  // One triangle over vertices 0, 1 and 2; this is why callers pass n of at least 3.
  group->Add(0, 1, 2);
  return mesh;
}

TEST(FaceGroupTest, ArchiveLayout) {
  TMeshObjectList list(nullptr);
  TMeshObject* mesh = AddMesh(list, "m", 3, "red");
  const std::string expected =
      Bytes({2, 0, 6, 3}) + "red" + Bytes({2, 0xFF}) +  // version, material, light-map index
      Bytes({2, 0}) +                                   // index-list version
      Bytes({2, 0, 2, 3, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});  // the index list
  // The whole byte string is compared, so any change to the order or width of a face group's
  // fields fails here.
  EXPECT_EQ(mesh->FaceGroups().Items(0)->SaveToString(), expected);
  // An unset light-map index reads as −1.
  EXPECT_EQ(mesh->FaceGroups().Items(0)->LightMapIndex(), -1);
}

TEST(MeshObjectTest, StartValues) {
  TMeshObject mesh;
  EXPECT_EQ(mesh.Owner(), nullptr);
  EXPECT_TRUE(mesh.Visible());
  EXPECT_EQ(mesh.Mode(), momFaceGroups);
  EXPECT_EQ(mesh.RenderingOptions(), 0);
  EXPECT_EQ(mesh.TexCoordsExCount(), 0);
  EXPECT_EQ(mesh.BinormalsTexCoordIndex(), 2);
  EXPECT_EQ(mesh.TangentsTexCoordIndex(), 1);
  EXPECT_EQ(mesh.FaceGroups().Owner(), &mesh);
  // Extra texture-coordinate lists are made on access, with those before them.
  mesh.TexCoordsEx(2).AddPoint({1, 2, 3});
  // Asking for list 2 also creates lists 0 and 1, which stay empty.
  EXPECT_EQ(mesh.TexCoordsExCount(), 3);
  EXPECT_EQ(mesh.TexCoordsEx(0).Count(), 0);
  EXPECT_EQ(mesh.TexCoordsEx(2).Count(), 1);
}

TEST(MeshObjectTest, ListArchiveRoundTripsEveryField) {
  TMeshObjectList list(nullptr);
  AddMesh(list, "first", 4, "red");
  TMeshObject* second = AddMesh(list, "second", 3, "");
  second->SetVisible(false);
  // 7 is not a named mode; it must survive the round trip as it is.
  second->SetMode(static_cast<TMeshObjectMode>(7));
  second->SetRenderingOptions(0xA5);
  second->LightMapTexCoords().Add(0.5f, 0.25f);
  second->Colors().Add({1, 0, 0, 1});
  second->TexCoordsEx(1).AddPoint({4, 5, 6});
  second->SetBinormalsTexCoordIndex(5);
  second->SetTangentsTexCoordIndex(6);
  second->FaceGroups().Items(0)->SetLightMapIndex(3);
  const std::string saved = list.SaveToString();

  TMeshObjectList loaded(nullptr);
  loaded.LoadFromString(saved);
  ASSERT_EQ(loaded.Count(), 2);
  // Saving the loaded list again must give the same bytes, so no field written is lost on reading.
  EXPECT_EQ(loaded.SaveToString(), saved);
  const TMeshObject* m = loaded.Items(1);
  // Loading sets the owner back-pointers, both list to mesh and face group to mesh.
  EXPECT_EQ(m->Owner(), &loaded);
  EXPECT_EQ(m->Name(), "second");
  EXPECT_FALSE(m->Visible());
  EXPECT_EQ(m->Mode(), 7);
  EXPECT_EQ(m->RenderingOptions(), 0xA5);
  EXPECT_EQ(m->TexCoordsExCount(), 2);
  EXPECT_EQ(m->BinormalsTexCoordIndex(), 5);
  EXPECT_EQ(m->TangentsTexCoordIndex(), 6);
  EXPECT_EQ(m->FaceGroups().Items(0)->Mesh(), m);
  EXPECT_EQ(m->FaceGroups().Items(0)->LightMapIndex(), 3);
  EXPECT_EQ(loaded.Items(0)->FaceGroups().Items(0)->MaterialName(), "red");
}

// The archive of a mesh object with (x, y, z) as its one vertex, written field by field so that
// older versions and damaged sizes can be made.
std::string MeshArchive(int baseVersion, int meshVersion, int optionsSize) {
  TStringStream s;
  TBinaryWriter w(&s);
  TAffineVectorList vertices, empty;
  vertices.Add({1, 2, 3});
  w.WriteInteger(baseVersion);
  w.WriteString("old");
  vertices.WriteToFiler(&w);
  empty.WriteToFiler(&w);
  // Only base version 1 stores the visibility flag. Version 0 writes none, and the mesh keeps its
  // default of visible.
  if (baseVersion == 1) w.WriteBoolean(false);
  w.WriteInteger(meshVersion);
  empty.WriteToFiler(&w);  // texture coordinates
  TTexPointList lightMap;
  lightMap.Add(1, 1);
  // Light-map coordinates exist only from mesh version 1 on.
  if (meshVersion >= 1) lightMap.WriteToFiler(&w);
  TVectorList().WriteToFiler(&w);
  TFaceGroups(nullptr, {}).WriteToFiler(&w);
  w.WriteInteger(0);
  w.WriteInteger(optionsSize);
  const unsigned char options[2] = {3, 0};
  // Writes optionsSize bytes from the two-byte buffer, and none if the size is negative. Size 1
  // writes only the 3.
  w.Write(options, static_cast<std::size_t>(std::max(optionsSize, 0)));
  // Version 2 adds the count of extra texture lists (1), that one list, and then the binormal and
  // tangent indices, 9 and 8.
  if (meshVersion >= 2) {
    w.WriteInteger(1);
    TVectorList().WriteToFiler(&w);
    w.WriteInteger(9);
    w.WriteInteger(8);
  }
  return s.DataString();
}

TEST(MeshObjectTest, ArchiveVersions) {
  struct Case {
    const char* name;
    int baseVersion, meshVersion, optionsSize;
    bool visible;
    int lightMapCount, texCoordsExCount, binormals, tangents;
    const char* error;  // nullptr: reads
  };
  // Without version 2 the extra lists stay absent and the indices keep their defaults of 2 and 1.
  // The three error cases raise with the exact message given.
  const Case cases[] = {
      {"base 0", 0, 2, 1, true, 1, 1, 9, 8, nullptr},
      {"base 1", 1, 2, 1, false, 1, 1, 9, 8, nullptr},
      {"mesh 0", 1, 0, 1, false, 0, 0, 2, 1, nullptr},
      {"mesh 1", 1, 1, 1, false, 1, 0, 2, 1, nullptr},
      {"base 2", 2, 2, 1, true, 0, 0, 2, 1, "TMeshObject : unknown archive version 2"},
      {"mesh 3", 1, 3, 1, true, 0, 0, 2, 1, "TMeshObject : unknown archive version 3"},
      {"options size 2", 1, 2, 2, true, 0, 0, 2, 1, "Assertion failure (GLVectorFileObjects)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeshObject mesh;
    // mesh 0 expects a count of 0 here, so reading that version discards this entry. Versions 1
    // and 2 replace it with the one coordinate in the archive.
    mesh.LightMapTexCoords().Add(7, 7);  // a version-0 archive clears it
    TStringStream s(MeshArchive(c.baseVersion, c.meshVersion, c.optionsSize));
    TBinaryReader r(&s);
    if (c.error) {
      try {
        mesh.ReadFromFiler(&r);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.error);
      }
      continue;
    }
    mesh.ReadFromFiler(&r);
    // A good read must use up the whole archive, so no field is skipped.
    EXPECT_EQ(s.Position(), s.Size());
    EXPECT_EQ(mesh.Name(), "old");
    EXPECT_EQ(mesh.Visible(), c.visible);
    // The one options byte, 3, becomes the rendering options.
    EXPECT_EQ(mesh.RenderingOptions(), 3);
    EXPECT_EQ(mesh.LightMapTexCoords().Count(), c.lightMapCount);
    EXPECT_EQ(mesh.TexCoordsExCount(), c.texCoordsExCount);
    EXPECT_EQ(mesh.BinormalsTexCoordIndex(), c.binormals);
    EXPECT_EQ(mesh.TangentsTexCoordIndex(), c.tangents);
  }
}

TEST(MeshObjectTest, DamagedArchivesRaise) {
  TMeshObjectList list(nullptr);
  AddMesh(list, "m", 3, "red");
  const std::string good = list.SaveToString();
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badIndex = good;
  // The face group's last index (2) names a vertex the mesh lacks once it becomes 3.
  const std::size_t at = badIndex.find(Bytes({1, 0, 0, 0, 2, 0, 0, 0}));  // indices 1 and 2
  ASSERT_NE(at, std::string::npos);
  // Raises the last index from 2 to 3, one past the three vertices.
  badIndex[at + 4] = 3;
  const Case cases[] = {
      {"index beyond the vertices", badIndex},
      {"unknown class", Bytes({2, 0, 1, 6, 8}) + "TGLActor" + Bytes({0})},
      {"not a mesh object",
       Bytes({2, 0, 1, 6, 11}) + "TVectorList" + Bytes({2, 0, 2, 0, 2, 16, 2, 0, 0})},
      {"empty entry", Bytes({2, 0, 1, 8, 2, 0, 0})},
      {"cut short", good.substr(0, good.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMeshObjectList loaded(nullptr);
    // Each case must raise Exception rather than return quietly.
    EXPECT_THROW(loaded.LoadFromString(c.bytes), Exception);
    // Whatever was read stays reachable and safe to walk.
    for (int i = 0; i < loaded.Count(); ++i) ASSERT_NE(loaded.Items(i), nullptr);
    TAffineVector min, max;
    loaded.GetExtents(min, max);
    loaded.ExtractTriangles();
  }
}

TEST(MeshObjectTest, TooManyExtraTextureListsRaise) {
  // The count of extra lists comes right after the options byte: claim 0x7FFFFFFF of them.
  std::string bytes = MeshArchive(1, 2, 1);
  // Options size 1, the options byte 3, then the count 1.
  const std::size_t at = bytes.rfind(Bytes({2, 1, 3, 2, 1}));
  ASSERT_NE(at, std::string::npos);
  // Swaps the encoding of count 1 for the five-byte encoding of 0x7FFFFFFF. Reading must then
  // raise EFilerException.
  bytes.replace(at + 3, 2, Bytes({4, 0xFF, 0xFF, 0xFF, 0x7F}));
  TMeshObject mesh;
  TStringStream s(bytes);
  TBinaryReader r(&s);
  EXPECT_THROW(mesh.ReadFromFiler(&r), EFilerException);
}

TEST(MeshObjectTest, FreedObjectLeavesItsList) {
  TMeshObjectList list(nullptr);
  AddMesh(list, "a", 3, "");
  TMeshObject* b = AddMesh(list, "b", 3, "");
  AddMesh(list, "c", 3, "");
  // Deleting a mesh removes it from its list, and c shifts to index 1.
  delete b;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1)->Name(), "c");
  // Deleting a face group removes it from its mesh's groups the same way.
  delete list.Items(0)->FaceGroups().Items(0);
  EXPECT_EQ(list.Items(0)->FaceGroups().Count(), 0);
  list.Clear();  // frees the rest once each
  EXPECT_EQ(list.Count(), 0);
}

// A list that frees its mesh objects or face groups lets go of each first, so that none reads
// the whole list looking for itself on the way out (freeing n objects took time in n squared).
TEST(MeshObjectTest, ListsLetGoOfWhatTheyFree) {
  struct TWatchedMesh : TMeshObject {
    TWatchedMesh(TMeshObjectList* list, std::vector<bool>& listed)
        : TMeshObject(list), listed_(listed) {}
    // Records whether the object still had an owner when it was destroyed. Every entry must be
    // false, meaning the list let go of it first.
    ~TWatchedMesh() override { listed_.push_back(Owner() != nullptr); }
    std::vector<bool>& listed_;
  };
  struct TWatchedGroup : TFGVertexIndexList {
    TWatchedGroup(TFaceGroups* groups, std::vector<bool>& listed)
        : TFGVertexIndexList(groups), listed_(listed) {}
    ~TWatchedGroup() override { listed_.push_back(Owner() != nullptr); }
    std::vector<bool>& listed_;
  };
  const std::function<void(TMeshObjectList&)> ways[] = {
      [](TMeshObjectList& list) { list.Clear(); },
      [](TMeshObjectList& list) { list.Clean(); },
      [](TMeshObjectList& list) { list.Items(0)->FaceGroups().Clear(); },
  };
  // The loop runs one step past the three ways, and that last step leaves the cleanup to the
  // list's destructor.
  for (std::size_t way = 0; way <= std::size(ways); ++way) {
    SCOPED_TRACE(way);
    std::vector<bool> meshes, groups;
    {
      TMeshObjectList list(nullptr);
      for (int i = 0; i < 3; ++i) {
        auto* mesh = new TWatchedMesh(&list, meshes);
        for (int g = 0; g < 2; ++g) new TWatchedGroup(&mesh->FaceGroups(), groups);
      }
      if (way < std::size(ways)) ways[way](list);  // the last way: the list's own end
    }
    // Expects three meshes and six groups, each destroyed after its owner was cleared.
    EXPECT_EQ(meshes, std::vector<bool>(3, false));
    EXPECT_EQ(groups, std::vector<bool>(6, false));
  }
}

TEST(MeshObjectTest, TriangleExtraction) {
  for (int n : {6, 7}) {
    SCOPED_TRACE(n);
    TBaseMeshObject mesh;
    for (int i = 0; i < n; ++i) {
      mesh.Vertices().Add({float(i), 0, 0});
      mesh.Normals().Add({0, float(i), 0});
    }
    TAffineVectorList normals;
    std::unique_ptr<TAffineVectorList> triangles = mesh.ExtractTriangles(&normals);
    // With 6 vertices, two whole triangles come back. With 7, which is not a multiple of 3,
    // nothing comes back at all.
    EXPECT_EQ(triangles->Count(), n % 3 == 0 ? n : 0);
    EXPECT_EQ(normals.Count(), n % 3 == 0 ? n : 0);
    if (n == 6) {
      // The normals list runs in step with the vertices, so normal 5 carries y 5.
      EXPECT_EQ(normals.Get(5).Y, 5);
    }
  }
  // Face groups give their triangles; one naming a missing vertex is left out.
  TMeshObjectList list(nullptr);
  TMeshObject* mesh = AddMesh(list, "m", 4, "");
  auto* group = static_cast<TFGVertexIndexList*>(mesh->FaceGroups().Items(0));
  group->Add(3, 2, 1);
  // Vertex 9 does not exist among the 4 vertices, so this triangle is dropped. That leaves 0-1-2
  // and 3-2-1, six vertices in all.
  group->Add(3, 2, 9);
  TAffineVectorList normals;
  std::unique_ptr<TAffineVectorList> triangles = list.ExtractTriangles(&normals);
  ASSERT_EQ(triangles->Count(), 6);
  EXPECT_EQ(normals.Count(), 6);
  // Entry 3 starts the second triangle, vertex 3 at (3, 6, 9).
  EXPECT_EQ(triangles->Get(3).X, 3);
  EXPECT_EQ(list.TriangleCount(), 3);  // as stored
}

TEST(MeshObjectTest, ListGeometry) {
  TMeshObjectList list(nullptr);
  TAffineVector min, max;
  list.GetExtents(min, max);
  // An empty list gives min at +infinity and max at −infinity.
  EXPECT_TRUE(std::isinf(min.X) && min.X > 0 && std::isinf(max.Z) && max.Z < 0);
  EXPECT_EQ(list.GetBarycenter().X, 0);
  AddMesh(list, "a", 3, "");                         // (0,0,0) (1,2,3) (2,4,6)
  AddMesh(list, "b", 2, "")->Translate({10, 0, 0});  // (10,0,0) (11,2,3)
  list.GetExtents(min, max);
  EXPECT_EQ(min.X, 0);
  EXPECT_EQ(max.X, 11);
  EXPECT_EQ(max.Z, 6);
  const TAffineVector b = list.GetBarycenter();
  // The barycentre is the mean of all five vertices: x sums to 0+1+2+10+11 = 24 and y to 0+2+4+0+2
  // = 8, each divided by 5.
  EXPECT_FLOAT_EQ(b.X, 24.0f / 5);
  EXPECT_FLOAT_EQ(b.Y, 8.0f / 5);
  list.Translate({0, 0, -1});
  list.Scale({2, 1, 1});
  // (11, 2, 3) is moved to (11, 2, 2) and then scaled to (22, 2, 2).
  EXPECT_EQ(list.Items(1)->Vertices().Get(1).X, 22);
  EXPECT_EQ(list.Items(1)->Vertices().Get(1).Z, 2);
  // The normal (0, 0, 1) keeps z 1 through the move and the x scaling.
  EXPECT_EQ(list.Items(1)->Normals().Get(1).Z, 1);
}

}  // namespace
}  // namespace kv::meshes
