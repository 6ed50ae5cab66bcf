// Mesh objects: named vertex and normal lists (TBaseMeshObject), the full mesh object with
// texture coordinates, colours and face groups that formats fill (TMeshObject), and the list of
// them that a base mesh owns and the native mesh file streams (TMeshObjectList). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meshes/FaceGroups.h"
#include "scene/VectorLists.h"

namespace kv::scene {
class TGLMaterialLibrary;
}  // namespace kv::scene

namespace kv::meshes {

class TMeshObjectList;
class TGLBaseMesh;

// Archive (after the persistent-object part): integer 1 (version), string name, the vertex
// list, the normal list, Boolean visible. Version 0 has no visible flag (read as True).
class TBaseMeshObject : public scene::TPersistentObject {
 public:
  KV_PERSISTENT_OBJECT(TBaseMeshObject)
  TBaseMeshObject() = default;
  TBaseMeshObject(const TBaseMeshObject&) = delete;
  TBaseMeshObject& operator=(const TBaseMeshObject&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  scene::TAffineVectorList& Vertices() { return vertices_; }
  const scene::TAffineVectorList& Vertices() const { return vertices_; }
  scene::TAffineVectorList& Normals() { return normals_; }
  const scene::TAffineVectorList& Normals() const { return normals_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // Empties the geometry (normals and vertices).
  virtual void Clear();
  // A copy of the vertices when their count is a multiple of 3 (normals, when given, receives
  // a copy of the normals then), else an empty list. The caller owns the result.
  virtual std::unique_ptr<scene::TAffineVectorList> ExtractTriangles(
      scene::TAffineVectorList* normals = nullptr) const;
  // Adds offset to every vertex.
  void Translate(const scene::TAffineVector& offset) { vertices_.Translate(offset); }
  // The box of the vertices; no vertices: min +infinity, max -infinity.
  void GetExtents(scene::TAffineVector& min, scene::TAffineVector& max) const {
    vertices_.GetExtents(min, max);
  }
  // Adds the sum of the vertices to sum and their count to count.
  void ContributeToBarycenter(scene::TAffineVector& sum, int& count) const;

  void WriteToFiler(scene::TVirtualWriter* writer) const override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;

 private:
  std::string name_;
  scene::TAffineVectorList vertices_;
  scene::TAffineVectorList normals_;
  bool visible_ = true;
};

// How a mesh object's geometry is given: only the face-group mode is drawn; other values are
// kept and stored.
enum TMeshObjectMode : std::uint8_t { momFaceGroups = 0, momTriangles = 1, momTriangleStrip = 2 };
// Rendering option bits: kept and stored, no effect on drawing.
using TMeshObjectRenderingOptions = std::uint8_t;

// Archive (after the base part): integer 2 (version); texture coordinates, light-map texture
// coordinates, colours, face groups; integer mode; integer 1 and the one raw byte of rendering
// options; integer count of extra texture-coordinate lists and each list; integer binormals
// index; integer tangents index. Versions 0 (no light-map coordinates) and 1 (nothing after the
// options) are read too.
class TMeshObject : public TBaseMeshObject {
 public:
  KV_PERSISTENT_OBJECT(TMeshObject)
  TMeshObject();
  // Appends itself to owner, which frees it; nil: the caller owns it.
  explicit TMeshObject(TMeshObjectList* owner);
  // Freed by someone else while listed, leaves the owner's list (without being freed by it a
  // second time). A list freeing it has let go of it first: Owner() is then nil.
  ~TMeshObject() override;

  TMeshObjectList* Owner() const { return owner_; }
  scene::TAffineVectorList& TexCoords() { return texCoords_; }
  const scene::TAffineVectorList& TexCoords() const { return texCoords_; }
  scene::TTexPointList& LightMapTexCoords() { return lightMapTexCoords_; }
  const scene::TTexPointList& LightMapTexCoords() const { return lightMapTexCoords_; }
  scene::TVectorList& Colors() { return colors_; }
  const scene::TVectorList& Colors() const { return colors_; }
  TFaceGroups& FaceGroups() { return *faceGroups_; }
  const TFaceGroups& FaceGroups() const { return *faceGroups_; }
  TMeshObjectMode Mode() const { return mode_; }
  void SetMode(TMeshObjectMode mode) { mode_ = mode; }
  TMeshObjectRenderingOptions RenderingOptions() const { return renderingOptions_; }
  void SetRenderingOptions(TMeshObjectRenderingOptions options) { renderingOptions_ = options; }
  // The extra texture-coordinate list at index (>= 0), made (with those before it) when missing.
  scene::TVectorList& TexCoordsEx(int index);
  int TexCoordsExCount() const { return static_cast<int>(texCoordsEx_.size()); }
  int BinormalsTexCoordIndex() const { return binormalsTexCoordIndex_; }
  void SetBinormalsTexCoordIndex(int index) { binormalsTexCoordIndex_ = index; }
  int TangentsTexCoordIndex() const { return tangentsTexCoordIndex_; }
  void SetTangentsTexCoordIndex(int index) { tangentsTexCoordIndex_ = index; }

  // The base geometry, texture coordinates, light-map coordinates, colours and face groups.
  void Clear() override;
  // In the face-group mode: the triangles of the face groups; otherwise the base rule.
  std::unique_ptr<scene::TAffineVectorList> ExtractTriangles(
      scene::TAffineVectorList* normals = nullptr) const override;
  // The triangles drawn: those of the face groups in the face-group mode, else none.
  int TriangleCount() const;

  void WriteToFiler(scene::TVirtualWriter* writer) const override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;

 private:
  friend class TMeshObjectList;
  TMeshObjectList* owner_ = nullptr;  // lists this object; not owned
  scene::TAffineVectorList texCoords_;
  scene::TTexPointList lightMapTexCoords_;
  scene::TVectorList colors_;
  std::unique_ptr<TFaceGroups> faceGroups_;
  TMeshObjectMode mode_ = momFaceGroups;
  TMeshObjectRenderingOptions renderingOptions_ = 0;
  std::vector<std::unique_ptr<scene::TVectorList>> texCoordsEx_;
  int binormalsTexCoordIndex_ = 2;
  int tangentsTexCoordIndex_ = 1;
};

// The mesh objects of a base mesh, in drawing order; owns them. Its archive is that of the
// persistent-object list; every item read must be a mesh object.
class TMeshObjectList : public scene::TPersistentObjectList {
 public:
  std::string ClassName() const override { return "TMeshObjectList"; }
  std::unique_ptr<scene::TPersistentObject> NewInstance() const override {
    return std::make_unique<TMeshObjectList>(nullptr);
  }
  explicit TMeshObjectList(TGLBaseMesh* owner)
      : scene::TPersistentObjectList(scene::TItemOwnership::Owned), owner_(owner) {}
  // The items are let go before they are freed, so that none looks for itself in the list
  // (each would read the whole list: freeing n objects took time in n squared).
  ~TMeshObjectList() override;
  void Clear() override;
  void Clean() override;
  TGLBaseMesh* Owner() const { return owner_; }
  TMeshObject* Items(int index) const { return static_cast<TMeshObject*>(Get(index)); }

  // The union of the objects' boxes; empty: min +infinity, max -infinity.
  void GetExtents(scene::TAffineVector& min, scene::TAffineVector& max) const;
  // The mean of all vertices of all objects; null without vertices.
  scene::TAffineVector GetBarycenter() const;
  void Translate(const scene::TAffineVector& offset);
  // Every object's vertices scaled component-wise.
  void Scale(const scene::TAffineVector& factors);
  int TriangleCount() const;
  // All objects' triangles, in list order; the caller owns the result.
  std::unique_ptr<scene::TAffineVectorList> ExtractTriangles(
      scene::TAffineVectorList* normals = nullptr) const;
  void PrepareMaterialCache(scene::TGLMaterialLibrary* library);
  void DropMaterialCache();

  void AfterObjectCreatedByReader(scene::TPersistentObject* item) override;
  void ReadFromFiler(scene::TVirtualReader* reader) override;

 private:
  // Every listed mesh object forgets its owner.
  void LetGoOfItems();

  TGLBaseMesh* owner_;  // not owned
};

}  // namespace kv::meshes
