// The time driver's settings.
#include "meshes/GLCadencer.h"

#include "scene/GLWorld.h"

namespace kv::meshes {
using namespace kv::scene;

TGLCadencer::TGLCadencer(TComponent* owner) : TComponent(owner) {}

TGLCadencer::~TGLCadencer() {
  // Removes the free notification from the scene so the scene no longer reports its removal to a
  // cadencer that is gone.
  if (scene_) RemoveFreeNotification(scene_);
}

void TGLCadencer::SetScene(TGLWorld* value) {
  // Setting the same scene again returns early, so the notification link is neither dropped nor
  // added twice.
  if (value == scene_) return;
  if (scene_) RemoveFreeNotification(scene_);
  scene_ = value;
  if (scene_) FreeNotification(scene_);
}

void TGLCadencer::Notification(TComponent* component, TOperation operation) {
  // A scene being freed is forgotten, so scene_ never points at a freed world; the inherited
  // handling still runs.
  if (operation == TOperation::Remove && component == scene_) scene_ = nullptr;
  TComponent::Notification(component, operation);
}

}  // namespace kv::meshes
