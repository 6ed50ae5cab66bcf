// Material-holding scene objects, camera-invariant, direct-OpenGL, render-point and proxy
// objects.
#include "scene/GLObjects.h"

#include <GL/gl.h>

#include <optional>

#include "platform/Update.h"
#include "scene/GLBehaviours.h"
#include "scene/GLMatrixScope.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"
#include "scene/XOpenGL.h"

namespace kv::scene {

// --- TGLCustomSceneObject ---

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner)
    : TGLBaseSceneObject(owner), material_(std::make_unique<TGLMaterial>(this)) {}

TGLCustomSceneObject::~TGLCustomSceneObject() = default;

void TGLCustomSceneObject::Assign(const TPersistent* source) {
  // A self-assignment is skipped here so the material is never assigned into itself, but the base
  // copy below still runs either way.
  if (const auto* src = dynamic_cast<const TGLCustomSceneObject*>(source); src && src != this) {
    material_->Assign(src->material_.get());
    Hint = src->Hint;
  }
  TGLBaseSceneObject::Assign(source);
}

void TGLCustomSceneObject::SetMaterial(const TGLMaterial* value) {
  // The contents are copied into the owned material, so the pointer Material() returns stays the
  // same and the caller keeps ownership of value.
  material_->Assign(value);
  NotifyChange(this);
}

void TGLCustomSceneObject::Loaded() {
  TGLBaseSceneObject::Loaded();
  material_->Loaded();
}

void TGLCustomSceneObject::DestroyHandle() {
  TGLBaseSceneObject::DestroyHandle();
  // The base releases the object's own handle first, then the material releases its texture
  // handles.
  material_->DestroyHandles();
}

void TGLCustomSceneObject::DrawGeometry(TRenderContextInfo& rci) {
  // When drawn directly or amalgamating, BuildList issues the GL calls now; otherwise the display
  // list that GetHandle returns is replayed.
  if ((ObjectStyle() & osDirectDraw) || rci.amalgamating)
    BuildList(rci);
  else
    glCallList(GetHandle(rci));
}

void TGLCustomSceneObject::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    if (rci.ignoreMaterials) {
      DrawGeometry(rci);
    } else {
      // Multi-pass loop: Apply once, then draw again for as long as UnApply returns true. For
      // example, a two-pass material runs Apply, draw, UnApply (true), draw, UnApply (false), so
      // the geometry is drawn twice.
      material_->Apply(rci);
      try {
        do {
          DrawGeometry(rci);
        } while (material_->UnApply(rci));
      } catch (...) {
        // Leave GL and the library's counter as they were before Apply; keep the first error.
        try {
          material_->UnApply(rci);
        } catch (...) {
        }
        throw;
      }
    }
  }
  // Children are drawn only after the UnApply loop has ended, so this object's material is no
  // longer applied when they draw.
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

// --- TGLImmaterialSceneObject ---

void TGLImmaterialSceneObject::DoRender(TRenderContextInfo& rci, bool renderSelf,
                                        bool renderChildren) {
  // There is no Apply or UnApply, so the geometry is drawn once under whatever material state is
  // current.
  if (renderSelf) DrawGeometry(rci);
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

// --- TGLCameraInvariantObject ---

void TGLCameraInvariantObject::Assign(const TPersistent* source) {
  // The field is written directly rather than through SetCamInvarianceMode, so this copy sends no
  // NotifyChange of its own.
  if (const auto* src = dynamic_cast<const TGLCameraInvariantObject*>(source))
    camInvarianceMode_ = src->camInvarianceMode_;
  TGLImmaterialSceneObject::Assign(source);
}

void TGLCameraInvariantObject::SetCamInvarianceMode(TGLCameraInvarianceMode mode) {
  // An unchanged mode returns early and sends no notification.
  if (mode == camInvarianceMode_) return;
  camInvarianceMode_ = mode;
  NotifyChange(this);
}

void TGLCameraInvariantObject::DoRender(TRenderContextInfo& rci, bool renderSelf,
                                        bool renderChildren) {
  if (camInvarianceMode_ == cimNone) {
    TGLImmaterialSceneObject::DoRender(rci, renderSelf, renderChildren);
    return;
  }
  if (camInvarianceMode_ != cimPosition && camInvarianceMode_ != cimOrientation)
    SceneAssert(false, "GLObjects");
  // This is declared before seen, so it is destroyed after seen: the matrix in rci is given back
  // first, then the GL matrix is popped.
  TGLModelViewPush pushed;
  if (camInvarianceMode_ == cimPosition) {
    // Starts from the scene's view matrix when rci has one, then moves the origin to the camera.
    // With the camera at (5,0,0), local (0,0,0) lands at (5,0,0), so the object travels with the
    // eye while still turning with the view.
    if (rci.modelViewMatrix) glLoadMatrixf(&(*rci.modelViewMatrix)[0].X);
    glTranslatef(rci.cameraPosition.X, rci.cameraPosition.Y, rci.cameraPosition.Z);
  } else {
    // Identity means eye space. The scale by (1,-1,-1) is a half turn about X, so local (0,0,1)
    // becomes eye (0,0,-1), in front of a camera that looks down -Z.
    glLoadIdentity();
    glScalef(1, -1, -1);
  }
  // The object's own placement is applied on top of the camera-derived frame.
  glMultMatrixf(&LocalMatrix()[0].X);
  TMatrix own;
  // The combined matrix is read back from GL so that rci holds exactly what GL will use.
  glGetFloatv(GL_MODELVIEW_MATRIX, &own[0].X);
  // The matrix the children and texture mappings see while this object draws, given back
  // before the pop on every way out.
  std::optional<TRestore<TMatrix>> seen;
  if (rci.modelViewMatrix) seen.emplace(*rci.modelViewMatrix, own);
  if (renderSelf) DrawGeometry(rci);
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
}

// --- TGLDirectOpenGL ---

TGLDirectOpenGL::TGLDirectOpenGL(TComponent* owner) : TGLImmaterialSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw | osResetsStateCache);
}

