// The time driver of a scene. The program's driver has no scene and is never enabled to run,
// so it drives nothing: it keeps its settings, and a scene that goes is forgotten. UI thread.
#pragma once

#include "platform/Component.h"

namespace kv::scene {
class TGLWorld;
}  // namespace kv::scene

namespace kv::meshes {

class TGLCadencer : public TComponent {
 public:
  explicit TGLCadencer(TComponent* owner = nullptr);
  ~TGLCadencer() override;

  // Not owned; free-notified (none at creation).
  scene::TGLWorld* Scene() const { return scene_; }
  void SetScene(scene::TGLWorld* value);
  bool Enabled() const { return enabled_; }  // true
  void SetEnabled(bool value) { enabled_ = value; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  scene::TGLWorld* scene_ = nullptr;
  bool enabled_ = true;
};

}  // namespace kv::meshes
