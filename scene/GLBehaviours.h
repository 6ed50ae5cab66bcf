// Behaviours and effects: the two item collections a scene object carries. Behaviours advance
// with the object's progress; effects advance likewise and may render before or after it (the
// pre-, post- and after-effect kinds). Streamed as the object's binary properties. The
// collections sit below the scene object that carries them and know it by TGLBehaviourOwner.
#pragma once

#include "scene/GLMisc.h"
#include "scene/PersistentClasses.h"
#include "scene/RenderContextInfo.h"
#include "scene/XCollection.h"

namespace kv::scene {

class TGLBaseSceneObject;

// What behaviours and effects ask of the object that carries them: to be a scene object, and
// which one. TGLBaseSceneObject answers with itself.
class TGLBehaviourOwner {
 public:
  virtual TGLBaseSceneObject* OwnerSceneObject() = 0;

 protected:
  ~TGLBehaviourOwner() = default;
};

class TGLBaseBehaviour : public TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TGLBaseBehaviour)
  // The scene object whose collection holds this item, or nil.
  TGLBaseSceneObject* OwnerBaseSceneObject() const { return ownerObject_; }
  virtual void DoProgress(const TProgressTimes& progressTime) {}
  // The item's data, then a version integer 0 of the behaviour's own. Descendants write and
  // read their data after it.
  void WriteToFiler(TVirtualWriter& writer) const override;
  // Another behaviour version is an assertion failure (GLBehaviours).
  void ReadFromFiler(TVirtualReader& reader) override;

 protected:
  void OwnerChanged() override;
  // Reads and checks the behaviour's version, for a descendant that reads the item's data
  // itself.
  static void ReadBehaviourVersion(TVirtualReader& reader);

 private:
  // Found when the item changes collection (a collection keeps its owner for life), so that
  // the per-frame and per-step readers pay no type test.
  TGLBaseSceneObject* ownerObject_ = nullptr;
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
  // owner must be a scene object (a behaviour owner): assertion failure (GLBehaviours)
  // otherwise.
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

}  // namespace kv::scene
