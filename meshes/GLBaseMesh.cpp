// The base mesh: load, save and add roads, scaling and centring, library links and drawing.
#include "meshes/GLBaseMesh.h"

#include <GL/gl.h>

#include "platform/Streams.h"
#include "scene/GLMaterial.h"
#include "scene/GLMatrixScope.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::meshes {
using namespace kv::scene;

TGLBaseMesh::TGLBaseMesh(TComponent* owner)
    : TGLWorldObject(owner),
      autoScaling_(std::make_unique<TGLCoordinates>(this, TVector{1, 1, 1, 1}, csPoint)),
      meshObjects_(std::make_unique<TMeshObjectList>(this)),
      skeleton_(std::make_unique<TSkeleton>()) {
  // Face groups set material colours of their own: the renderer forgets its cached ones after.
  SetObjectStyle(ObjectStyle() | osResetsStateCache);
}

TGLBaseMesh::~TGLBaseMesh() {
  DropMaterialLibraryCache();
  SetLibraryLink(materialLibrary_, nullptr);
  SetLibraryLink(lightmapLibrary_, nullptr);
}

// --- settings ---

void TGLBaseMesh::SetLibraryLink(TGLMaterialLibrary*& slot, TGLMaterialLibrary* library) {
  if (slot) slot->RemoveFreeNotification(this);
  slot = library;
  if (slot) slot->FreeNotification(this);
}

void TGLBaseMesh::SetMaterialLibrary(TGLMaterialLibrary* library) {
  if (library == materialLibrary_) return;
  DropMaterialLibraryCache();
  if (materialLibrary_) DestroyHandle();
  SetLibraryLink(materialLibrary_, library);
  StructureChanged();
}

void TGLBaseMesh::SetLightmapLibrary(TGLMaterialLibrary* library) {
  if (library == lightmapLibrary_) return;
  if (lightmapLibrary_) DestroyHandle();
  SetLibraryLink(lightmapLibrary_, library);
  StructureChanged();
}

void TGLBaseMesh::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove) {
    // The library is going: forget it without calling back into it.
    if (component == materialLibrary_) {
      DropMaterialLibraryCache();
      materialLibrary_ = nullptr;
      StructureChanged();
    }
    if (component == lightmapLibrary_) {
      lightmapLibrary_ = nullptr;
      StructureChanged();
    }
  }
  TGLWorldObject::Notification(component, operation);
}

void TGLBaseMesh::PrepareMaterialLibraryCache() {
  DropMaterialLibraryCache();
  meshObjects_->PrepareMaterialCache(materialLibrary_);
  materialLibraryCachesPrepared_ = true;
}

void TGLBaseMesh::DropMaterialLibraryCache() {
  if (!materialLibraryCachesPrepared_) return;
  meshObjects_->DropMaterialCache();
  materialLibraryCachesPrepared_ = false;
}

void TGLBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation value) {
  if (value == normalsOrientation_) return;
  normalsOrientation_ = value;
  StructureChanged();
}

void TGLBaseMesh::SetUseMeshMaterials(bool value) {
  if (value == useMeshMaterials_) return;
  useMeshMaterials_ = value;
  StructureChanged();
}

void TGLBaseMesh::SetOverlaySkeleton(bool value) {
  if (value == overlaySkeleton_) return;
  overlaySkeleton_ = value;
  NotifyChange(this);
}

// --- load, save, add ---

// A format's tie to the mesh that owns it lives here, beside the mesh, so that the format
// registry below knows no mesh.
TVectorFile::TVectorFile(TPersistent* owner) : TDataFile(owner) {
  SceneAssert(dynamic_cast<TGLBaseMesh*>(owner) != nullptr, "GLVectorFileObjects, line 5780");
}

TGLBaseMesh* TVectorFile::Owner() const { return static_cast<TGLBaseMesh*>(GetOwner()); }

std::unique_ptr<TVectorFile> TGLBaseMesh::MakeFormat(const std::string& fileName) {
  TVectorFileClass cls = GetVectorFileFormats().FindFromFileName(fileName);
  std::unique_ptr<TVectorFile> format = cls->Create(this);
  format->ResourceName = fileName;
  PrepareVectorFile(*format);
  return format;
}

void TGLBaseMesh::ReadWithFormat(TVectorFile& format, TStream* stream) {
  TGLWorld* scene = Scene();
  if (scene) scene->BeginUpdate();
  try {
    format.LoadFromStream(stream);
  } catch (...) {
    if (scene) scene->EndUpdate();
    throw;
  }
  if (scene) scene->EndUpdate();
}

