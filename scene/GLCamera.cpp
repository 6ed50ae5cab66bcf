// The camera: lens settings, target and orbit, view transform and projection.
#include "scene/GLCamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {

namespace {

TVector Times(const TVector& v, const TMatrix& m) {
  TVector out;
  VectorTransform(v, m, out);
  return out;
}

}  // namespace

TGLCamera::TGLCamera(TComponent* owner) : TGLBaseSceneObject(owner) {
  Direction().SetVector(0, 0, -1);
}

TGLCamera::~TGLCamera() {
  if (targetObject_) RemoveFreeNotification(targetObject_);
}

void TGLCamera::Assign(const TPersistent* source) {
  TGLBaseSceneObject::Assign(source);
  const auto* cam = dynamic_cast<const TGLCamera*>(source);
  if (!cam || cam == this) return;
  SetFocalLength(cam->focalLength_);
  SetDepthOfView(cam->depthOfView_);
  SetNearPlaneBias(cam->nearPlaneBias_);
  SetSceneScale(cam->sceneScale_);
  SetCameraStyle(cam->cameraStyle_);
  SetTargetObject(cam->targetObject_);
}

// A value of zero or below becomes 1 before the comparison. For example, -5 is stored as 1, or
// causes no change if the focal length is already 1. This keeps the later divisions by the focal
// length away from zero.
void TGLCamera::SetFocalLength(float value) {
  if (value <= 0) value = 1.0f;
  if (value == focalLength_) return;
  focalLength_ = value;
  // While loading, the value is stored without a transformation notice.
  if (!Loading()) TransformationChanged();
}

void TGLCamera::SetDepthOfView(float value) {
  if (value == depthOfView_) return;
  depthOfView_ = value;
  if (!Loading()) TransformationChanged();
}

void TGLCamera::SetNearPlaneBias(float value) {
  if (value <= 0) value = 1.0f;
  if (value == nearPlaneBias_) return;
  nearPlaneBias_ = value;
  NotifyChange(this);
}

void TGLCamera::SetSceneScale(float value) {
  // Only an exact 0 is replaced. A negative scale is kept, and it flips the sign of the projection
  // factor.
  if (value == 0) value = 1.0f;
  if (value == sceneScale_) return;
  sceneScale_ = value;
  NotifyChange(this);
}

void TGLCamera::SetCameraStyle(TGLCameraStyle style) {
  if (style == cameraStyle_) return;
  cameraStyle_ = style;
  NotifyChange(this);
}

void TGLCamera::SetTargetObject(TGLBaseSceneObject* target) {
  // Setting the same target again does nothing. This avoids a second free-notification
  // registration.
  if (target == targetObject_) return;
  if (targetObject_) RemoveFreeNotification(targetObject_);
  targetObject_ = target;
  if (targetObject_) FreeNotification(targetObject_);
  if (!Loading()) TransformationChanged();
}

void TGLCamera::Notification(TComponent* component, TOperation operation) {
  // When the target is being freed, the pointer is cleared so that Apply and
  // AdjustDistanceToTarget no longer touch it. The transformation notice is skipped while this
  // camera is itself being destroyed.
  if (operation == TOperation::Remove && component == targetObject_) {
    targetObject_ = nullptr;
    if (!Destroying()) TransformationChanged();
  }
  TGLBaseSceneObject::Notification(component, operation);
}

float TGLCamera::GetFieldOfView(float viewportDimension) const {
  if (focalLength_ == 0) return 0;
  // The field of view is 2·atan((dimension/2)/focal). For example, a dimension of 100 with a focal
  // length of 50 gives 2·atan(1) = 90 degrees.
  return static_cast<float>(RadToDeg(2 * std::atan2(viewportDimension / 2.0, focalLength_)));
}

void TGLCamera::SetFieldOfView(float fieldOfView, float viewportDimension) {
  // This is the inverse of GetFieldOfView: focal = dimension / (2·tan(fov/2)). For example, 90
  // degrees over 100 gives 50.
  SetFocalLength(
      static_cast<float>(viewportDimension / (2 * std::tan(DegToRad(fieldOfView / 2.0)))));
}

void TGLCamera::MoveAroundTarget(float pitchDelta, float turnDelta) {
  MoveObjectAround(targetObject_, pitchDelta, turnDelta);
}

void TGLCamera::AdjustDistanceToTarget(float distanceRatio) {
  if (!targetObject_) return;
  const TVector t = targetObject_->GetAbsolutePosition();
  const TVector c = GetAbsolutePosition();
  // The new position lies on the line from the target through the camera. With the target at
  // (0,0,0), the camera at (0,0,10) and a ratio of 0.5, the result is (0,0,5). A ratio of 0 puts
  // the camera on the target.
  TVector p{t.X + (c.X - t.X) * distanceRatio, t.Y + (c.Y - t.Y) * distanceRatio,
            t.Z + (c.Z - t.Z) * distanceRatio, 1};
  // Position is local to the parent, so the absolute point is converted first. W is then reset to
  // 1 so the value stays a point.
  if (Parent()) p = Parent()->AbsoluteToLocal(p);
  p.W = 1;
  Position().SetAsVector(p);
}