void TGLDirectOpenGL::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLDirectOpenGL*>(source)) {
    // The setters keep the style flag and StructureChanged consistent. OnRender is copied as is,
    // so both objects call the same handler.
    SetUseBuildList(src->useBuildList_);
    OnRender = src->OnRender;
    SetBlend(src->blend_);
  }
  TGLImmaterialSceneObject::Assign(source);
}

void TGLDirectOpenGL::SetUseBuildList(bool value) {
  if (value == useBuildList_) return;
  useBuildList_ = value;
  // With a build list, osDirectDraw is cleared and OnRender runs only when the list is built;
  // DrawGeometry otherwise replays it.
  if (value)
    SetObjectStyle(ObjectStyle() & ~osDirectDraw);
  else
    SetObjectStyle(ObjectStyle() | osDirectDraw);
}

void TGLDirectOpenGL::SetBlend(bool value) {
  if (value == blend_) return;
  blend_ = value;
  StructureChanged();
}

void TGLDirectOpenGL::BuildList(TRenderContextInfo& rci) {
  // With no handler nothing is drawn, and the texture-coordinate mapping is skipped as well.
  if (!OnRender) return;
  XGLMapTexCoordToMain();
  OnRender(this, rci);
}

// --- TGLRenderPoint ---

TGLRenderPoint::TGLRenderPoint(TComponent* owner) : TGLImmaterialSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osDirectDraw | osResetsStateCache);
}

TGLRenderPoint::~TGLRenderPoint() {
  while (!callbacks_.empty()) {
    // freed is copied out because pop_back destroys the entry. Popping before the call means a
    // freed handler that unregisters finds nothing. With A, B and C registered, the order is C, B,
    // then A.
    const TNotifyEvent freed = callbacks_.back().freed;
    callbacks_.pop_back();
    freed(this);
  }
}

void TGLRenderPoint::RegisterCallBack(const TDirectRenderEvent& renderEvent,
                                      const TNotifyEvent& freedEvent) {
  // Duplicates are not checked, so a pair registered twice renders twice and is freed twice.
  callbacks_.push_back({renderEvent, freedEvent});
}

void TGLRenderPoint::UnRegisterCallBack(const TDirectRenderEvent& renderEvent) {
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->render == renderEvent) {
      callbacks_.erase(it);
      return;
    }
  }
}

void TGLRenderPoint::BuildList(TRenderContextInfo& rci) {
  // By index: a callback may register or unregister others.
  for (std::size_t i = 0; i < callbacks_.size(); ++i) {
    // The callback is copied so the call still has a valid target if the vector is changed or
    // reallocated while it runs.
    const TDirectRenderEvent render = callbacks_[i].render;
    render(this, rci);
  }
}

// --- TGLProxyObject ---

TGLProxyObject::TGLProxyObject(TComponent* owner) : TGLBaseSceneObject(owner) {
  SetObjectStyle(ObjectStyle() | osResetsStateCache);
}

TGLProxyObject::~TGLProxyObject() {
  // The proxy unhooks from the master so the master does not later notify a proxy that is gone.
  if (masterObject_) RemoveFreeNotification(masterObject_);
}

