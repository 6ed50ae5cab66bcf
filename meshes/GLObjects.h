// The simple shapes of the scene: the dummy cube (an invisible grouping node that can show
// itself as a wire cube and can gather its children into one display list of its own), the
// plane, the cube and the sphere. Their bases, the material-holding and camera-invariant
// objects, are in scene/GLObjects.h. Every property setter acts only on a real change, and then
// tells the object that its geometry changed. Drawing goes through the GL function table.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Method.h"
#include "scene/GLColor.h"
#include "scene/GLContext.h"
#include "scene/GLObjects.h"

namespace kv::meshes {

// (sender, rci): false keeps the object and its children out of this frame.
using TGLVisibilityDeterminationEvent =
    TMethod<bool(TObject* sender, scene::TRenderContextInfo& rci)>;

class TGLDummyCube : public scene::TGLCameraInvariantObject {
 public:
  // Direct draw; camera invariance none.
  explicit TGLDummyCube(TComponent* owner);
  ~TGLDummyCube() override;
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLDummyCube(owner);
  }
  // From another dummy cube: CubeSize, EdgeColor and VisibleAtRunTime, a structure change, then
  // the camera-invariant object's copy.
  void Assign(const TPersistent* source) override;

  // Edge length of the wire cube and of the bounding box (1).
  float CubeSize() const { return cubeSize_; }
  void SetCubeSize(float value);
  // Colour of the wire cube (opaque white); owned, its changes are structure changes.
  scene::TGLColor* EdgeColor() const { return edgeColor_.get(); }
  void SetEdgeColor(const scene::TGLColor* value);
  // The program never designs a scene, so the wire cube shows only with this on (false).
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool value);
  // Children drawn from one display list of this object's own (false). On: the second object
  // style flag (the state cache is reset after the list); off: the list goes.
  bool Amalgamate() const { return amalgamate_; }
  void SetAmalgamate(bool value);
  // Whether the amalgamated list exists (it is compiled on the first frame that needs it).
  bool AmalgamatedListAllocated() const { return groupList_.Handle() != 0; }

  // |CubeSize|/2 on each axis.
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // A grouping node is never hit.
  bool RayCastIntersect(const scene::TVector& rayStart, const scene::TVector& rayVector,
                        scene::TVector* intersectPoint = nullptr,
                        scene::TVector* intersectNormal = nullptr) override;
  // The mean of the children's barycentres; without children the absolute position.
  scene::TVector BarycenterAbsolutePosition() override;
  // The wire cube, with VisibleAtRunTime only.
  void BuildList(scene::TRenderContextInfo& rci) override;
  // Nothing when OnVisibilityDetermination answers false. With Amalgamate (and not already
  // inside an amalgamated list) the children and the wire cube are compiled into the
  // object's own list when it does not exist, and the list is played; otherwise the
  // camera-invariant object's rendering. "Handle=0 for <class>" (GLObjects) when no list can
  // be made.
  void DoRender(scene::TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;
  // The amalgamated list goes first, so the next frame compiles it again.
  void StructureChanged() override;
  void DestroyHandle() override;

  TGLVisibilityDeterminationEvent OnVisibilityDetermination;

 private:
  float cubeSize_ = 1;
  std::unique_ptr<scene::TGLColor> edgeColor_;
  bool visibleAtRunTime_ = false;
  bool amalgamate_ = false;
  scene::TGLListHandle groupList_;  // the amalgamated children, 0 while stale
};

enum TGLPlaneStyle : std::uint8_t {
  psSingleQuad = 1,   // one quad; without it, one quad per tile
  psTileTexture = 2,  // texture repeated XTiles x YTiles times from the offsets by the scopes
};
using TGLPlaneStyles = std::uint8_t;