void TGLBaseMesh::LoadFromFile(const std::string& fileName) {
  lastLoadedFilename_.clear();
  if (fileName.empty()) return;
  // Freed on every path, so a format that raises leaves no file open.
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(fileName, stream.get());
  lastLoadedFilename_ = fileName;
}

void TGLBaseMesh::LoadFromStream(const std::string& fileName, TStream* stream) {
  lastLoadedFilename_.clear();
  if (fileName.empty()) return;
  meshObjects_->Clear();
  skeleton_->Clear();
  {
    std::unique_ptr<TVectorFile> format = MakeFormat(fileName);
    ReadWithFormat(*format, stream);
    lastLoadedFilename_ = fileName;
  }
  PerformAutoScaling();
  PerformAutoCentering();
  PrepareMesh();
}

void TGLBaseMesh::SaveToFile(const std::string& fileName) {
  if (fileName.empty()) return;
  // The whole file is made first: an unknown extension, a format that cannot write or one
  // that fails half way leaves the old file as it was.
  TMemoryStream bytes;
  SaveToStream(fileName, &bytes);
  SaveBytesToFile(fileName, bytes.View());
}

void TGLBaseMesh::SaveToStream(const std::string& fileName, TStream* stream) {
  if (fileName.empty()) return;
  MakeFormat(fileName)->SaveToStream(stream);
}

void TGLBaseMesh::AddDataFromFile(const std::string& fileName) {
  if (fileName.empty()) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite);
  AddDataFromStream(fileName, stream.get());
}

void TGLBaseMesh::AddDataFromStream(const std::string& fileName, TStream* stream) {
  if (fileName.empty()) return;
  ReadWithFormat(*MakeFormat(fileName), stream);
  PrepareMesh();
}

void TGLBaseMesh::PrepareVectorFile(TVectorFile& vectorFile) {
  vectorFile.SetNormalsOrientation(normalsOrientation_);
}

// --- geometry ---

void TGLBaseMesh::PerformAutoScaling() {
  const TGLCoordinates& s = *autoScaling_;
  if (s.X() == 1.0f && s.Y() == 1.0f && s.Z() == 1.0f) return;
  meshObjects_->Scale(s.AsAffineVector());
}

void TGLBaseMesh::PerformAutoCentering() {
  TAffineVector offset{0, 0, 0};
  if (autoCentering_ & macUseBarycenter) {
    offset = GetBarycenter();
    NegateAffineVector(offset);
  } else if (autoCentering_ & (macCenterX | macCenterY | macCenterZ)) {
    TAffineVector min, max;
    GetExtents(min, max);
    const std::uint8_t axis[3] = {macCenterX, macCenterY, macCenterZ};
    for (int k = 0; k < 3; ++k)
      if (autoCentering_ & axis[k]) offset[k] = -0.5f * (min[k] + max[k]);
  } else {
    return;  // a null offset: nothing moves
  }
  meshObjects_->Translate(offset);
}

void TGLBaseMesh::PrepareMesh() { StructureChanged(); }

void TGLBaseMesh::GetExtents(TAffineVector& min, TAffineVector& max) const {
  meshObjects_->GetExtents(min, max);
}

TAffineVector TGLBaseMesh::GetBarycenter() const { return meshObjects_->GetBarycenter(); }

TVector TGLBaseMesh::AxisAlignedDimensionsUnscaled() const {
  if (axisAlignedDimensionsCache_.X < 0) {
    TAffineVector min, max;
    GetExtents(min, max);
    // Without vertices the box is empty: zero size, not the difference of infinities.
    if (min.X > max.X) {
      axisAlignedDimensionsCache_ = {0, 0, 0, 0};
    } else {
      axisAlignedDimensionsCache_ = {0.5f * (max.X - min.X), 0.5f * (max.Y - min.Y),
                                     0.5f * (max.Z - min.Z), 0};
    }
  }
  return axisAlignedDimensionsCache_;
}

void TGLBaseMesh::StructureChanged() {
  axisAlignedDimensionsCache_.X = -1;
  runsStale_ = true;
  TGLWorldObject::StructureChanged();
}

// --- copying ---

void TGLBaseMesh::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLBaseMesh*>(source); src && src != this) {
    skeleton_->Clear();
    normalsOrientation_ = src->normalsOrientation_;
    SetLibraryLink(materialLibrary_, src->materialLibrary_);
    SetLibraryLink(lightmapLibrary_, src->lightmapLibrary_);
    axisAlignedDimensionsCache_ = src->axisAlignedDimensionsCache_;
    useMeshMaterials_ = src->useMeshMaterials_;
    overlaySkeleton_ = src->overlaySkeleton_;
    extraOption_ = src->extraOption_;
    autoCentering_ = src->autoCentering_;
    autoScaling_->Assign(src->autoScaling_.get());
    skeleton_->Assign(src->skeleton_.get());
    skeleton_->RootBonesPrepareGlobalMatrices();
    // The mesh objects through their archive, so that every class keeps all its data.
    TMemoryStream copy;
    src->meshObjects_->SaveToStream(&copy);
    copy.SetPosition(0);
    meshObjects_->Clear();
    meshObjects_->LoadFromStream(&copy);
    StructureChanged();
  }
  TGLWorldObject::Assign(source);
}