void TGLCamera::Apply() {
  // A deferred handler replaces the whole computation. In that case lastDirection_ is not updated
  // and the structure flag is not cleared.
  if (DeferredApply) {
    DeferredApply(this);
    return;
  }
  const TVector eye = GetAbsolutePosition();
  if (targetObject_) {
    const TVector centre = targetObject_->GetAbsolutePosition();
    TVector d{centre.X - eye.X, centre.Y - eye.Y, centre.Z - eye.Z, 0};
    NormalizeVector(d);
    lastDirection_ = d;
    // The camera's own Up, not turned by its parents: orbiting cameras rely on it.
    const TVector& up = Up().AsVector();
    gluLookAt(eye.X, eye.Y, eye.Z, centre.X, centre.Y, centre.Z, up.X, up.Y, up.Z);
  } else {
    TVector d = Direction().AsVector();
    TVector up = Up().AsVector();
    d.W = 0;
    up.W = 0;
    if (Parent()) {
      // The eye is already absolute, so the parent's absolute matrix carries the local direction
      // and up into world space as well.
      const TMatrix& m = *Parent()->AbsoluteMatrixAsAddress();
      d = Times(d, m);
      up = Times(up, m);
    }
    lastDirection_ = d;
    // The look-at point is the eye moved along d.
    gluLookAt(eye.X, eye.Y, eye.Z, eye.X + d.X, eye.Y + d.Y, eye.Z + d.Z, up.X, up.Y, up.Z);
  }
  ClearStructureChanged();
}

void TGLCamera::ApplyPerspective(const TRectangle& viewport, int width, int height, int dpi) {
  // A zero or negative size leaves the projection untouched, which also avoids the divisions by
  // width and height below.
  if (width < 1 || height < 1) return;
  switch (cameraStyle_) {
    case csOrtho2D:
      gluOrtho2D(0, width, 0, height);
      nearPlane_ = -1;
      // The scene is drawn in pixel coordinates. The near plane is set to -1, and the radius is
      // half the diagonal: 300x400 gives 250.
      viewPortRadius_ = std::hypot(float(width), float(height)) / 2;
      return;
    case csCustom:
      viewPortRadius_ = std::hypot(float(width), float(height)) / 2;
      // The half-diagonal is set first, and the handler may overwrite it through the reference.
      if (OnCustomPerspective) OnCustomPerspective(viewport, width, height, dpi, viewPortRadius_);
      return;
    case csPerspective:
    case csOrthogonal:
    case csInfinitePerspective:
      break;
    default:
      SceneAssert(false, "GLWorld");
  }
  const float w = float(width), h = float(height);
  const float maxDim = std::max(w, h);
  // The perspective factor is nearPlaneBias/(dimension·sceneScale). The orthogonal factor also
  // multiplies by 100 and divides by the focal length.
  auto factor = [&](float dimension) {
    if (cameraStyle_ == csOrthogonal)
      return 100 * nearPlaneBias_ / (dimension * focalLength_ * sceneScale_);
    return nearPlaneBias_ / (dimension * sceneScale_);
  };
  float f = factor(w);
  // Full 800x600 viewport, all biases and scales 1: the factor is 1/800, right =
  // (1600−800)·800/(800·1600) = 0.5 and left = −0.5. For height the factor is 1/600, giving top =
  // 0.375 and bottom = −0.375. The longer side therefore spans ±0.5, and a partial viewport shifts
  // the window.
  const float right = (2 * viewport.Width + 2 * viewport.Left - w) * f * w / (2 * maxDim);
  const float left = -(w - 2 * viewport.Left) * f * w / (2 * maxDim);
  f = factor(h);
  const float top = (2 * viewport.Height + 2 * viewport.Top - h) * f * h / (2 * maxDim);
  const float bottom = -(h - 2 * viewport.Top) * f * h / (2 * maxDim);
  // With a focal length of 50, 96 dpi and maxDim 800, the near plane is 50·2·96/(25.4·800) ≈
  // 0.472, times the bias. The far plane follows at near + depthOfView.
  nearPlane_ = focalLength_ * 2 * dpi / (25.4f * maxDim) * nearPlaneBias_;
  const float farPlane = nearPlane_ + depthOfView_;
  switch (cameraStyle_) {
    case csPerspective:
      glFrustum(left, right, bottom, top, nearPlane_, farPlane);
      break;
    case csOrthogonal:
      glOrtho(left, right, bottom, top, nearPlane_, farPlane);
      break;
    default: {
      // Perspective with the far plane at infinity (slightly inside it, for precision).
      constexpr float e = 1e-4f;
      // This is a column-major frustum matrix with the far plane taken to infinity. Using e−1 and
      // (e−2)·near instead of −1 and −2·near keeps the depth of very distant points below 1.
      GLfloat m[16] = {};
      m[0] = 2 * nearPlane_ / (right - left);
      m[5] = 2 * nearPlane_ / (top - bottom);
      m[8] = (right + left) / (right - left);
      m[9] = (top + bottom) / (top - bottom);
      m[10] = e - 1;
      m[11] = -1;
      m[14] = (e - 2) * nearPlane_;
      glMultMatrixf(m);
      break;
    }
  }
  // Half the near window's diagonal is divided by the near distance. For the 800x600 case this is
  // hypot(0.375, 0.5)/0.472 ≈ 1.32.
  viewPortRadius_ = std::hypot(top, right) / nearPlane_;
}

void TGLCamera::DoRender(TRenderContextInfo& rci, bool, bool renderChildren) {
  // The camera draws nothing itself. Its children are drawn, all of them, only when asked.
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

bool TGLCamera::RayCastIntersect(const TVector&, const TVector&, TVector*, TVector*) {
  // A ray cast never hits a camera.
  return false;
}

}  // namespace kv::scene