void TGLProxyObject::Assign(const TPersistent* source) {
  if (const auto* src = dynamic_cast<const TGLProxyObject*>(source); src && src != this) {
    SetMasterObject(src->masterObject_);
    SetProxyOptions(src->proxyOptions_);
  }
  TGLBaseSceneObject::Assign(source);
}

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* master) {
  if (master == masterObject_) return;
  // The old master is unhooked before the new one is hooked; a null master only unhooks.
  if (masterObject_) RemoveFreeNotification(masterObject_);
  masterObject_ = master;
  if (masterObject_) FreeNotification(masterObject_);
  StructureChanged();
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions options) {
  if (options == proxyOptions_) return;
  proxyOptions_ = options;
  StructureChanged();
}

void TGLProxyObject::Notification(TComponent* component, TOperation operation) {
  // The departing master is only forgotten, with no RemoveFreeNotification. StructureChanged is
  // skipped while the proxy is itself being destroyed.
  if (operation == TOperation::Remove && component == masterObject_) {
    masterObject_ = nullptr;
    if (!Destroying()) StructureChanged();
  }
  TGLBaseSceneObject::Notification(component, operation);
}

TVector TGLProxyObject::AxisAlignedDimensionsUnscaled() const {
  if (masterObject_) return masterObject_->AxisAlignedDimensionsUnscaled();
  return TGLBaseSceneObject::AxisAlignedDimensionsUnscaled();
}

std::unique_ptr<TGLSilhouette> TGLProxyObject::GenerateSilhouette(
    const TGLSilhouetteRequest& request) {
  if (masterObject_) return masterObject_->GenerateSilhouette(request);
  return nullptr;
}

bool TGLProxyObject::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                      TVector* intersectPoint, TVector* intersectNormal) {
  if (!masterObject_) return false;
  // The start is a point (W = 1) and picks up translation; the direction (W = 0) only rotates and
  // scales. Each goes into the proxy's frame and out of the master's, so the ray stands to the
  // master as it stood to the proxy.
  TVector start = AbsoluteToLocal({rayStart.X, rayStart.Y, rayStart.Z, 1});
  start = masterObject_->LocalToAbsolute(start);
  TVector direction = AbsoluteToLocal({rayVector.X, rayVector.Y, rayVector.Z, 0});
  direction = masterObject_->LocalToAbsolute(direction);
  // It is renormalised because the two frames may scale differently.
  NormalizeVector(direction);
  if (!masterObject_->RayCastIntersect(start, direction, intersectPoint, intersectNormal))
    return false;
  if (intersectPoint) {
    TVector p = masterObject_->AbsoluteToLocal(*intersectPoint);
    // W is forced to 1 so LocalToAbsolute treats the hit as a point and applies translation.
    p.W = 1;
    *intersectPoint = LocalToAbsolute(p);
  }
  if (intersectNormal) {
    TVector n = masterObject_->AbsoluteToLocal(*intersectNormal);
    n.W = 0;
    n = LocalToAbsolute(n);
    NormalizeVector(n);  // the frames' scales are not the normal's length
    *intersectNormal = n;
  }
  return true;
}

void TGLProxyObject::DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  // This breaks loops of masters. For example, proxy A shows B, B shows A: the inner A returns
  // here instead of recursing.
  if (rendering_) return;
  // The destructor clears the flag on every exit, exceptions included.
  struct TGuard {
    bool& flag;
    explicit TGuard(bool& f) : flag(f) { flag = true; }
    ~TGuard() { flag = false; }
  } guard(rendering_);
  if (masterObject_ && (proxyOptions_ & pooObjects)) {
    const bool saved = rci.proxySubObject;
    rci.proxySubObject = true;
    // The master's own local matrix is multiplied onto the current modelview, so its offset,
    // rotation and scale show at the proxy's place; without the flag it takes the proxy's matrix
    // alone.
    if (proxyOptions_ & pooTransformation) glMultMatrixf(&masterObject_->LocalMatrix()[0].X);
    try {
      // The master's children are drawn whenever it has any, whatever renderChildren says; that
      // flag governs only the proxy's own children.
      masterObject_->DoRender(rci, renderSelf, masterObject_->Count() > 0);
    } catch (...) {
      rci.proxySubObject = saved;
      throw;
    }
    rci.proxySubObject = saved;
  }
  if (renderChildren) RenderChildren(0, Count() - 1, rci);
  // The master's post-effects are queued into rci.afterEffects only when it has effects.
  if ((proxyOptions_ & pooEffects) && masterObject_ && masterObject_->HasEffects())
    masterObject_->Effects().RenderPostEffects(rci.afterEffects, rci);
  ClearStructureChanged();
}

}  // namespace kv::scene
