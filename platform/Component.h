// Components: persistent objects with an owner, a name, a Tag and free notification. An owner
// frees the components it owns when it is destroyed (the last inserted first); a component
// that is destroyed on its own leaves its owner's list. Components that asked with
// FreeNotification are told Notification(component, TOperation::Remove) before a component
// goes, so that they can drop their pointers to it. UI-thread objects: not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Persistent.h"

namespace kv {

enum class TOperation { Insert, Remove };

class TComponent : public TPersistent {
 public:
  // With an owner the component is owned by it and must have been made with new; without one
  // the creator owns it.
  explicit TComponent(TComponent* owner = nullptr);
  // Tells the free-notification subscribers, frees the owned components, leaves the owner.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return int(components_.size()); }
  // The index-th owned component, in insertion order; nullptr outside the range.
  TComponent* Components(int index) const;
  int ComponentIndex() const;  // this component's index in its owner's list, or -1
  // The owned component with this name (ASCII letters without case), or nullptr.
  TComponent* FindComponent(std::string_view name) const;

  // Takes ownership of component (which leaves its former owner); the owner and its components
  // are told Notification(component, Insert).
  void InsertComponent(TComponent* component);
  // Gives ownership back to the caller; the owner and its components are told
  // Notification(component, Remove).
  void RemoveComponent(TComponent* component);
  // Frees every owned component, the last inserted first. A class whose destructor needs its
  // owned components gone while its own members still live calls this first.
  void DestroyComponents();

  const std::string& Name() const { return name_; }
  // An empty name or an identifier (letter or "_", then letters, digits, "_"). Raises
  // EComponentError "'<name>' is not a valid component name" or, when a sibling has the name,
  // "A component named <name> already exists".
  void SetName(const std::string& name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }

  // Asks that component be told Notification(this, Remove) when this component is destroyed,
  // and the other way round. Components of one owner need not ask: the owner tells them all.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // True once the destructor has begun.
  bool Destroying() const { return destroying_; }
  // The loading state: set by whoever streams the component's properties in, ended by Loaded,
  // which a class overrides (calling the base) to finish what needs all of them.
  bool Loading() const { return loading_; }
  void SetLoading() { loading_ = true; }
  virtual void Loaded() { loading_ = false; }
  // The component's name.
  std::string GetNamePath() const override { return name_; }

 protected:
  // Called when component is inserted into or removed from this component's owner family, or
  // when a component this one asked about is destroyed. The base drops the free notification
  // of a removed component and passes the call on to every owned component. Overrides clear
  // their pointers to a removed component and call the base.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;    // owned; each one's owner_ is this
  uint64_t componentsChanged_ = 0;         // counts the changes of components_
  std::vector<TComponent*> freeNotifies_;  // each one lists this in its own freeNotifies_
  std::string name_;
  intptr_t tag_ = 0;
  bool destroying_ = false;
  bool loading_ = false;
};

}  // namespace kv
