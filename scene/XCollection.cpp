// Items that join collections by their class's consent; streaming by class name.
#include "scene/XCollection.h"

#include <algorithm>
#include <cstdio>

#include "scene/SceneBase.h"

namespace kv::scene {

namespace {

// Throws, so nothing after a failed check runs; the message gains the " (XCollection)" suffix.
[[noreturn]] void XCollectionAssert(const std::string& message) {
  throw EAssertionFailed(message + " (XCollection)");
}

// A function-local static is built on its first call, so registering from another file's static
// initializer finds it ready whatever order files initialize in.
std::vector<const TXCollectionItemClass*>& Registry() {
  static std::vector<const TXCollectionItemClass*> classes;
  return classes;
}

}  // namespace

// --- classes ---

bool TXCollectionItemClass::InheritsFrom(const TXCollectionItemClass& other) const {
  // The walk starts at this class, so a class inherits from itself; it ends at the root, whose
  // Parent is nil.
  for (const TXCollectionItemClass* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

std::unique_ptr<TXCollectionItem> TXCollectionItemClass::Create() const {
  // Make is nil for abstract classes, so those cannot be instantiated.
  SceneAssert(Make != nullptr, "XCollection");
  std::unique_ptr<TXCollectionItem> item = Make();
  // Set after Make, so it replaces any name the constructor gave.
  item->name_ = FriendlyName;
  return item;
}

TXCollectionItem* TXCollectionItemClass::Create(TXCollection& owner) const {
  // Checked before anything is made, so a refused class creates no item.
  owner.CheckCanAdd(*this);
  std::unique_ptr<TXCollectionItem> item = Create();
  // Taken before the move, which leaves item empty.
  TXCollectionItem* raw = item.get();
  owner.Append(std::move(item));
  return raw;
}

void RegisterXCollectionItemClass(const TXCollectionItemClass& itemClass) {
  auto& r = Registry();
  // Duplicates are matched by address: two class objects with the same name both register, and
  // lookup returns the earlier one.
  if (std::find(r.begin(), r.end(), &itemClass) == r.end()) r.push_back(&itemClass);
}

void UnregisterXCollectionItemClass(const TXCollectionItemClass& itemClass) {
  auto& r = Registry();
  // Removes every entry at this address; an unregistered class changes nothing.
  r.erase(std::remove(r.begin(), r.end(), &itemClass), r.end());
}

const TXCollectionItemClass* FindXCollectionItemClass(const std::string& className) {
  for (const TXCollectionItemClass* c : Registry())
    if (c->ClassName == className) return c;
  return nullptr;
}

// --- items ---

const TXCollectionItemClass& TXCollectionItem::XClass() {
  // The root: no parent, no Make, not unique, and it accepts any collection.
  static const TXCollectionItemClass cls{
      "TXCollectionItem", nullptr, nullptr, {}, {}, {}, false, nullptr};
  return cls;
}

TXCollectionItem::~TXCollectionItem() {
  // Detach hands back the unique_ptr that owns this item; releasing it stops a second delete
  // during this destructor.
  if (owner_) owner_->Detach(this).release();  // being destroyed already
}

void TXCollectionItem::Assign(const TPersistent* source) {
  // Only the name is copied; sources that are not items go to TPersistent's refusal.
  if (const auto* item = dynamic_cast<const TXCollectionItem*>(source)) {
    name_ = item->name_;
    return;
  }
  TPersistent::Assign(source);
}

int TXCollectionItem::Index() const {
  if (!owner_) return -1;
  // Linear search by address, so Index costs one pass over the collection.
  for (int i = 0; i < owner_->Count(); ++i)
    if (owner_->Items(i) == this) return i;
  return -1;
}

std::string TXCollectionItem::GetNamePath() const {
  if (!owner_) return TPersistent::GetNamePath();
  // Owner path "Cube1.XCollection" and index 2 give "Cube1.XCollection[2]".
  return owner_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TXCollectionItem::WriteToFiler(TVirtualWriter& writer) const {
  writer.WriteInteger(0);
  writer.WriteString(name_);
}

void TXCollectionItem::ReadFromFiler(TVirtualReader& reader) {
  // Reads the version that WriteToFiler puts first.
  if (reader.ReadInteger() != 0) XCollectionAssert("Assertion failure");
  name_ = reader.ReadString();
}

// --- collections ---

TXCollection::~TXCollection() { Clear(); }

const TXCollectionItemClass& TXCollection::ItemsClass() const { return TXCollectionItem::XClass(); }

bool TXCollection::CanAdd(const TXCollectionItemClass& itemClass) const {
  if (!itemClass.MayJoin(*this)) return false;
  // GetByClass finds existing items of itemClass or its descendants: with unique class A, a B item
  // (B derived from A) already present blocks adding A.
  if (itemClass.UniqueItem && GetByClass(itemClass)) return false;
  // Also for a unique class: a descendant of a unique item's class is no second copy of it
  // only by name.
  for (const auto& item : items_) {
    const TXCollectionItemClass& present = item->ItemClass();
    // The reverse case: with a unique A item present, adding B derived from A is refused.
    if (present.UniqueItem && itemClass.InheritsFrom(present)) return false;
  }
  return true;
}

void TXCollection::CheckCanAdd(const TXCollectionItemClass& itemClass) const {
  if (!CanAdd(itemClass))
    XCollectionAssert("Addition of " + itemClass.ClassName + " to " + ClassName() + " rejected.");
}

std::string TXCollection::GetNamePath() const {
  const std::string ownerPath = owner_ ? owner_->GetNamePath() : std::string();
  return ownerPath.empty() ? ClassName() : ownerPath + ".XCollection";
}

void TXCollection::Append(std::unique_ptr<TXCollectionItem> item) {
  // Owner is set and the item is in the list before OwnerChanged, so Owner() and Index() are valid
  // inside the hook.
  item->owner_ = this;
  items_.push_back(std::move(item));
  items_.back()->OwnerChanged();
}

std::unique_ptr<TXCollectionItem> TXCollection::Detach(TXCollectionItem* item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() != item) continue;
    std::unique_ptr<TXCollectionItem> out = std::move(*it);
    items_.erase(it);
    out->owner_ = nullptr;
    // Called after owner_ is cleared, so the hook sees Owner() as nil.
    out->OwnerChanged();
    return out;
  }
  // Nil when item is not held here.
  return nullptr;
}

int TXCollection::Add(std::unique_ptr<TXCollectionItem> item) {
  CheckCanAdd(item->ItemClass());
  Append(std::move(item));
  return Count() - 1;
}

int TXCollection::Add(TXCollectionItem* item) {
  // Already here: its current index, with no check and no move.
  if (item->owner_ == this) return item->Index();
  CheckCanAdd(item->ItemClass());
  SceneAssert(item->owner_ != nullptr, "XCollection");  // a free item comes as unique_ptr
  // The item gets OwnerChanged twice: on leaving its old collection and on joining this one.
  Append(item->owner_->Detach(item));
  return Count() - 1;
}

TXCollectionItem* TXCollection::GetByClass(const TXCollectionItemClass& itemClass) const {
  for (const auto& item : items_)
    if (item->ItemClass().InheritsFrom(itemClass)) return item.get();
  return nullptr;
}

void TXCollection::Clear() {
  // Each item is taken off the list before it goes, so its destructor finds nothing to leave.
  std::vector<std::unique_ptr<TXCollectionItem>> items;
  // Swapping empties items_ first; the items are freed only when the local vector goes, after each
  // has seen OwnerChanged with owner_ nil.
  items.swap(items_);
  for (auto& item : items) {
    item->owner_ = nullptr;
    item->OwnerChanged();
  }
}

void TXCollection::Assign(const TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  // The dynamic types must match exactly; a collection of a derived class is refused.
  if (typeid(*source) != typeid(*this)) {
    TPersistent::Assign(source);
    return;
  }
  const auto* src = static_cast<const TXCollection*>(source);
  // Without this, Clear would free the very items about to be copied.
  if (src == this) return;
  Clear();
  items_.reserve(src->items_.size());
  for (const auto& item : src->items_) {
    // Create names the copy FriendlyName, then Assign replaces it with the source's name; Append
    // skips CanAdd, since the source already held these classes.
    std::unique_ptr<TXCollectionItem> copy = item->ItemClass().Create();
    copy->Assign(item.get());
    Append(std::move(copy));
  }
}

void TXCollection::Loaded() {
  for (const auto& item : items_) item->Loaded();
}

void TXCollection::WriteToFiler(TVirtualWriter& writer) const {
  writer.WriteInteger(Count());
  std::vector<const TXCollectionItemClass*> classes;
  for (const auto& item : items_) {
    const TXCollectionItemClass* cls = &item->ItemClass();
    auto it = std::find(classes.begin(), classes.end(), cls);
    if (it == classes.end()) {
      classes.push_back(cls);
      writer.WriteString(cls->ClassName);
    } else {
      // Items of classes A, B, A write 3, "A", data, "B", data, 0, data.
      writer.WriteInteger(static_cast<std::int32_t>(it - classes.begin()));
    }
    item->WriteToFiler(writer);
  }
}

void TXCollection::ReadFromFiler(TVirtualReader& reader) {
  Clear();
  try {
    const std::int32_t count = reader.ReadInteger();
    // Each item takes at least its class tag and its version: more than the stream holds is
    // a damaged archive, refused before anything is made.
    if (count < 0 || count > reader.Remaining())
      throw EFilerException(ClassName() + " : broken archive");
    // The Leave guard calls LeaveNested on the way out, thrown or not.
    reader.EnterNested();
    struct Leave {
      TVirtualReader& r;
      ~Leave() { r.LeaveNested(); }
    } leave{reader};
    std::vector<const TXCollectionItemClass*> classes;
    for (std::int32_t n = 0; n < count; ++n) {
      const TXCollectionItemClass* cls = nullptr;
      const TValueType tag = reader.NextValue();
      // A string tag starts a class not yet met; any other tag is an index into those met so far.
      if (tag == vaString || tag == vaLString || tag == vaWString || tag == vaUTF8String) {
        const std::string name = reader.ReadString();
        cls = FindXCollectionItemClass(name);
        // A registered class without Make is refused as well.
        if (!cls || !cls->Make)
          XCollectionAssert("Class " + name + " unknown. Add the relevant unit to your \"uses\".");
        classes.push_back(cls);
      } else {
        const std::int32_t index = reader.ReadInteger();
        if (index < 0 || static_cast<std::size_t>(index) >= classes.size())
          throw EFilerException(ClassName() + " : broken archive");
        cls = classes[static_cast<std::size_t>(index)];
      }
      // Create(*this) runs CanAdd, so an archive the collection would refuse fails here; the item
      // is appended before its data are read.
      cls->Create(*this)->ReadFromFiler(reader);
    }
  } catch (...) {
    // Items already read are freed, so the collection is left empty before the error goes on.
    Clear();
    throw;
  }
}

}  // namespace kv::scene
