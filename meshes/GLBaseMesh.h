// The scene object made of mesh objects loaded from mesh files (TGLBaseMesh) and its creatable
// form (TGLFreeForm): the load, save and add roads through the format registry, automatic
// scaling and centring, and the drawing of every face group with its library material.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "meshes/MeshObjects.h"
#include "meshes/VectorFileFormats.h"
#include "scene/GLContext.h"
#include "scene/GLObjects.h"
#include "scene/GLWorld.h"

namespace kv::meshes {

// The bones of an animated mesh: none in this program; kept so that a load clears it and an
// assignment copies it.
class TSkeleton : public scene::TPersistentObject {
 public:
  KV_PERSISTENT_OBJECT(TSkeleton)
  void Clear() {}
  void Assign(const TPersistent* source) override {}
  // Has the root bones recompute their global matrices (there are none).
  void RootBonesPrepareGlobalMatrices() {}
};

// Flags of TGLBaseMesh::AutoCentering.
enum TMeshAutoCentering : std::uint8_t {
  macCenterX = 1,
  macCenterY = 2,
  macCenterZ = 4,
  macUseBarycenter = 8,
};
using TMeshAutoCenterings = std::uint8_t;

class TGLBaseMesh : public scene::TGLWorldObject {
 public:
  explicit TGLBaseMesh(TComponent* owner);
  ~TGLBaseMesh() override;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLBaseMesh(owner);
  }

  TMeshObjectList& MeshObjects() { return *meshObjects_; }
  const TMeshObjectList& MeshObjects() const { return *meshObjects_; }
  TSkeleton& Skeleton() { return *skeleton_; }
  // Where the face groups find their materials by name; not owned, free-notified. A change
  // drops the material cache, frees the mesh's lists (and the old library's handles) and marks
  // the structure changed.
  scene::TGLMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(scene::TGLMaterialLibrary* library);
  // The light-map materials' library; as MaterialLibrary, without the cache.
  scene::TGLMaterialLibrary* LightmapLibrary() const { return lightmapLibrary_; }
  void SetLightmapLibrary(scene::TGLMaterialLibrary* library);
  TMeshNormalsOrientation NormalsOrientation() const { return normalsOrientation_; }
  // A change marks the structure changed.
  void SetNormalsOrientation(TMeshNormalsOrientation value);
  bool UseMeshMaterials() const { return useMeshMaterials_; }
  void SetUseMeshMaterials(bool value);
  bool OverlaySkeleton() const { return overlaySkeleton_; }
  // A change notifies.
  void SetOverlaySkeleton(bool value);
  // Carried and copied by Assign; no effect here.
  bool ExtraOption() const { return extraOption_; }
  void SetExtraOption(bool value) { extraOption_ = value; }
  TMeshAutoCenterings AutoCentering() const { return autoCentering_; }
  void SetAutoCentering(TMeshAutoCenterings value) { autoCentering_ = value; }
  // A point, (1, 1, 1, 1) at creation: the factors of PerformAutoScaling.
  scene::TGLCoordinates& AutoScaling() { return *autoScaling_; }
  // The file name of the last load that ended well; empty otherwise.
  const std::string& LastLoadedFilename() const { return lastLoadedFilename_; }

  // Clears the last file name; an empty name stops there. Otherwise opens the file (a missing
  // one raises and changes nothing more) and loads it as LoadFromStream does.
  virtual void LoadFromFile(const std::string& fileName);
  // Clears the last file name; an empty name stops there. Otherwise frees the mesh objects and
  // clears the skeleton, finds the format by extension (EInvalidVectorFile), and lets it read
  // stream inside the scene's update bracket; then stores fileName, scales, centres and
  // prepares the mesh. A format that raises: its exception passes, the update count is back,
  // the objects it appended stay, and nothing is scaled, centred or prepared.
  virtual void LoadFromStream(const std::string& fileName, TStream* stream);
  // Finds the format (EInvalidVectorFile before the file is touched), writes the whole file
  // and replaces the old one only once it is complete: a failure leaves the old file as it was.
  virtual void SaveToFile(const std::string& fileName);
  virtual void SaveToStream(const std::string& fileName, TStream* stream);
  // As the loads, but the objects read are appended and neither scaled nor centred; the last
  // file name is left alone.
  virtual void AddDataFromFile(const std::string& fileName);
  virtual void AddDataFromStream(const std::string& fileName, TStream* stream);
  // Hands the normals orientation to the format.
  virtual void PrepareVectorFile(TVectorFile& vectorFile);
  // Scales every vertex by AutoScaling's X, Y, Z unless all three are exactly 1; normals stay.
  virtual void PerformAutoScaling();
  // Moves the vertices so that the barycentre (macUseBarycenter) or the middle of the box on
  // the chosen axes comes to the origin.
  virtual void PerformAutoCentering();
  // Marks the structure changed, so lists and caches are rebuilt.
  virtual void PrepareMesh();
  void GetExtents(scene::TAffineVector& min, scene::TAffineVector& max) const;
  scene::TAffineVector GetBarycenter() const;

