// Components: ownership by an owner, unique names among siblings and free notification.
#include "platform/Component.h"

#include <algorithm>

#include "platform/Cp1256.h"
#include "platform/Exceptions.h"

namespace kv {

namespace {

bool IsIdentifier(std::string_view s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin() + 1, s.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Each subscriber's Notification removes the pair from both lists, so take from the back.
  while (!freeNotifies_.empty()) {
    TComponent* subscriber = freeNotifies_.back();
    size_t before = freeNotifies_.size();
    subscriber->Notification(this, TOperation::Remove);
    if (freeNotifies_.size() == before)
      RemoveFreeNotification(subscriber);  // an override forgot the base
  }
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return components_[size_t(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (AsciiSameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->owner_ == this) return;
  if (!component->name_.empty()) {
    TComponent* same = FindComponent(component->name_);
    if (same && same != component)
      throw EComponentError("A component named " + component->name_ + " already exists");
  }
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  ++componentsChanged_;
  component->owner_ = this;
  Notification(component, TOperation::Insert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  Notification(component, TOperation::Remove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  ++componentsChanged_;
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    RemoveComponent(last);
    delete last;
  }
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsIdentifier(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (owner_ && !name.empty()) {
    TComponent* same = owner_->FindComponent(name);
    if (same && same != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (owner_ && component->owner_ == owner_) return;  // the owner tells its family anyway
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) != freeNotifies_.end())
    return;
  freeNotifies_.push_back(component);
  component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (!component) return;
  std::erase(freeNotifies_, component);
  std::erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::Remove && component) RemoveFreeNotification(component);
  // Copy: a component told of a removal may free or move others of the list. Each one is told
  // only while it is still owned; that takes a search only once the list has changed, so that
  // telling a family of n costs n calls and not n searches of n.
  const std::vector<TComponent*> owned = components_;
  const uint64_t asCopied = componentsChanged_;
  for (TComponent* c : owned)
    if (componentsChanged_ == asCopied ||
        std::find(components_.begin(), components_.end(), c) != components_.end())
      c->Notification(component, operation);
}

}  // namespace kv
