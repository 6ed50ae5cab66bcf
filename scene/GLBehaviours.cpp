// Behaviour and effect collections of scene objects.
#include "scene/GLBehaviours.h"

#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

// T is used only to give each class its own static record, built on the first call; later calls
// return that record and ignore their arguments.
template <typename T>
const TXCollectionItemClass& ClassOf(const char* name, const TXCollectionItemClass& parent) {
  static const TXCollectionItemClass cls{name, &parent, nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

// This runs in the constructor's initialiser, so the owner is checked before the collection is
// built; a null owner also fails, since the cast then yields null.
TPersistent* CheckedOwner(TPersistent* owner) {
  SceneAssert(dynamic_cast<TGLBehaviourOwner*>(owner) != nullptr, "GLBehaviours");
  return owner;
}

// With no owner, or an owner whose path is empty, the path is the collection's class name alone;
// otherwise a path P becomes P plus the suffix, as in P.Behaviours.
std::string SuffixedPath(const TPersistent* owner, const std::string& own, const char* suffix) {
  const std::string path = owner ? owner->GetNamePath() : std::string();
  return path.empty() ? own : path + suffix;
}

// Every item's DoProgress, in index order.
void ProgressItems(const TXCollection& items, const TProgressTimes& progressTime) {
  // Items that are not behaviours are skipped, and Count is read again on each pass.
  for (int i = 0; i < items.Count(); ++i)
    if (auto* b = dynamic_cast<TGLBaseBehaviour*>(items.Items(i))) b->DoProgress(progressTime);
}

}  // namespace

// The base classes are abstract: no virtual constructor.
const TXCollectionItemClass& TGLBaseBehaviour::XClass() {
  return ClassOf<TGLBaseBehaviour>("TGLBaseBehaviour", TXCollectionItem::XClass());
}
const TXCollectionItemClass& TGLBehaviour::XClass() {
  return ClassOf<TGLBehaviour>("TGLBehaviour", TGLBaseBehaviour::XClass());
}
const TXCollectionItemClass& TGLObjectEffect::XClass() {
  return ClassOf<TGLObjectEffect>("TGLObjectEffect", TGLBaseBehaviour::XClass());
}
const TXCollectionItemClass& TGLObjectPreEffect::XClass() {
  return ClassOf<TGLObjectPreEffect>("TGLObjectPreEffect", TGLObjectEffect::XClass());
}
const TXCollectionItemClass& TGLObjectPostEffect::XClass() {
  return ClassOf<TGLObjectPostEffect>("TGLObjectPostEffect", TGLObjectEffect::XClass());
}
const TXCollectionItemClass& TGLObjectAfterEffect::XClass() {
  return ClassOf<TGLObjectAfterEffect>("TGLObjectAfterEffect", TGLObjectEffect::XClass());
}

// The version integer goes after the item's data, which is the order ReadFromFiler reads it back.
void TGLBaseBehaviour::WriteToFiler(TVirtualWriter& writer) const {
  TXCollectionItem::WriteToFiler(writer);
  writer.WriteInteger(0);
}

void TGLBaseBehaviour::ReadFromFiler(TVirtualReader& reader) {
  TXCollectionItem::ReadFromFiler(reader);
  ReadBehaviourVersion(reader);
}

void TGLBaseBehaviour::ReadBehaviourVersion(TVirtualReader& reader) {
  // A version other than 0 is an assertion failure.
  SceneAssert(reader.ReadInteger() == 0, "GLBehaviours");
}

void TGLBaseBehaviour::OwnerChanged() {
  TXCollectionItem::OwnerChanged();
  // Owner() is the collection and its owner is the carrying object; the result is nil when the
  // item has no collection or that object is not a behaviour owner.
  auto* owner = Owner() ? dynamic_cast<TGLBehaviourOwner*>(Owner()->GetOwner()) : nullptr;
  ownerObject_ = owner ? owner->OwnerSceneObject() : nullptr;
}

TGLBehaviours::TGLBehaviours(TPersistent* owner) : TXCollection(CheckedOwner(owner)) {}

bool TGLBehaviours::CanAdd(const TXCollectionItemClass& itemClass) const {
  // Effect classes are refused here and accepted only by TGLObjectEffects, so no item class fits
  // both collections.
  return !itemClass.InheritsFrom(TGLObjectEffect::XClass()) && TXCollection::CanAdd(itemClass);
}

std::string TGLBehaviours::GetNamePath() const {
  return SuffixedPath(GetOwner(), ClassName(), ".Behaviours");
}

void TGLBehaviours::DoProgress(const TProgressTimes& progressTime) {
  ProgressItems(*this, progressTime);
}

TGLObjectEffects::TGLObjectEffects(TPersistent* owner) : TXCollection(CheckedOwner(owner)) {}

bool TGLObjectEffects::CanAdd(const TXCollectionItemClass& itemClass) const {
  return itemClass.InheritsFrom(TGLObjectEffect::XClass()) && TXCollection::CanAdd(itemClass);
}

std::string TGLObjectEffects::GetNamePath() const {
  return SuffixedPath(GetOwner(), ClassName(), ".Effects");
}

void TGLObjectEffects::DoProgress(const TProgressTimes& progressTime) {
  ProgressItems(*this, progressTime);
}

void TGLObjectEffects::RenderPreEffects(TRenderContextInfo& rci) {
  // Only pre-effects render here, in index order.
  for (int i = 0; i < Count(); ++i)
    if (auto* e = dynamic_cast<TGLObjectPreEffect*>(Items(i))) e->Render(rci);
}

void TGLObjectEffects::RenderPostEffects(TPersistentObjectList* afterEffects,
                                         TRenderContextInfo& rci) {
  // Post-effects render at once; after-effects are only queued and are dropped when no list is
  // given. Pre-effects are skipped.
  for (int i = 0; i < Count(); ++i) {
    if (auto* e = dynamic_cast<TGLObjectPostEffect*>(Items(i)))
      e->Render(rci);
    else if (auto* a = dynamic_cast<TGLObjectAfterEffect*>(Items(i)); a && afterEffects)
      afterEffects->Add(a);
  }
}

}  // namespace kv::scene
