// Collections whose items may be of different classes, each registered by class name: the
// behaviours and effects of scene objects. An item class decides itself whether it may join a
// collection (unique items, owner types). Streams through the binary filers, class names
// written once and then by index. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Persistent.h"
#include "scene/PersistentClasses.h"

namespace kv::scene {

class TXCollection;
class TXCollectionItem;

// What the system asks of an item class itself (its class-level operations): one constant
// object per class, returned by the class's static XClass() and its items' ItemClass().
struct TXCollectionItemClass {
  std::string ClassName;
  const TXCollectionItemClass* Parent;  // nil for TXCollectionItem itself
  // The virtual constructor: a new item outside any collection; nil for abstract classes.
  std::unique_ptr<TXCollectionItem> (*Make)();
  std::string FriendlyName;
  std::string FriendlyDescription;  // FriendlyName when empty
  std::string ItemCategory;
  bool UniqueItem;
  // Whether the class may join this collection; nil means always.
  bool (*CanAddTo)(const TXCollection& collection);

  bool InheritsFrom(const TXCollectionItemClass& other) const;
  std::string Description() const {
    return FriendlyDescription.empty() ? FriendlyName : FriendlyDescription;
  }
  bool MayJoin(const TXCollection& collection) const { return !CanAddTo || CanAddTo(collection); }
  // A new item with Name = FriendlyName, outside any collection (the caller owns it).
  std::unique_ptr<TXCollectionItem> Create() const;
  // A new item with Name = FriendlyName appended to owner, which owns it. The owner's CanAdd
  // must accept the class: "Addition of <class> to <collection class> rejected." (an assertion
  // failure, XCollection) otherwise.
  TXCollectionItem* Create(TXCollection& owner) const;
};

class TXCollectionItem : public TPersistent {
 public:
  TXCollectionItem() = default;
  // Leaves the collection that holds it.
  ~TXCollectionItem() override;
  TXCollectionItem(const TXCollectionItem&) = delete;
  TXCollectionItem& operator=(const TXCollectionItem&) = delete;

  static const TXCollectionItemClass& XClass();
  virtual const TXCollectionItemClass& ItemClass() const { return XClass(); }
  std::string ClassName() const override { return ItemClass().ClassName; }

  // From an item: the name only.
  void Assign(const TPersistent* source) override;
  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }
  TXCollection* Owner() const { return owner_; }
  // The position in the collection, -1 outside one.
  int Index() const;
  // "<collection path>[<index>]", or the class name outside a collection.
  std::string GetNamePath() const override;
  // Integer 0 (the item archive version), then the name. Descendants call these first.
  virtual void WriteToFiler(TVirtualWriter& writer) const;
  // Another version is an assertion failure (XCollection).
  virtual void ReadFromFiler(TVirtualReader& reader);
  virtual void Loaded() {}

 protected:
  // Called when the item has joined a collection or left one (Owner() tells which).
  virtual void OwnerChanged() {}

 private:
  friend class TXCollection;
  friend struct TXCollectionItemClass;
  TXCollection* owner_ = nullptr;  // holds this item in its list, and owns it
  std::string name_;
};

// Declares the class-level part of an item class; define XClass() with MakeXClass.
#define KV_XCOLLECTION_ITEM(Class)                           \
  static const ::kv::scene::TXCollectionItemClass& XClass(); \
  const ::kv::scene::TXCollectionItemClass& ItemClass() const override { return XClass(); }

template <typename T>
TXCollectionItemClass MakeXClass(const char* className, const TXCollectionItemClass& parent,
                                 std::string friendlyName, bool uniqueItem = false,
                                 bool (*canAddTo)(const TXCollection&) = nullptr) {
  return {className,
          &parent,
          [] { return std::unique_ptr<TXCollectionItem>(new T()); },
          std::move(friendlyName),
          {},
          {},
          uniqueItem,
          canAddTo};
}

class TXCollection : public TPersistent {
 public:
  // owner is not owned (nil allowed).
  explicit TXCollection(TPersistent* owner) : owner_(owner) {}
  ~TXCollection() override;
  TXCollection(const TXCollection&) = delete;
  TXCollection& operator=(const TXCollection&) = delete;

  // The class of items this collection is made for; TXCollectionItem here.
  virtual const TXCollectionItemClass& ItemsClass() const;
  // Refused when the class refuses the collection, when a unique class already has an item
  // here (itself or a descendant), or when the class is (or descends from) the class of a
  // unique item already here.
  virtual bool CanAdd(const TXCollectionItemClass& itemClass) const;

  TPersistent* GetOwner() const { return owner_; }
  // "<owner path>.XCollection", or the class name when the owner has no path.
  std::string GetNamePath() const override;
  int Count() const { return static_cast<int>(items_.size()); }
  // No range check beyond the list's: callers keep index below Count.
  TXCollectionItem* Items(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
  // Appends an item made outside any collection; CanAdd must accept its class (assertion).
  int Add(std::unique_ptr<TXCollectionItem> item);
  // Moves an item out of the collection that holds it into this one.
  int Add(TXCollectionItem* item);
  // The first item of the class or a descendant, or nil.
  TXCollectionItem* GetByClass(const TXCollectionItemClass& itemClass) const;
  // Frees every item.
  void Clear();
  // Nil clears; a collection of the same class gives a copy of each item; others are refused
  // as TPersistent refuses them.
  void Assign(const TPersistent* source) override;
  void Loaded();

  // Count, then per item its class (the name the first time, then the index of the class
  // among those met) and its data.
  void WriteToFiler(TVirtualWriter& writer) const;
  // Replaces the items. A class index outside the classes met or a count the stream cannot
  // hold raises EFilerException; an unregistered class name the assertion "Class <name>
  // unknown. ..."; damaged data the reader's error. A failed read leaves the collection empty.
  void ReadFromFiler(TVirtualReader& reader);

 private:
  friend class TXCollectionItem;
  friend struct TXCollectionItemClass;
  void Append(std::unique_ptr<TXCollectionItem> item);
  // Takes item out of the list without freeing it.
  std::unique_ptr<TXCollectionItem> Detach(TXCollectionItem* item);
  void CheckCanAdd(const TXCollectionItemClass& itemClass) const;

  TPersistent* owner_;
  std::vector<std::unique_ptr<TXCollectionItem>> items_;  // each one's owner_ is this
};

void RegisterXCollectionItemClass(const TXCollectionItemClass& itemClass);
void UnregisterXCollectionItemClass(const TXCollectionItemClass& itemClass);
// The first registered class whose name is className (exact case), or nil.
const TXCollectionItemClass* FindXCollectionItemClass(const std::string& className);

}  // namespace kv::scene
