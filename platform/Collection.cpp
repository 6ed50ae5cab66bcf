// Collections and their items: ownership, order, IDs, batched updates and copying.
#include "platform/Collection.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/Update.h"

namespace kv {

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

// Leaving runs RemoveItem, so the collection drops its pointer before the memory goes; deleting an
// item is what shrinks items_.
TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  // RemoveItem sets collection_ to null and InsertItem sets it to the new collection with a fresh
  // ID, so a moved item gets a new ID.
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index) {
  int current = Index();
  if (current < 0) return;
  // The item is in the list, so Count is at least 1; with Count 3, SetIndex(7) lands at 2 and
  // SetIndex(-1) at 0.
  index = std::clamp(index, 0, collection_->Count() - 1);
  if (index == current) return;
  auto& items = collection_->items_;
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  Changed(true);
}

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(ItemFactory itemClass) : itemClass_(std::move(itemClass)) {}

// Each delete ends in RemoveItem, which erases that last pointer, so the loop runs down to empty.
TCollection::~TCollection() {
  updateCount_ = 1;  // no Update calls while the collection goes
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Add() {
  std::unique_ptr<TCollectionItem> item = itemClass_(this);
  if (item->collection_ != this) item->SetCollection(this);  // a factory that made it loose
  return item.release();  // the collection's now (it frees its items)
}

TCollectionItem* TCollection::Insert(int index) {
  // Count itself is allowed: with two items, Insert(0) appends at 2, then SetIndex moves it to the
  // front.
  if (index < 0 || index > Count()) IndexError(index);
  TCollectionItem* item = Add();
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Deleting is told before the item is freed; its destructor then brings Extracting as it leaves.
  Notify(item, TCollectionNotification::Deleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // Each removal's Changed is held back; EndUpdate then gives one Update(nullptr) unless an outer
  // batch is still open.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[size_t(index)];
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored rather than driving the count below
  // zero.
  if (updateCount_ == 0) return;
  --updateCount_;
  Changed();
}

void TCollection::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TCollection*>(source)) {
    // Without this check Clear would empty the source before its items are copied.
    if (other == this) return;
    WithUpdate(*this, [&] {
      Clear();
      for (TCollectionItem* item : other->items_) Add()->Assign(item);
    });
    return;
  }
  TPersistent::Assign(source);
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item) {
  items_.push_back(item);
  item->collection_ = this;
  // IDs come from a counter that only goes up, so deleting items frees no ID for reuse.
  item->id_ = nextId_++;
  Notify(item, TCollectionNotification::Added);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* item) {
  Notify(item, TCollectionNotification::Extracting);
  std::erase(items_, item);
  item->collection_ = nullptr;
  Changed();
}

void TCollection::IndexError(int index) const {
  throw EListError(FormatMessage(messages::kListIndex, index));
}

}  // namespace kv
