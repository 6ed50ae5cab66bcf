// The scene component: roots, light slots, buffers, the scene half of a frame, progression
// and rays.
#include "scene/GLWorld.h"

#include <algorithm>
#include <vector>

#include "scene/GLMatrixScope.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {

namespace {

constexpr const char* kUnit = "GLWorld";

}  // namespace

TGLWorld* TGLBaseSceneObject::Scene() const { return static_cast<TGLWorld*>(scene_); }

// --- the root and the scene ---

TGLWorldRootObject::TGLWorldRootObject(TComponent* owner) : TGLBaseSceneObject(owner) {
  auto* world = dynamic_cast<TGLWorld*>(owner);
  SceneAssert(world != nullptr, kUnit);
  SetObjectStyle(ObjectStyle() | osDirectDraw);
  BecomeRootOf(world);
}

TGLWorld::TGLWorld(TComponent* owner) : TGLWorldBase(owner) {
  objects_ = new TGLWorldRootObject(this);
  objects_->SetName("ObjectRoot");
  cameras_ = new TGLWorldRootObject(this);
  cameras_->SetName("CameraRoot");
}

TGLWorld::~TGLWorld() {
  // GL names of the tree go first, while the contexts that hold them are still reachable.
  objects_->DestroyHandles();
  // A buffer still showing this scene forgets its camera, which goes with the scene.
  while (!buffers_.empty()) {
    TGLWorldDisplay* buffer = buffers_.back();
    buffers_.pop_back();
    buffer->scene_ = nullptr;
    buffer->SceneDestroying(this);
  }
  baseContext_ = nullptr;
  // The roots and their trees go while the scene they report to still exists (lights free
  // their slots on the way).
  DestroyComponents();
}

void TGLWorld::NotifyChange(TObject* /*sender*/) {
  if (IsUpdating()) return;
  // A buffer's handler may repaint at once; the list is copied in case it changes meanwhile.
  const std::vector<TGLWorldDisplay*> buffers = buffers_;
  for (TGLWorldDisplay* buffer : buffers) buffer->SceneChanged();
}

void TGLWorld::AdoptStreamedObject(TGLBaseSceneObject* object) { objects_->AddChild(object); }

// --- lights ---

void TGLWorld::AddLight(TGLWorldLight* light) {
  for (int i = 0; i < kLightSlots; ++i)
    if (lights_[i] == light) return;
  for (int i = 0; i < kLightSlots; ++i) {
    if (lights_[i]) continue;
    lights_[i] = light;
    light->lightID_ = GL_LIGHT0 + i;
    return;
  }
  light->lightID_ = 0;  // every slot taken: never sent
}

void TGLWorld::RemoveLight(TGLWorldLight* light) {
  // By search: a light that never got a slot has none to free.
  for (int i = 0; i < kLightSlots; ++i) {
    if (lights_[i] != light) continue;
    lights_[i] = nullptr;
    light->lightID_ = 0;
    return;
  }
}

void TGLWorld::SetupLights(int maxLights) {
  const int n = std::min(kLightSlots, maxLights);
  {
    TGLModelViewPush view;
    for (int i = 0; i < n; ++i) {
      TGLWorldLight* light = lights_[i];
      if (!light) {
        glDisable(GL_LIGHT0 + i);
        continue;
      }
      if (!light->Shining()) {
        glDisable(light->LightID());
        continue;
      }
      glEnable(light->LightID());
      view.Restore();  // back to the view matrix
      light->SendToGL();
    }
  }
  for (int i = n; i < maxLights; ++i) glDisable(GL_LIGHT0 + i);
}

// --- buffers ---