  // From a base mesh: its settings, library references, skeleton and a copy of its mesh
  // objects, then the scene-object part.
  void Assign(const TPersistent* source) override;
  void StructureChanged() override;
  // Half the size of the box of the vertices, zero without vertices.
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // Draws the face groups of every visible mesh object, all in one pass, without materials.
  void BuildList(scene::TRenderContextInfo& rci) override;
  // Each material's face groups in turn: with the library material of that name applied and
  // undone through the state cache, else with the object's own material; then the children.
  void DoRender(scene::TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;
  // The handles of both libraries where set, the mesh's lists, then the inherited handles.
  void DestroyHandle() override;
  // Each face group looks its material up in MaterialLibrary once; dropping forgets them.
  void PrepareMaterialLibraryCache();
  void DropMaterialLibraryCache();
  bool MaterialLibraryCachesPrepared() const { return materialLibraryCachesPrepared_; }

 protected:
  // A library being freed is set to none.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Loads through the format inside the scene's update bracket.
  void ReadWithFormat(TVectorFile& format, TStream* stream);
  std::unique_ptr<TVectorFile> MakeFormat(const std::string& fileName);
  // The face groups of one material name, compiled into one display list.
  struct TMaterialRun {
    std::string materialName;
    scene::TGLListHandle list;
    // The texture units whose coordinates the list holds (the router's units while it was
    // compiled): drawn while the router feeds a unit outside them, it is compiled again.
    std::uint32_t unitMask = 0;
  };
  // The runs of the visible face groups, their lists not compiled yet.
  void BuildRuns();
  // The face groups of run: directly, or through its list, compiled first when it is missing
  // or, with matchUnits, lacks coordinates for a unit the router feeds now.
  void DrawRun(TMaterialRun& run, scene::TRenderContextInfo& rci, bool direct, bool matchUnits);
  // Stores library in slot with free notification, dropping the old one's.
  void SetLibraryLink(scene::TGLMaterialLibrary*& slot, scene::TGLMaterialLibrary* library);
  void DrawFaceGroups(scene::TRenderContextInfo& rci, const std::string* materialName);

  TMeshNormalsOrientation normalsOrientation_ = mnoDefault;
  scene::TGLMaterialLibrary* materialLibrary_ = nullptr;            // not owned; free-notified
  scene::TGLMaterialLibrary* lightmapLibrary_ = nullptr;            // not owned; free-notified
  mutable scene::TVector axisAlignedDimensionsCache_{-1, 0, 0, 0};  // X = -1: not computed
  bool useMeshMaterials_ = true;
  bool overlaySkeleton_ = false;
  bool extraOption_ = false;
  TMeshAutoCenterings autoCentering_ = 0;
  std::unique_ptr<scene::TGLCoordinates> autoScaling_;
  bool materialLibraryCachesPrepared_ = false;
  std::string lastLoadedFilename_;
  std::unique_ptr<TMeshObjectList> meshObjects_;
  std::unique_ptr<TSkeleton> skeleton_;
  // One run per material name, in order of first use; rebuilt when the structure changed.
  std::vector<std::unique_ptr<TMaterialRun>> runs_;
  bool runsStale_ = true;
};

// The base mesh as placed in a scene.
class TGLFreeForm : public TGLBaseMesh {
 public:
  explicit TGLFreeForm(TComponent* owner) : TGLBaseMesh(owner) {}
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLFreeForm(owner);
  }
};

}  // namespace kv::meshes
