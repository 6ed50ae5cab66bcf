// Collections of the framework: an ordered list of items of one item class, which the
// collection owns. An item knows its collection, its index and a unique ID; a change of an
// item reaches the collection's Update (batched by BeginUpdate/EndUpdate). TOwnedCollection
// remembers the persistent object that holds it. UI-thread objects: not thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Persistent.h"

namespace kv {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  // Appends itself to collection (when not null), which then owns it: such an item is made
  // with new. Note that the collection's Notify(Added) runs before a derived constructor.
  explicit TCollectionItem(TCollection* collection = nullptr);
  // Leaves its collection.
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return collection_; }
  // Moves the item to another collection (which takes ownership) or out of any (the caller
  // then owns it).
  void SetCollection(TCollection* collection);
  int Index() const;  // -1 outside a collection
  // Moves the item to index within its collection (clamped to the list).
  void SetIndex(int index);
  int ID() const { return id_; }
  // The name shown for the item; the base gives the class name.
  virtual std::string GetDisplayName() const;

 protected:
  // Tells the collection of a change of this item (allItems: of every item) unless it is
  // inside BeginUpdate/EndUpdate.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

enum class TCollectionNotification { Added, Extracting, Deleting };

class TCollection : public TPersistent {
 public:
  // Makes a new item of the collection's item class inside the given collection; the caller
  // owns it until the collection takes it over (Add).
  using ItemFactory = std::function<std::unique_ptr<TCollectionItem>(TCollection*)>;
  template <typename Item>
  static ItemFactory ItemClass() {
    return [](TCollection* c) -> std::unique_ptr<TCollectionItem> {
      return std::make_unique<Item>(c);
    };
  }

  explicit TCollection(ItemFactory itemClass = ItemClass<TCollectionItem>());
  // Frees every item (last first).
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  // A new item of the item class, appended; the collection owns it.
  TCollectionItem* Add();
  // A new item moved to index (0..Count).
  TCollectionItem* Insert(int index);
  // Frees the item at index; an index outside 0..Count-1 raises EListError
  // "List index out of bounds (<index>)".
  void Delete(int index);
  void Clear();
  int Count() const { return int(items_.size()); }
  // The item at index; EListError outside 0..Count-1.
  TCollectionItem* Items(int index) const;
  TCollectionItem* FindItemID(int id) const;

  void BeginUpdate();
  // The last EndUpdate calls Update(nullptr) once.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // From another collection: Clear, then one new item per source item, assigned from it;
  // other sources as TPersistent says.
  void Assign(const TPersistent* source) override;

  // The persistent object holding the collection; none in the base.
  virtual TPersistent* GetOwner() const { return nullptr; }

 protected:
  // A change of item (nullptr: of the whole collection); empty in the base.
  virtual void Update(TCollectionItem* item);
  // An item was added, is about to be taken out, or is about to be freed.
  virtual void Notify(TCollectionItem* item, TCollectionNotification action);
  // Update(nullptr) unless inside BeginUpdate/EndUpdate.
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  [[noreturn]] void IndexError(int index) const;

  ItemFactory itemClass_;
  std::vector<TCollectionItem*> items_;  // owned; each one's collection_ is this
  int nextId_ = 0;
  int updateCount_ = 0;
};

// A collection that remembers the object holding it (GetOwner).
class TOwnedCollection : public TCollection {
 public:
  TOwnedCollection(TPersistent* owner, ItemFactory itemClass)
      : TCollection(std::move(itemClass)), owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;  // not owned
};

}  // namespace kv