// --- drawing ---

void TGLBaseMesh::DrawFaceGroups(TRenderContextInfo& rci, const std::string* materialName) {
  for (int i = 0; i < meshObjects_->Count(); ++i) {
    const TMeshObject* mesh = meshObjects_->Items(i);
    if (!mesh->Visible() || mesh->Mode() != momFaceGroups) continue;
    const TFaceGroups& groups = mesh->FaceGroups();
    for (int g = 0; g < groups.Count(); ++g) {
      const TFaceGroup* group = groups.Items(g);
      if (!materialName || group->MaterialName() == *materialName) group->BuildList(rci);
    }
  }
}

void TGLBaseMesh::BuildList(TRenderContextInfo& rci) { DrawFaceGroups(rci, nullptr); }

void TGLBaseMesh::BuildRuns() {
  runs_.clear();
  runsStale_ = false;
  for (int i = 0; i < meshObjects_->Count(); ++i) {
    const TMeshObject* mesh = meshObjects_->Items(i);
    if (!mesh->Visible() || mesh->Mode() != momFaceGroups) continue;
    for (int g = 0; g < mesh->FaceGroups().Count(); ++g) {
      const std::string& name = mesh->FaceGroups().Items(g)->MaterialName();
      bool known = false;
      for (const auto& run : runs_) known = known || run->materialName == name;
      if (known) continue;
      auto run = std::make_unique<TMaterialRun>();
      run->materialName = name;
      runs_.push_back(std::move(run));
    }
  }
}

void TGLBaseMesh::DrawRun(TMaterialRun& run, TRenderContextInfo& rci, bool direct,
                          bool matchUnits) {
  if (!direct) {
    // Compiled under the material it is drawn with, so that its texture coordinates reach the
    // units that material feeds. Coordinates for a unit the material leaves off do no harm:
    // only a unit the list lacks makes it compile again, so that materials without texture
    // drawn between others never make it change back and forth.
    const std::uint32_t units = XGLTextureUnitMask();
    if (run.list.Handle() == 0 || (matchUnits && (units & ~run.unitMask) != 0)) {
      if (run.list.Handle() == 0) run.list.AllocateHandle();
      if (run.list.Handle() != 0) {
        try {
          TGLListCompile compiling(run.list.Handle());
          DrawFaceGroups(rci, &run.materialName);
        } catch (...) {
          run.list.DestroyHandle();  // half compiled: made again the next time
          throw;
        }
        run.unitMask = units;
      }
    }
    if (run.list.Handle() != 0) {
      glCallList(run.list.Handle());
      return;
    }
  }
  DrawFaceGroups(rci, &run.materialName);
}

void TGLBaseMesh::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    const bool direct = (ObjectStyle() & osDirectDraw) || rci.amalgamating;
    if (runsStale_) BuildRuns();
    if (useMeshMaterials_ && materialLibrary_ && !materialLibraryCachesPrepared_)
      PrepareMaterialLibraryCache();
    for (const auto& run : runs_) {
      if (rci.ignoreMaterials) {
        DrawRun(*run, rci, direct, false);
        continue;
      }
      auto draw = [&] { DrawRun(*run, rci, direct, true); };
      // Looked up on every frame: a material renamed or removed since the lists were made
      // takes effect at once, and nothing is kept that could outlive the library's items.
      TGLLibMaterial* libMaterial =
          useMeshMaterials_ && !run->materialName.empty()
              ? TGLMaterialLibrary::LibMaterialByName(materialLibrary_, run->materialName)
              : nullptr;
      if (libMaterial) {
        libMaterial->Apply(rci);
        do draw();
        while (libMaterial->UnApply(rci));
      } else {
        Material()->Apply(rci);
        do draw();
        while (Material()->UnApply(rci));
      }
    }
  }
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

void TGLBaseMesh::DestroyHandle() {
  if (materialLibrary_) materialLibrary_->DestroyHandles();
  if (lightmapLibrary_) lightmapLibrary_->DestroyHandles();
  runs_.clear();
  runsStale_ = true;
  TGLWorldObject::DestroyHandle();
}

}  // namespace kv::meshes
