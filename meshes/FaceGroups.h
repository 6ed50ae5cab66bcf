// Face groups of a mesh object: each names a library material and lists the mesh's vertices
// of its triangles, three indices a triangle. The base mesh draws every face group with its
// named material. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/RenderContextInfo.h"
#include "scene/VectorLists.h"

namespace kv::scene {
class TGLLibMaterial;
class TGLMaterialLibrary;
}  // namespace kv::scene

namespace kv::meshes {

class TMeshObject;
class TFaceGroups;
struct TFaceGroupsVertexData;

// Archive (after the persistent-object part): integer 0 (version), string material name,
// integer light-map material index.
class TFaceGroup : public scene::TPersistentObject {
 public:
  KV_PERSISTENT_OBJECT(TFaceGroup)
  TFaceGroup() = default;
  // Appends itself to owner (which frees it); nil: the caller owns it.
  explicit TFaceGroup(TFaceGroups* owner);
  // Freed by someone else while listed, leaves the owner's list. A list freeing it has let go
  // of it first: Owner() is then nil.
  ~TFaceGroup() override;
  TFaceGroup(const TFaceGroup&) = delete;
  TFaceGroup& operator=(const TFaceGroup&) = delete;

  TFaceGroups* Owner() const { return owner_; }
  // The mesh object whose vertices the indices name (nil without an owner).
  TMeshObject* Mesh() const;
  const std::string& MaterialName() const { return materialName_; }
  void SetMaterialName(const std::string& name) { materialName_ = name; }
  // -1: none.
  int LightMapIndex() const { return lightMapIndex_; }
  void SetLightMapIndex(int index) { lightMapIndex_ = index; }
  // The library material found by name while the owner list's cache is prepared, else nil.
  scene::TGLLibMaterial* MaterialCache() const { return materialCache_; }

  void PrepareMaterialCache(scene::TGLMaterialLibrary* library);
  void DropMaterialCache() { materialCache_ = nullptr; }
  // Emits the group's triangles (vertices of the mesh, its normals and texture coordinates when
  // it has one for every vertex); triangles naming a vertex the mesh lacks are left out.
  // The base group has no triangles.
  virtual void BuildList(scene::TRenderContextInfo& rci) const {}
  // Appends the group's triangles as vertex triples (and their normals when normals is given
  // and the mesh has them); out-of-range triangles are left out.
  virtual void AddToTriangles(scene::TAffineVectorList& triangles,
                              scene::TAffineVectorList* normals = nullptr) const {}
  virtual int TriangleCount() const { return 0; }

  void WriteToFiler(scene::TVirtualWriter* writer) const override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;

 protected:
  // The vertex data of the mesh whose face groups list this group; nil without one.
  const TFaceGroupsVertexData* VertexData() const;

 private:
  friend class TFaceGroups;
  TFaceGroups* owner_ = nullptr;  // lists this group; not owned
  std::string materialName_;
  int lightMapIndex_ = -1;
  scene::TGLLibMaterial* materialCache_ = nullptr;  // not owned
};

// A face group of indexed triangles. Archive: the face-group part, integer 0 (version), then
// the index list's archive. Reading checks every index against the mesh's vertex count.
class TFGVertexIndexList : public TFaceGroup {
 public:
  KV_PERSISTENT_OBJECT(TFGVertexIndexList)
  TFGVertexIndexList() = default;
  explicit TFGVertexIndexList(TFaceGroups* owner) : TFaceGroup(owner) {}
  scene::TIntegerList& VertexIndices() { return vertexIndices_; }
  const scene::TIntegerList& VertexIndices() const { return vertexIndices_; }
  // Appends one triangle.
  void Add(int a, int b, int c) { vertexIndices_.AddTriple(a, b, c); }

  void BuildList(scene::TRenderContextInfo& rci) const override;
  void AddToTriangles(scene::TAffineVectorList& triangles,
                      scene::TAffineVectorList* normals = nullptr) const override;
  int TriangleCount() const override { return vertexIndices_.Count() / 3; }

  void WriteToFiler(scene::TVirtualWriter* writer) const override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;

 private:
  // True when the triangle at index i (a multiple of 3) names vertices the mesh has.
  bool TriangleInRange(int i, int vertexCount) const;
  scene::TIntegerList vertexIndices_;
};

// Reads list's archive (appending); every empty entry is dropped, and when there was one the
// read fails with EFilerException. Shared by the lists of mesh objects and face groups.
void ReadItemsOnly(scene::TPersistentObjectList& list, scene::TVirtualReader* reader);

// What the face groups of a mesh object read of it: its vertices, normals and texture
// coordinates (lists the mesh object keeps for as long as it keeps its face groups). Nil lists
// stand for a list without a mesh.
struct TFaceGroupsVertexData {
  const scene::TAffineVectorList* Vertices = nullptr;
  const scene::TAffineVectorList* Normals = nullptr;
  const scene::TAffineVectorList* TexCoords = nullptr;
};

// The face groups of one mesh object; owns them.
class TFaceGroups : public scene::TPersistentObjectList {
 public:
  std::string ClassName() const override { return "TFaceGroups"; }
  std::unique_ptr<scene::TPersistentObject> NewInstance() const override {
    return std::make_unique<TFaceGroups>(nullptr, TFaceGroupsVertexData{});
  }
  // owner's vertex data must name the lists of owner (nil owner: no data).
  TFaceGroups(TMeshObject* owner, const TFaceGroupsVertexData& data)
      : scene::TPersistentObjectList(scene::TItemOwnership::Owned), owner_(owner), data_(data) {}
  // The items are let go before they are freed, so that none looks for itself in the list
  // (each would read the whole list).
  ~TFaceGroups() override;
  void Clear() override;
  void Clean() override;
  TMeshObject* Owner() const { return owner_; }
  const TFaceGroupsVertexData& VertexData() const { return data_; }
  TFaceGroup* Items(int index) const { return static_cast<TFaceGroup*>(Get(index)); }
  // Every item read must be a face group (EFilerException otherwise).
  void AfterObjectCreatedByReader(scene::TPersistentObject* item) override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;
  void PrepareMaterialCache(scene::TGLMaterialLibrary* library);
  void DropMaterialCache();

 private:
  // Every listed face group forgets its owner.
  void LetGoOfItems();

  TMeshObject* owner_;          // not owned
  TFaceGroupsVertexData data_;  // owner_'s lists
};

}  // namespace kv::meshes