class TGLPlane : public scene::TGLCustomSceneObject {
 public:
  // Direct draw.
  explicit TGLPlane(TComponent* owner);
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLPlane(owner);
  }
  // From another plane: every property below, then the custom object's copy.
  void Assign(const TPersistent* source) override;

  // Texture coordinates: s runs from XOffset by XScope per tile (t likewise).
  float XOffset() const { return xOffset_; }
  void SetXOffset(float value);
  float YOffset() const { return yOffset_; }
  void SetYOffset(float value);
  float XScope() const { return xScope_; }
  void SetXScope(float value);
  float YScope() const { return yScope_; }
  void SetYScope(float value);
  // Size on local x and y, centred on the origin in the plane z = 0.
  float Width() const { return width_; }
  void SetWidth(float value);
  float Height() const { return height_; }
  void SetHeight(float value);
  // At least 1: a smaller value is stored as 1.
  int XTiles() const { return xTiles_; }
  void SetXTiles(int value);
  int YTiles() const { return yTiles_; }
  void SetYTiles(int value);
  TGLPlaneStyles Style() const { return style_; }
  void SetStyle(TGLPlaneStyles value);
  // The plane leaves the depth buffer as it was.
  bool NoZWrite() const { return noZWrite_; }
  void SetNoZWrite(bool value);

  // (|Width|/2, |Height|/2, 0).
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // The ray in local coordinates meets z = 0 inside the rectangle, at or ahead of its start;
  // a parallel ray misses. The point in absolute coordinates, the normal local +z made absolute.
  bool RayCastIntersect(const scene::TVector& rayStart, const scene::TVector& rayVector,
                        scene::TVector* intersectPoint = nullptr,
                        scene::TVector* intersectNormal = nullptr) override;
  // The four corners, edges 0-1, 1-2, 2-3, 3-0; caps (0, 1, 2) and (2, 3, 0) when asked for.
  std::unique_ptr<scene::TGLSilhouette> GenerateSilhouette(
      const scene::TGLSilhouetteRequest& request) override;
  // Normal +z, then the quad or the tiles with their texture coordinates.
  void BuildList(scene::TRenderContextInfo& rci) override;

 private:
  float xOffset_ = 0, yOffset_ = 0;
  float xScope_ = 1, yScope_ = 1;
  float width_ = 1, height_ = 1;
  int xTiles_ = 1, yTiles_ = 1;
  TGLPlaneStyles style_ = psSingleQuad | psTileTexture;
  bool noZWrite_ = false;
};

enum TCubePart : std::uint8_t {
  cpTop = 1,     // +y
  cpBottom = 2,  // -y
  cpFront = 4,   // +z
  cpBack = 8,    // -z
  cpLeft = 16,   // -x
  cpRight = 32,  // +x
};
using TCubeParts = std::uint8_t;
inline constexpr TCubeParts kAllCubeParts = 63;

enum TNormalDirection : std::uint8_t { ndInside, ndOutside };

class TGLCube : public scene::TGLCustomSceneObject {
 public:
  // Direct draw.
  explicit TGLCube(TComponent* owner);
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLCube(owner);
  }
  // From another cube: the sizes, Parts and NormalDirection, then the custom object's copy.
  void Assign(const TPersistent* source) override;

  float CubeWidth() const { return width_; }  // local x
  void SetCubeWidth(float value);
  float CubeHeight() const { return height_; }  // local y
  void SetCubeHeight(float value);
  float CubeDepth() const { return depth_; }  // local z
  void SetCubeDepth(float value);
  TCubeParts Parts() const { return parts_; }
  void SetParts(TCubeParts value);
  // ndInside: normals and winding face the centre (a room seen from inside).
  TNormalDirection NormalDirection() const { return normalDirection_; }
  void SetNormalDirection(TNormalDirection value);

  // Half the sizes (their magnitudes, so that a mirrored cube keeps a proper box).
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // The box in local coordinates: the first face met at or ahead of the ray's start (from
  // inside, the face it leaves through), with that face's outward normal made absolute.
  bool RayCastIntersect(const scene::TVector& rayStart, const scene::TVector& rayVector,
                        scene::TVector* intersectPoint = nullptr,
                        scene::TVector* intersectNormal = nullptr) override;
  // The box's edges between a face turned towards the seen-from point and one turned away.
  std::unique_ptr<scene::TGLSilhouette> GenerateSilhouette(
      const scene::TGLSilhouetteRequest& request) override;
  // One quad per part, with texture coordinates 0..1.
  void BuildList(scene::TRenderContextInfo& rci) override;

 private:
  float width_ = 1, height_ = 1, depth_ = 1;
  TCubeParts parts_ = kAllCubeParts;
  TNormalDirection normalDirection_ = ndOutside;
};

class TGLSphere : public scene::TGLCustomSceneObject {
 public:
  // Direct draw.
  explicit TGLSphere(TComponent* owner);
  scene::TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLSphere(owner);
  }
  void Assign(const TPersistent* source) override;

  float Radius() const { return radius_; }  // 0.5
  void SetRadius(float value);
  // Segments around the axis (16, at least 4) and from pole to pole (16, at least 2): a
  // smaller value is stored as the least.
  int Slices() const { return slices_; }
  void SetSlices(int value);
  int Stacks() const { return stacks_; }
  void SetStacks(int value);

  // |Radius| on each axis.
  scene::TVector AxisAlignedDimensionsUnscaled() const override;
  // The sphere itself (an ellipsoid once scaled), first hit at or ahead of the start.
  bool RayCastIntersect(const scene::TVector& rayStart, const scene::TVector& rayVector,
                        scene::TVector* intersectPoint = nullptr,
                        scene::TVector* intersectNormal = nullptr) override;
  // Stacks of quad strips about local y, with normals and texture coordinates.
  void BuildList(scene::TRenderContextInfo& rci) override;

 private:
  float radius_ = 0.5f;
  int slices_ = 16;
  int stacks_ = 16;
};

}  // namespace kv::meshes
