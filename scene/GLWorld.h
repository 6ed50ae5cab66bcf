// The scene component: TGLWorld holds the two root objects, the light slots and the buffers
// that show it, batches notifications, hands out picking names and renders the scene half of
// a frame. Lights and buffers register themselves with it (TGLWorldLight, TGLWorldDisplay): a
// light when it enters the tree, a buffer at its first frame with a camera of the scene; the
// world knows them by those faces alone. UI thread only.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "scene/BaseSceneObject.h"
#include "scene/GLContext.h"
#include "scene/RenderContextInfo.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

class TGLCamera;

// A root of a scene: direct draw, no geometry, contributes nothing to absolute matrices.
class TGLWorldRootObject : public TGLBaseSceneObject {
 public:
  // owner must be the scene (assertion failure, GLWorld, otherwise).
  explicit TGLWorldRootObject(TComponent* owner);
  TGLBaseSceneObject* NewInstance(TComponent* owner) const override {
    return new TGLWorldRootObject(owner);
  }
};

// A light as its scene sees it (TGLLightSource): it holds one of the eight GL light numbers
// from the time it enters the scene until it leaves, and sends itself before each frame.
class TGLWorldLight {
 public:
  // GL_LIGHT0 + the slot, 0 while the light has none.
  GLenum LightID() const { return lightID_; }
  virtual bool Shining() const = 0;
  // Sends the light as LightID(): its place, colours, spot and attenuation. The view matrix is
  // current; the light may multiply onto it (the scene restores it).
  virtual void SendToGL() = 0;
  // The light as an object of the tree.
  virtual TGLBaseSceneObject& LightObject() = 0;

 protected:
  virtual ~TGLWorldLight() = default;

 private:
  friend class TGLWorld;
  GLenum lightID_ = 0;
};

// A buffer that shows the scene (TGLWorldBuffer), as the scene sees it. The scene tells it of
// every change and of its own end, shares display lists through its context, and draws the
// tree into it between the buffer's two halves of the frame's record.
class TGLWorldDisplay {
 public:
  // The scene that lists this buffer, or nil.
  TGLWorld* Scene() const { return scene_; }
  virtual TGLContext* RenderingContext() const = 0;
  // A change of the scene outside an update: a new frame is due.
  virtual void SceneChanged() = 0;
  // The scene is going and has let the buffer go: it forgets what it held of the scene.
  virtual void SceneDestroying(TGLWorld* scene) = 0;
  // Before the tree is drawn: the buffer's and its camera's share of rci (which holds the
  // scene's), the state cache reset, the colour mask and InitiateRendering. After it: the
  // after-effects queued meanwhile, WrapUpRendering and the state the next frame starts from.
  virtual void BeginSceneRender(TRenderContextInfo& rci) = 0;
  virtual void EndSceneRender(TRenderContextInfo& rci) = 0;

 protected:
  virtual ~TGLWorldDisplay() = default;

 private:
  friend class TGLWorld;
  TGLWorld* scene_ = nullptr;  // set and cleared by the scene that lists the buffer
};

// The scene: an object root and a camera root, eight light slots, the buffers that show it
// (each told of every change), and the scene half of a frame.
class TGLWorld : public TGLWorldBase {
 public:
  static constexpr int kLightSlots = 8;

  explicit TGLWorld(TComponent* owner = nullptr);
  // The object tree's GL names go first; buffers still showing the scene lose their camera.
  ~TGLWorld() override;

  TGLWorldRootObject& Objects() { return *objects_; }
  TGLWorldRootObject& Cameras() { return *cameras_; }
  // Unless updating: every registered buffer's SceneChanged (each viewer repaints).
  void NotifyChange(TObject* sender) override;

  // --- lights ---
  // The first free slot takes the light (LightID GL_LIGHT0 + slot); with every slot taken the
  // light gets none and is never sent.
  void AddLight(TGLWorldLight* light);
  // Frees the light's slot, when it has one.
  void RemoveLight(TGLWorldLight* light);
  // The light in slot i (0..7), nil when free.
  TGLWorldLight* Lights(int slot) const { return lights_[slot]; }
  // Sends the lights to GL before a frame, with the view matrix current (maxLights: GL's).
  void SetupLights(int maxLights);

  // --- buffers ---
  // A new buffer is appended (leaving the scene that listed it before); the first one's
  // context becomes the base context and the later ones share lists with it.
  void AddBuffer(TGLWorldDisplay* buffer);
  void RemoveBuffer(TGLWorldDisplay* buffer);
  int BufferCount() const { return static_cast<int>(buffers_.size()); }
  TGLWorldDisplay* Buffers(int index) const { return buffers_[index]; }
  TGLContext* BaseContext() const { return baseContext_; }
  TGLCamera* CurrentGLCamera() const { return currentGLCamera_; }
  void SetCurrentGLCamera(TGLCamera* camera) { currentGLCamera_ = camera; }
  TGLWorldDisplay* CurrentBuffer() const { return currentBuffer_; }

  // The scene half of a frame: the render record (the scene's share, then the buffer's and its
  // camera's), the object tree (or baseObject) drawn through it, then the buffer's close.
  void RenderScene(TGLWorldDisplay* buffer, int viewPortSizeX, int viewPortSizeY,
                   TDrawState drawState, TGLBaseSceneObject* baseObject);

  // One progression step of the object tree, then of the cameras.
  void Progress(double deltaTime, double newTime);
  void DoProgress(const TProgressTimes& progressTime) override;
  // The nearest visible object of the tree hit by the ray (children of visible objects only),
  // with its hit point and normal when asked; nil when none.
  TGLBaseSceneObject* RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                       TVector* intersectPoint = nullptr,
                                       TVector* intersectNormal = nullptr);

  TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  // osInherited is stored as osRenderBlendedLast.
  void SetObjectsSorting(TGLObjectsSorting sorting);
  TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  // vcInherited is stored as vcNone.
  void SetVisibilityCulling(TGLVisibilityCulling culling);
  TGLProgressEvent OnProgress;

 private:
  void AdoptStreamedObject(TGLBaseSceneObject* object) override;

  TGLWorldRootObject* objects_;  // owned as components
  TGLWorldRootObject* cameras_;
  TGLContext* baseContext_ = nullptr;        // the first buffer's
  TGLWorldLight* lights_[kLightSlots] = {};  // not owned: each light leaves on its way out
  std::vector<TGLWorldDisplay*> buffers_;    // not owned: each leaves in DestroyRC
  TGLCamera* currentGLCamera_ = nullptr;
  TGLWorldDisplay* currentBuffer_ = nullptr;
  TGLObjectsSorting objectsSorting_ = osRenderBlendedLast;
  TGLVisibilityCulling visibilityCulling_ = vcNone;
};

}  // namespace kv::scene
