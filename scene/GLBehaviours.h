// Behaviours and effects: the two item collections a scene object carries. Behaviours advance
// with the object's progress; effects advance likewise and may render before or after it (the
// pre-, post- and after-effect kinds). Streamed as the object's binary properties.
#pragma once

#include "scene/GLWorld.h"
#include "scene/XCollection.h"

namespace kv {

class TGLBaseBehaviour : public TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TGLBaseBehaviour)
  // The scene object whose collection holds this item, or nil.
  TGLBaseSceneObject* OwnerBaseSceneObject() const;
  virtual void DoProgress(const TProgressTimes& progressTime) {}
};

class TGLBehaviour : public TGLBaseBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TGLBehaviour)
};

class TGLObjectEffect : public TGLBaseBehaviour {
 public:
  KV_XCOLLECTION_ITEM(TGLObjectEffect)
  virtual void Render(TRenderContextInfo& rci) {}
};

// The three kinds of effect, by when they render.
class TGLObjectPreEffect : public TGLObjectEffect {
 public:
  KV_XCOLLECTION_ITEM(TGLObjectPreEffect)
};
class TGLObjectPostEffect : public TGLObjectEffect {
 public:
  KV_XCOLLECTION_ITEM(TGLObjectPostEffect)
};
// Queued on the buffer's after-effects list, rendered at the end of the frame.
class TGLObjectAfterEffect : public TGLObjectEffect {
 public:
  KV_XCOLLECTION_ITEM(TGLObjectAfterEffect)
};

class TGLBehaviours : public TXCollection {
 public:
  // owner must be a scene object: assertion failure (GLBehaviours) otherwise.
  explicit TGLBehaviours(TPersistent* owner);
  const TXCollectionItemClass& ItemsClass() const override { return TGLBehaviour::XClass(); }
  // Refuses effect classes.
  bool CanAdd(const TXCollectionItemClass& itemClass) const override;
  std::string GetNamePath() const override;
  void DoProgress(const TProgressTimes& progressTime);
};

class TGLObjectEffects : public TXCollection {
 public:
  explicit TGLObjectEffects(TPersistent* owner);
  const TXCollectionItemClass& ItemsClass() const override { return TGLObjectEffect::XClass(); }
  // Accepts effect classes only.
  bool CanAdd(const TXCollectionItemClass& itemClass) const override;
  std::string GetNamePath() const override;
  void DoProgress(const TProgressTimes& progressTime);
  void RenderPreEffects(TRenderContextInfo& rci);
  // Post-effects render; after-effects are appended to afterEffects when one is given (the
  // buffer's list, which does not own them).
  void RenderPostEffects(TPersistentObjectList* afterEffects, TRenderContextInfo& rci);
};

}  // namespace kv
