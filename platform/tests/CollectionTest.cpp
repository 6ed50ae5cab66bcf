// Collections: items owned in order, change reports and copying.
#include <gtest/gtest.h>

#include "platform/Collection.h"
#include "platform/Exceptions.h"

namespace kv {
namespace {

// An item carrying one value; SetKey reports the change to its collection through Changed(false).
class TKey : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  int key = 0;
  void SetKey(int k) {
    key = k;
    // The expected log below shows this reaching Update with this item alone, as "update <id>".
    Changed(false);
  }
  // Copies only from another TKey; any other source goes to the base Assign.
  void Assign(const TPersistent* source) override {
    if (auto* k = dynamic_cast<const TKey*>(source)) {
      key = k->key;
      return;
    }
    TCollectionItem::Assign(source);
  }
};

// Logs the collection's Update and Notify calls.
class TKeys : public TOwnedCollection {
 public:
  // ItemClass<TKey>() makes Add and Insert create TKey items, which the static_casts below rely
  // on.
  explicit TKeys(TPersistent* owner) : TOwnedCollection(owner, ItemClass<TKey>()) {}
  TKey* Key(int i) const { return static_cast<TKey*>(Items(i)); }
  std::vector<std::string> log;

 protected:
  void Update(TCollectionItem* item) override {
    // A null item stands for a change to the whole collection.
    log.push_back(item ? "update " + std::to_string(item->ID()) : "update all");
  }
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    // Indexed by the notification's value, so this order must follow the enum's order for the
    // expected logs to hold.
    const char* names[] = {"added ", "extracting ", "deleting "};
    log.push_back(names[int(action)] + std::to_string(item->ID()));
  }
};

TEST(CollectionTest, OwnsItemsAndReportsChanges) {
  TPersistent owner;
  TKeys keys(&owner);
  EXPECT_EQ(keys.GetOwner(), &owner);
  auto* a = static_cast<TKey*>(keys.Add());
  auto* b = static_cast<TKey*>(keys.Add());
  // Insert(0) puts c first and shifts a to 1 and b to 2.
  auto* c = static_cast<TKey*>(keys.Insert(0));
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(keys.FindItemID(b->ID()), b);
  EXPECT_NE(a->ID(), b->ID());
  keys.log.clear();

  // Outside an update this reports b alone. The two changes between BeginUpdate and EndUpdate come
  // out as one "update all" when EndUpdate is called.
  b->SetKey(5);
  keys.BeginUpdate();
  a->SetKey(1);
  c->SetKey(2);
  keys.EndUpdate();
  EXPECT_EQ(keys.log,
            (std::vector<std::string>{"update " + std::to_string(b->ID()), "update all"}));
  keys.log.clear();

  int bId = b->ID();
  // The log shows deleting, then extracting, then one whole-collection update.
  keys.Delete(2);  // b
  EXPECT_EQ(keys.log,
            (std::vector<std::string>{"deleting " + std::to_string(bId),
                                      "extracting " + std::to_string(bId), "update all"}));
  EXPECT_EQ(keys.Count(), 2);
  // Deleting an item directly takes it out of its collection, leaving only c.
  delete a;  // an item freed on its own leaves the collection
  EXPECT_EQ(keys.Count(), 1);
  EXPECT_EQ(keys.Items(0), c);
  try {
    // Index 3 is past the one item; the message carries the index.
    keys.Items(3);
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(keys.Delete(-1), EListError);
}

TEST(CollectionTest, AssignCopiesItemsInOrder) {
  TKeys source(nullptr), dest(nullptr);
  for (int k : {3, 1, 2}) static_cast<TKey*>(source.Add())->key = k;
  // dest's existing item is replaced, not kept, so Count is 3 rather than 4.
  dest.Add();
  dest.Assign(&source);
  ASSERT_EQ(dest.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dest.Key(i)->key, source.Key(i)->key);

  TCollection plain;  // items of the base class cannot copy one another
  plain.Add();
  TCollection other;
  try {
    other.Assign(&plain);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TCollectionItem to a TCollectionItem");
  }

  // An item moved to another collection changes owner.
  TKey* moved = dest.Key(0);
  // The item leaves dest and is appended to source at index 3.
  moved->SetCollection(&source);
  EXPECT_EQ(dest.Count(), 2);
  EXPECT_EQ(source.Count(), 4);
  EXPECT_EQ(moved->Index(), 3);
  // SetIndex moves it to the front of source.
  moved->SetIndex(0);
  EXPECT_EQ(source.Key(0), moved);
}

}  // namespace
}  // namespace kv
