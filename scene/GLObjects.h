// Scene objects that carry a material (the base of shapes and meshes), and four small object
// classes: camera-invariant objects (a fixed place or orientation relative to the eye),
// direct-OpenGL objects (a callback draws), render points (a list of callbacks draws) and
// proxies (another object drawn at this one's place). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Method.h"
#include "scene/GLMaterial.h"
#include "scene/GLWorld.h"

namespace kv::scene {

class TGLCustomSceneObject : public TGLBaseSceneObject {
 public:
  explicit TGLCustomSceneObject(TComponent* owner);
  ~TGLCustomSceneObject() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLCustomSceneObject(owner);
  }
  // Material and Hint from another custom object, then the base's copy.
  void Assign(const TPersistent* source) override;

  // Owned.
  TGLMaterial* Material() const { return material_.get(); }
  // Assigned into the owned material; notifies.
  void SetMaterial(const TGLMaterial* value);
  bool Blended() const override { return material_->Blended(); }
  void Loaded() override;
  // The display list and the material's texture handles.
  void DestroyHandle() override;
  // Applies the material (unless rci ignores materials) and draws while it asks for another
  // pass; then the children.
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 protected:
  // The geometry once: BuildList when drawn directly or amalgamating, else the display list.
  void DrawGeometry(TRenderContextInfo& rci);

 private:
  std::unique_ptr<TGLMaterial> material_;
};

// A custom object whose material is offered to the user.
class TGLWorldObject : public TGLCustomSceneObject {
 public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLWorldObject(owner);
  }
};

// A custom object drawn without its material.
class TGLImmaterialSceneObject : public TGLCustomSceneObject {
 public:
  using TGLCustomSceneObject::TGLCustomSceneObject;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLImmaterialSceneObject(owner);
  }
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;
};

enum TGLCameraInvarianceMode : std::uint8_t { cimNone, cimPosition, cimOrientation };

class TGLCameraInvariantObject : public TGLImmaterialSceneObject {
 public:
  using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLCameraInvariantObject(owner);
  }
  // The mode, then the immaterial object's copy.
  void Assign(const TPersistent* source) override;
  TGLCameraInvarianceMode CamInvarianceMode() const { return camInvarianceMode_; }
  void SetCamInvarianceMode(TGLCameraInvarianceMode mode);
  // cimPosition: placed from the camera's position (the view's rotation kept); cimOrientation:
  // placed in eye space, whatever the camera. rci.modelViewMatrix is this object's matrix
  // while it and its children draw. An unlisted mode is an assertion failure (GLObjects).
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 private:
  TGLCameraInvarianceMode camInvarianceMode_ = cimNone;
};

// (sender, rci): draws.
using TDirectRenderEvent = TMethod<void(TObject* sender, TRenderContextInfo& rci)>;

class TGLDirectOpenGL : public TGLImmaterialSceneObject {
 public:
  // Drawn directly each frame; the state cache is reset after it.
  explicit TGLDirectOpenGL(TComponent* owner);
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLDirectOpenGL(owner);
  }
  void Assign(const TPersistent* source) override;
  bool UseBuildList() const { return useBuildList_; }
  // True: compiled into a display list; false: drawn directly.
  void SetUseBuildList(bool value);
  bool Blend() const { return blend_; }
  void SetBlend(bool value);
  bool Blended() const override { return blend_; }
  // Texture coordinates to the main unit, then OnRender.
  void BuildList(TRenderContextInfo& rci) override;
  TDirectRenderEvent OnRender;

 private:
  bool useBuildList_ = false;
  bool blend_ = false;
};

class TGLRenderPoint : public TGLImmaterialSceneObject {
 public:
  explicit TGLRenderPoint(TComponent* owner);
  // The freed callbacks from the last to the first, each dropped before it runs.
  ~TGLRenderPoint() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLRenderPoint(owner);
  }
  void RegisterCallBack(const TDirectRenderEvent& renderEvent, const TNotifyEvent& freedEvent);
  // Removes the first entry whose render event equals renderEvent (code and object).
  void UnRegisterCallBack(const TDirectRenderEvent& renderEvent);
  int CallBackCount() const { return int(callbacks_.size()); }
  // Every render callback in order.
  void BuildList(TRenderContextInfo& rci) override;

 private:
  struct TEntry {
    TDirectRenderEvent render;
    TNotifyEvent freed;
  };
  std::vector<TEntry> callbacks_;
};

enum TGLProxyObjectOption : std::uint8_t {
  pooEffects = 1,
  pooObjects = 2,
  pooTransformation = 4,
};
using TGLProxyObjectOptions = std::uint8_t;

class TGLProxyObject : public TGLBaseSceneObject {
 public:
  explicit TGLProxyObject(TComponent* owner);
  ~TGLProxyObject() override;
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLProxyObject(owner);
  }
  // The master and options, then the base's copy.
  void Assign(const TPersistent* source) override;
  // Free-notified: a master that goes leaves the proxy without one.
  TGLBaseSceneObject* MasterObject() const { return masterObject_; }
  void SetMasterObject(TGLBaseSceneObject* master);
  TGLProxyObjectOptions ProxyOptions() const { return proxyOptions_; }
  void SetProxyOptions(TGLProxyObjectOptions options);

  TVector AxisAlignedDimensionsUnscaled() const override;
  std::unique_ptr<TGLSilhouette> GenerateSilhouette(const TGLSilhouetteRequest& request) override;
  // The ray taken into the master's frame as if the master stood here; the hit brought back.
  bool RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                        TVector* intersectPoint = nullptr,
                        TVector* intersectNormal = nullptr) override;
  // The master at this place (with its own local matrix under pooTransformation), then the
  // children, then the master's post-effects under pooEffects. Not re-entered.
  void DoRender(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TGLBaseSceneObject* masterObject_ = nullptr;  // not owned, free-notified
  TGLProxyObjectOptions proxyOptions_ = pooEffects | pooObjects | pooTransformation;
  bool rendering_ = false;
};

}  // namespace kv::scene
