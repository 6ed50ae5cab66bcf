// Face groups: material names, triangle indices, their archive and their drawing.
#include "meshes/FaceGroups.h"

#include <GL/gl.h>

#include <vector>

#include "scene/GLContext.h"
#include "scene/GLMaterial.h"
#include "scene/XOpenGL.h"

namespace kv::meshes {
using namespace kv::scene;

TFaceGroup::TFaceGroup(TFaceGroups* owner) : owner_(owner) {
  // From here on the owner's list holds this group and frees it.
  if (owner_) owner_->Add(this);
}

TFaceGroup::~TFaceGroup() {
  // Freed by someone else while listed: leave the list without being freed by it again. A list
  // freeing its items has let go of them, so none looks for itself there.
  if (owner_) {
    const int i = owner_->IndexOf(this);
    // Extract gives the entry back as an owner; release drops that ownership, so the group already
    // being destroyed is not freed a second time.
    if (i >= 0) (void)owner_->Extract(i).release();
  }
}

TMeshObject* TFaceGroup::Mesh() const { return owner_ ? owner_->Owner() : nullptr; }

const TFaceGroupsVertexData* TFaceGroup::VertexData() const {
  // Returns nil when there is no owner or when the owner has no vertex list. Drawing and triangle
  // collection then do nothing.
  return owner_ && owner_->VertexData().Vertices ? &owner_->VertexData() : nullptr;
}

void TFaceGroup::WriteToFiler(TVirtualWriter* writer) const {
  TPersistentObject::WriteToFiler(writer);
  writer->WriteInteger(0);  // archive version
  writer->WriteString(materialName_);
  writer->WriteInteger(lightMapIndex_);
}

void TFaceGroup::ReadFromFiler(TVirtualReader* reader) {
  TPersistentObject::ReadFromFiler(reader);
  const int version = reader->ReadInteger();
  // Only version 0 is accepted, the only one WriteToFiler writes.
  if (version != 0) RaiseFilerException(version);
  materialName_ = reader->ReadString();
  lightMapIndex_ = reader->ReadInteger();
}

bool TFGVertexIndexList::TriangleInRange(int i, int vertexCount) const {
  for (int k = 0; k < 3; ++k) {
    // Reads entries i, i + 1 and i + 2. Callers pass only an i whose whole triangle lies within
    // the list.
    const std::int32_t v = vertexIndices_.Get(i + k);
    if (v < 0 || v >= vertexCount) return false;
  }
  return true;
}

void TFGVertexIndexList::BuildList(TRenderContextInfo&) const {
  const TFaceGroupsVertexData* mesh = VertexData();
  if (!mesh) return;
  const int vertexCount = mesh->Vertices->Count();
  // Leftover indices that do not make a whole triangle are ignored. Example: 8 indices give 6,
  // which is two triangles.
  const int indexCount = vertexIndices_.Count() - vertexIndices_.Count() % 3;
  // When there is nothing to draw, no client state is touched.
  if (vertexCount == 0 || indexCount == 0) return;

  // The indices as GL takes them; a triangle naming a vertex the mesh lacks is left out.
  std::vector<GLuint> indices;
  indices.reserve(static_cast<std::size_t>(indexCount));
  for (int i = 0; i < indexCount; i += 3)
    if (TriangleInRange(i, vertexCount))
      for (int k = 0; k < 3; ++k) indices.push_back(static_cast<GLuint>(vertexIndices_.Get(i + k)));
  // Every triangle named a vertex the mesh lacks.
  if (indices.empty()) return;

  // Normals and texture coordinates are used only when there is one for each vertex, so every
  // index that passed the range check finds an entry in them.
  const bool withNormals = mesh->Normals->Count() >= vertexCount;
  const bool withTexCoords = mesh->TexCoords->Count() >= vertexCount;
  const TGLFunctions& gl = GL();
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(3, GL_FLOAT, 0, mesh->Vertices->ItemAddress(0));
  if (withNormals) {
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.NormalPointer(GL_FLOAT, 0, mesh->Normals->ItemAddress(0));
  }
  if (withTexCoords) {
    // S and T of each three-float texture coordinate, to the units the material feeds.
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    xglTexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), mesh->TexCoords->ItemAddress(0));
  }
  gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                  indices.data());
  // Client arrays are no display-list state: the draw above copied what it needed.
  if (withTexCoords) xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Each state is disabled only if it was enabled above, so no client array is left on for later
  // drawing.
  if (withNormals) gl.DisableClientState(GL_NORMAL_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
}

