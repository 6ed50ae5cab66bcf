// The camera: the eye of a viewer. Its frame gives the view transform (Apply), its focal
// length, depth of view, near-plane bias, scene scale and style give the projection
// (ApplyPerspective), and an optional target object makes it look at that object and orbit
// around it. A camera lives under the scene's camera root; its children follow it. UI thread
// only; Apply and ApplyPerspective need the viewer's context current.
#pragma once

#include <cstdint>

#include "platform/Method.h"
#include "scene/BaseSceneObject.h"

namespace kv::scene {

enum TGLCameraStyle : std::uint8_t {
  csPerspective,
  csOrthogonal,
  csOrtho2D,
  csCustom,
  csInfinitePerspective,
};

// A viewport in pixels, origin at the bottom left.
struct TRectangle {
  int Left, Top, Width, Height;
};

// (viewport, width, height, dpi, var viewPortRadius): sets the projection of a custom camera.
using TOnCustomPerspective = TMethod<void(const TRectangle& viewport, int width, int height,
                                          int dpi, float& viewPortRadius)>;

class TGLCamera : public TGLBaseSceneObject {
 public:
  // Direction (0, 0, -1); focal length 50, depth of view 100, perspective.
  explicit TGLCamera(TComponent* owner);
  ~TGLCamera() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override { return new TGLCamera(owner); }
  bool IsCamera() const override { return true; }
  // From a camera: the frame (base Assign), then the lens and the target.
  void Assign(const TPersistent* source) override;

  float FocalLength() const { return focalLength_; }
  // Values <= 0 become 1; a change notifies the transformation (unless loading).
  void SetFocalLength(float value);
  float DepthOfView() const { return depthOfView_; }
  void SetDepthOfView(float value);
  float NearPlaneBias() const { return nearPlaneBias_; }
  // Values <= 0 become 1; a change notifies.
  void SetNearPlaneBias(float value);
  float SceneScale() const { return sceneScale_; }
  // 0 becomes 1; a change notifies.
  void SetSceneScale(float value);
  TGLCameraStyle CameraStyle() const { return cameraStyle_; }
  void SetCameraStyle(TGLCameraStyle style);
  // Free-notified: a target that goes leaves the camera without one.
  TGLBaseSceneObject* TargetObject() const { return targetObject_; }
  void SetTargetObject(TGLBaseSceneObject* target);

  // Computed by ApplyPerspective.
  float NearPlane() const { return nearPlane_; }
  float ViewPortRadius() const { return viewPortRadius_; }
  // The view direction of the last Apply (world space, normalised).
  const TVector& LastDirection() const { return lastDirection_; }

  // Degrees; 0 when the focal length is 0.
  float GetFieldOfView(float viewportDimension) const;
  void SetFieldOfView(float fieldOfView, float viewportDimension);

  // Orbits about the target (degrees); nothing without a target.
  void MoveAroundTarget(float pitchDelta, float turnDelta);
  // Scales the distance to the target by distanceRatio (1 keeps it, below 1 comes closer);
  // nothing without a target.
  void AdjustDistanceToTarget(float distanceRatio);

  // The view transform, in model-view mode on a matrix the caller has loaded (the identity).
  // With DeferredApply set, only that runs.
  void Apply();
  // The projection, in projection mode on the identity or a pick matrix. viewport: the part of
  // the width x height surface drawn. Nothing when width or height is below 1. An unlisted
  // style is an assertion failure (GLWorld).
  void ApplyPerspective(const TRectangle& viewport, int width, int height, int dpi);

  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;
  bool RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                        TVector* intersectPoint = nullptr,
                        TVector* intersectNormal = nullptr) override;

  TNotifyEvent DeferredApply;
  TOnCustomPerspective OnCustomPerspective;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  float focalLength_ = 50.0f;
  float depthOfView_ = 100.0f;
  float nearPlane_ = 0.0f;
  float nearPlaneBias_ = 1.0f;
  float viewPortRadius_ = 0.0f;
  float sceneScale_ = 1.0f;
  TGLBaseSceneObject* targetObject_ = nullptr;  // not owned, free-notified
  TVector lastDirection_{0, 0, -1, 0};
  TGLCameraStyle cameraStyle_ = csPerspective;
};

}  // namespace kv::scene
