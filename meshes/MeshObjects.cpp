// Mesh objects and their list: geometry, archives, extents and barycentre.
#include "meshes/MeshObjects.h"

#include <limits>

#include "scene/SceneBase.h"

namespace kv::meshes {
using namespace kv::scene;

// --- TBaseMeshObject ---

void TBaseMeshObject::Clear() {
  normals_.Clear();
  vertices_.Clear();
}

std::unique_ptr<TAffineVectorList> TBaseMeshObject::ExtractTriangles(
    TAffineVectorList* normals) const {
  auto result = std::make_unique<TAffineVectorList>();
  // A count that is not a multiple of 3 cannot form whole triangles, so the result stays empty and
  // normals is left untouched; for example, 7 vertices give an empty list.
  if (vertices_.Count() % 3 == 0) {
    result->Assign(&vertices_);
    if (normals) normals->Assign(&normals_);
  }
  return result;
}

void TBaseMeshObject::ContributeToBarycenter(TAffineVector& sum, int& count) const {
  // Raw sums rather than a mean are passed on, so the list can weight every vertex equally across
  // objects of different sizes.
  AddAffineVector(sum, vertices_.Sum());
  count += vertices_.Count();
}

// The visible flag goes last, so a version-0 archive, which ends after the normals, still reads.
void TBaseMeshObject::WriteToFiler(TVirtualWriter* writer) const {
  TPersistentObject::WriteToFiler(writer);
  writer->WriteInteger(1);  // archive version
  writer->WriteString(name_);
  vertices_.WriteToFiler(writer);
  normals_.WriteToFiler(writer);
  writer->WriteBoolean(visible_);
}

void TBaseMeshObject::ReadFromFiler(TVirtualReader* reader) {
  TPersistentObject::ReadFromFiler(reader);
  const int version = reader->ReadInteger();
  if (version != 0 && version != 1) RaiseFilerException(version);
  name_ = reader->ReadString();
  vertices_.ReadFromFiler(reader);
  normals_.ReadFromFiler(reader);
  visible_ = version == 1 ? reader->ReadBoolean() : true;
}

// --- TMeshObject ---

TMeshObject::TMeshObject()
    : faceGroups_(std::make_unique<TFaceGroups>(
          this, TFaceGroupsVertexData{&Vertices(), &Normals(), &texCoords_})) {}

// Delegating first builds the face groups; once added, the owning list frees this object, so the
// caller must not delete it.
TMeshObject::TMeshObject(TMeshObjectList* owner) : TMeshObject() {
  owner_ = owner;
  if (owner_) owner_->Add(this);
}

TMeshObject::~TMeshObject() {
  // The face groups go first, as they were built pointing at this object's vertex, normal and
  // texture-coordinate lists.
  faceGroups_.reset();
  // Freed by someone else while listed: leave the list without being freed by it again. A list
  // freeing its items has let go of them, so none looks for itself there.
  if (owner_) {
    const int i = owner_->IndexOf(this);
    // Extract hands back ownership of the entry; releasing it keeps that pointer from deleting
    // this object again while it is already being destroyed.
    if (i >= 0) (void)owner_->Extract(i).release();
  }
}

// The list grows on demand: asking for index 3 with one list present appends three empty lists, so
// indexes 0 to 3 all exist.
TVectorList& TMeshObject::TexCoordsEx(int index) {
  SceneAssert(index >= 0, "GLVectorFileObjects");
  while (TexCoordsExCount() <= index) texCoordsEx_.push_back(std::make_unique<TVectorList>());
  return *texCoordsEx_[static_cast<std::size_t>(index)];
}

void TMeshObject::Clear() {
  TBaseMeshObject::Clear();
  faceGroups_->Clear();
  colors_.Clear();
  texCoords_.Clear();
  lightMapTexCoords_.Clear();
  // The extra lists are emptied but kept, so TexCoordsExCount does not change.
  for (auto& list : texCoordsEx_) list->Clear();
}

std::unique_ptr<TAffineVectorList> TMeshObject::ExtractTriangles(TAffineVectorList* normals) const {
  if (mode_ != momFaceGroups) return TBaseMeshObject::ExtractTriangles(normals);
  auto result = std::make_unique<TAffineVectorList>();
  // normals is cleared first because each face group appends to it.
  if (normals) normals->Clear();
  for (int i = 0; i < faceGroups_->Count(); ++i)
    faceGroups_->Items(i)->AddToTriangles(*result, normals);
  return result;
}

int TMeshObject::TriangleCount() const {
  if (mode_ != momFaceGroups) return 0;
  int count = 0;
  for (int i = 0; i < faceGroups_->Count(); ++i) count += faceGroups_->Items(i)->TriangleCount();
  return count;
}

void TMeshObject::WriteToFiler(TVirtualWriter* writer) const {
  TBaseMeshObject::WriteToFiler(writer);
  writer->WriteInteger(2);  // archive version
  texCoords_.WriteToFiler(writer);
  lightMapTexCoords_.WriteToFiler(writer);
  colors_.WriteToFiler(writer);
  faceGroups_->WriteToFiler(writer);
  writer->WriteInteger(mode_);
  // The size goes before the raw byte, so ReadFromFiler can assert the option set still has that
  // width.
  writer->WriteInteger(sizeof renderingOptions_);
  writer->Write(&renderingOptions_, sizeof renderingOptions_);
  writer->WriteInteger(TexCoordsExCount());
  for (const auto& list : texCoordsEx_) list->WriteToFiler(writer);
  writer->WriteInteger(binormalsTexCoordIndex_);
  writer->WriteInteger(tangentsTexCoordIndex_);
}

void TMeshObject::ReadFromFiler(TVirtualReader* reader) {
  TBaseMeshObject::ReadFromFiler(reader);
  const int version = reader->ReadInteger();
  // Versions 0 to 2 are accepted; each older version lacks the fields that are guarded below.
  if (version < 0 || version > 2) RaiseFilerException(version);
  texCoords_.ReadFromFiler(reader);
  if (version >= 1)
    lightMapTexCoords_.ReadFromFiler(reader);
  else
    lightMapTexCoords_.Clear();
  colors_.ReadFromFiler(reader);
  faceGroups_->Clear();
  faceGroups_->ReadFromFiler(reader);
  const int mode = reader->ReadInteger();
  // This is checked before the cast, since the enum is one byte; values 3 to 255 are accepted and
  // kept as they are.
  if (mode < 0 || mode > 255) throw EFilerException("TMeshObject : mode out of range");
  mode_ = static_cast<TMeshObjectMode>(mode);
  // The options are a one-byte set stored raw after its size.
  SceneAssert(reader->ReadInteger() == sizeof renderingOptions_, "GLVectorFileObjects");
  reader->Read(&renderingOptions_, sizeof renderingOptions_);
  // Defaults are restored first, so a version 0 or 1 archive, which has no extra lists or indexes,
  // leaves binormals at 2 and tangents at 1.
  texCoordsEx_.clear();
  binormalsTexCoordIndex_ = 2;
  tangentsTexCoordIndex_ = 1;
  if (version >= 2) {
    const int count = reader->ReadInteger();
    // Each list takes several bytes: a count beyond the bytes left is a damaged file.
    if (count < 0 || count > reader->Remaining())
      throw EFilerException("TMeshObject : bad count of texture-coordinate lists");
    // Since the vector was cleared above, each TexCoordsEx(i) call appends exactly one empty list.
    for (int i = 0; i < count; ++i) TexCoordsEx(i).ReadFromFiler(reader);
    binormalsTexCoordIndex_ = reader->ReadInteger();
    tangentsTexCoordIndex_ = reader->ReadInteger();
  }
}

// --- TMeshObjectList ---

void ReadItemsOnly(TPersistentObjectList& list, TVirtualReader* reader) {
  // An archive may hold empty entries; the lists here never do, whether the read ends well or
  // not, so that a half-read list is still safe to walk.
  auto dropEmpty = [&list] {
    bool found = false;
    // Walking backwards means a deletion never shifts entries that are still to be checked.
    for (int i = list.Count() - 1; i >= 0; --i)
      if (!list.Get(i)) {
        list.Delete(i);
        found = true;
      }
    return found;
  };
  try {
    list.TPersistentObjectList::ReadFromFiler(reader);
  } catch (...) {
    dropEmpty();
    throw;
  }
  // A read that succeeded but held empty entries still fails, after they are removed.
  if (dropEmpty()) throw EFilerException(list.ClassName() + " : an empty entry");
}

// Items are let go before the base frees them, so no destructor searches the list for itself.
TMeshObjectList::~TMeshObjectList() { LetGoOfItems(); }

void TMeshObjectList::Clear() {
  LetGoOfItems();
  TPersistentObjectList::Clear();
}

void TMeshObjectList::Clean() {
  LetGoOfItems();
  TPersistentObjectList::Clean();
}

void TMeshObjectList::LetGoOfItems() {
  for (int i = 0; i < Count(); ++i)
    if (auto* mesh = dynamic_cast<TMeshObject*>(Get(i))) mesh->owner_ = nullptr;
}

void TMeshObjectList::GetExtents(TAffineVector& min, TAffineVector& max) const {
  constexpr float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  // With these starting values, an empty list gives min above max; any real coordinate replaces
  // them at its first comparison.
  max = {-inf, -inf, -inf};
  for (int i = 0; i < Count(); ++i) {
    TAffineVector lo, hi;
    Items(i)->GetExtents(lo, hi);
    for (int k = 0; k < 3; ++k) {
      if (lo[k] < min[k]) min[k] = lo[k];
      if (hi[k] > max[k]) max[k] = hi[k];
    }
  }
}

TAffineVector TMeshObjectList::GetBarycenter() const {
  TAffineVector sum{0, 0, 0};
  int count = 0;
  for (int i = 0; i < Count(); ++i) Items(i)->ContributeToBarycenter(sum, count);
  // This is the mean over every vertex: objects with 2 and 6 vertices give each vertex a weight of
  // 1/8. With no vertices, the zero sum is returned.
  if (count > 0) ScaleAffineVector(sum, 1.0f / static_cast<float>(count));
  return sum;
}

void TMeshObjectList::Translate(const TAffineVector& offset) {
  for (int i = 0; i < Count(); ++i) Items(i)->Translate(offset);
}

void TMeshObjectList::Scale(const TAffineVector& factors) {
  // Only vertices are scaled; normals and texture coordinates keep their values.
  for (int i = 0; i < Count(); ++i) Items(i)->Vertices().ScaleByVector(factors);
}

int TMeshObjectList::TriangleCount() const {
  int count = 0;
  for (int i = 0; i < Count(); ++i) count += Items(i)->TriangleCount();
  return count;
}

std::unique_ptr<TAffineVectorList> TMeshObjectList::ExtractTriangles(
    TAffineVectorList* normals) const {
  auto result = std::make_unique<TAffineVectorList>();
  if (normals) normals->Clear();
  TAffineVectorList itemNormals;
  for (int i = 0; i < Count(); ++i) {
    std::unique_ptr<TAffineVectorList> part =
        Items(i)->ExtractTriangles(normals ? &itemNormals : nullptr);
    result->AddList(part.get());
    if (normals) normals->AddList(&itemNormals);
  }
  return result;
}

void TMeshObjectList::PrepareMaterialCache(TGLMaterialLibrary* library) {
  for (int i = 0; i < Count(); ++i) Items(i)->FaceGroups().PrepareMaterialCache(library);
}

void TMeshObjectList::DropMaterialCache() {
  for (int i = 0; i < Count(); ++i) Items(i)->FaceGroups().DropMaterialCache();
}

void TMeshObjectList::AfterObjectCreatedByReader(TPersistentObject* item) {
  auto* mesh = dynamic_cast<TMeshObject*>(item);
  // Anything other than a mesh object stops the read; a mesh object is pointed back at this list,
  // so its destructor can find and leave it.
  if (!mesh) throw EFilerException("TMeshObjectList : " + item->ClassName() + " is no mesh object");
  mesh->owner_ = this;
}

void TMeshObjectList::ReadFromFiler(TVirtualReader* reader) { ReadItemsOnly(*this, reader); }

}  // namespace kv::meshes