void TFGVertexIndexList::AddToTriangles(TAffineVectorList& triangles,
                                        TAffineVectorList* normals) const {
  const TFaceGroupsVertexData* mesh = VertexData();
  if (!mesh) return;
  const int vertexCount = mesh->Vertices->Count();
  // Normals are appended only when a list was given and the mesh has one for every vertex.
  // Otherwise only positions are added.
  const bool withNormals = normals && mesh->Normals->Count() >= vertexCount;
  const int indexCount = vertexIndices_.Count() - vertexIndices_.Count() % 3;
  for (int i = 0; i < indexCount; i += 3) {
    // A skipped triangle adds nothing to either list, so triangles and normals stay paired three
    // by three.
    if (!TriangleInRange(i, vertexCount)) continue;
    for (int k = 0; k < 3; ++k) {
      const int v = vertexIndices_.Get(i + k);
      triangles.Add(mesh->Vertices->Get(v));
      if (withNormals) normals->Add(mesh->Normals->Get(v));
    }
  }
}

void TFGVertexIndexList::WriteToFiler(TVirtualWriter* writer) const {
  TFaceGroup::WriteToFiler(writer);
  writer->WriteInteger(0);  // archive version
  // The index list's own archive follows this class's version number.
  vertexIndices_.WriteToFiler(writer);
}

void TFGVertexIndexList::ReadFromFiler(TVirtualReader* reader) {
  TFaceGroup::ReadFromFiler(reader);
  const int version = reader->ReadInteger();
  if (version != 0) RaiseFilerException(version);
  vertexIndices_.ReadFromFiler(reader);
  // The mesh's vertices are read before its face groups: every index must name one of them.
  const TFaceGroupsVertexData* mesh = VertexData();
  // Without a mesh the count is 0, so any index at all fails the check. An empty list still
  // passes.
  const int vertexCount = mesh ? mesh->Vertices->Count() : 0;
  for (int i = 0; i < vertexIndices_.Count(); ++i) {
    const std::int32_t v = vertexIndices_.Get(i);
    if (v < 0 || v >= vertexCount)
      throw EFilerException("TFGVertexIndexList : vertex index " + std::to_string(v) +
                            " out of range");
  }
}

// The items are let go first, so each item's destructor finds Owner() nil and does not search the
// list.
TFaceGroups::~TFaceGroups() { LetGoOfItems(); }

void TFaceGroups::Clear() {
  // Runs before the base class frees the items, for the same reason as in the destructor. Clean
  // below does the same.
  LetGoOfItems();
  TPersistentObjectList::Clear();
}

void TFaceGroups::Clean() {
  LetGoOfItems();
  TPersistentObjectList::Clean();
}

void TFaceGroups::LetGoOfItems() {
  for (int i = 0; i < Count(); ++i)
    if (auto* group = dynamic_cast<TFaceGroup*>(Get(i))) group->owner_ = nullptr;
}

void TFaceGroups::AfterObjectCreatedByReader(TPersistentObject* item) {
  auto* group = dynamic_cast<TFaceGroup*>(item);
  if (!group) throw EFilerException("TFaceGroups : " + item->ClassName() + " is no face group");
  // Gives the item read this list as its owner, so its Mesh and VertexData reach this list's mesh.
  group->owner_ = this;
}

// Reading appends to the items already listed. An empty entry makes the read fail.
void TFaceGroups::ReadFromFiler(TVirtualReader* reader) { ReadItemsOnly(*this, reader); }

void TFaceGroup::PrepareMaterialCache(TGLMaterialLibrary* library) {
  // The material is looked up by name only once, here. A later rename of the group or of the
  // library material shows only after the cache is prepared again.
  materialCache_ = TGLMaterialLibrary::LibMaterialByName(library, materialName_);
}

void TFaceGroups::PrepareMaterialCache(TGLMaterialLibrary* library) {
  for (int i = 0; i < Count(); ++i) Items(i)->PrepareMaterialCache(library);
}

void TFaceGroups::DropMaterialCache() {
  for (int i = 0; i < Count(); ++i)
    if (TFaceGroup* g = Items(i)) g->DropMaterialCache();
}

}  // namespace kv::meshes