void TGLWorld::AddBuffer(TGLWorldDisplay* buffer) {
  if (std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) return;
  if (buffer->scene_ && buffer->scene_ != this) buffer->scene_->RemoveBuffer(buffer);
  buffers_.push_back(buffer);
  buffer->scene_ = this;
  if (!baseContext_) {
    baseContext_ = buffer->RenderingContext();
  } else if (buffers_.size() > 1 && buffer->RenderingContext() &&
             buffer->RenderingContext() != baseContext_) {
    buffer->RenderingContext()->ShareLists(baseContext_);
  }
}

void TGLWorld::RemoveBuffer(TGLWorldDisplay* buffer) {
  auto it = std::find(buffers_.begin(), buffers_.end(), buffer);
  if (it == buffers_.end()) return;
  buffers_.erase(it);
  buffer->scene_ = nullptr;
  if (currentBuffer_ == buffer) currentBuffer_ = nullptr;
  baseContext_ = buffers_.empty() ? nullptr : buffers_.front()->RenderingContext();
}

// --- the scene half of a frame ---

void TGLWorld::RenderScene(TGLWorldDisplay* buffer, int viewPortSizeX, int viewPortSizeY,
                           TDrawState drawState, TGLBaseSceneObject* baseObject) {
  currentBuffer_ = buffer;
  TRenderContextInfo rci{};
  rci.scene = this;
  rci.objectsSorting = ObjectsSorting();
  rci.visibilityCulling = VisibilityCulling();
  rci.drawState = drawState;
  rci.viewPortSize = {viewPortSizeX, viewPortSizeY};
  buffer->BeginSceneRender(rci);
  if (baseObject)
    baseObject->Render(rci);
  else
    objects_->Render(rci);
  buffer->EndSceneRender(rci);
}

// --- progression and rays ---

void TGLWorld::Progress(double deltaTime, double newTime) { DoProgress({deltaTime, newTime}); }

void TGLWorld::DoProgress(const TProgressTimes& progressTime) {
  objects_->DoProgress(progressTime);
  cameras_->DoProgress(progressTime);
  if (OnProgress) OnProgress(this, progressTime.deltaTime, progressTime.newTime);
}

namespace {

// A ray cast through the scene: the ray and the nearest hit so far.
struct TSceneRay {
  const TVector& start;
  const TVector& vector;
  TGLBaseSceneObject* nearest = nullptr;
  float distance2 = 1e20f;
  TVector point{};
};

// The nearest hit among the visible objects of the subtree of each child of parent.
void NearestHit(const TGLBaseSceneObject& parent, TSceneRay& ray) {
  for (int i = 0; i < parent.Count(); ++i) {
    TGLBaseSceneObject* object = parent.Children(i);
    if (!object->Visible()) continue;
    TVector point;
    if (object->RayCastIntersect(ray.start, ray.vector, &point)) {
      const float d2 = VectorDistance2(ray.start, point);
      if (d2 < ray.distance2) {
        ray.nearest = object;
        ray.distance2 = d2;
        ray.point = point;
      }
    }
    if (object->Count() > 0) NearestHit(*object, ray);
  }
}

}  // namespace

TGLBaseSceneObject* TGLWorld::RayCastIntersect(const TVector& rayStart, const TVector& rayVector,
                                               TVector* intersectPoint, TVector* intersectNormal) {
  TSceneRay ray{rayStart, rayVector};
  // Depth-first; only visible objects are candidates and only their children are searched.
  NearestHit(*objects_, ray);
  if (!ray.nearest) return nullptr;
  if (intersectPoint) *intersectPoint = ray.point;
  // The normal of the winner only.
  if (intersectNormal) ray.nearest->RayCastIntersect(rayStart, rayVector, nullptr, intersectNormal);
  return ray.nearest;
}

void TGLWorld::SetObjectsSorting(TGLObjectsSorting sorting) {
  objectsSorting_ = sorting == osInherited ? osRenderBlendedLast : sorting;
}

void TGLWorld::SetVisibilityCulling(TGLVisibilityCulling culling) {
  visibilityCulling_ = culling == vcInherited ? vcNone : culling;
}

}  // namespace kv::scene
