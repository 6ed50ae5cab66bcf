// Mixed-class item collections: joining rules, copies, names and the archive form.
#include <gtest/gtest.h>

#include "platform/Streams.h"
#include "scene/SceneBase.h"
#include "scene/XCollection.h"

namespace kv::scene {
namespace {

// An item carrying one archived integer. Assign, write and read each call the base first, so the
// base fields come before count_ in the archive.
class TCountItem : public TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TCountItem)
  void Assign(const TPersistent* source) override {
    if (const auto* c = dynamic_cast<const TCountItem*>(source)) count_ = c->count_;
    TXCollectionItem::Assign(source);
  }
  void WriteToFiler(TVirtualWriter& writer) const override {
    TXCollectionItem::WriteToFiler(writer);
    writer.WriteInteger(count_);
  }
  void ReadFromFiler(TVirtualReader& reader) override {
    TXCollectionItem::ReadFromFiler(reader);
    count_ = reader.ReadInteger();
  }
  int count_ = 0;
};
const TXCollectionItemClass& TCountItem::XClass() {
  // The class record is built once: its name, its parent's record and the default item name
  // "Count".
  static const auto cls = MakeXClass<TCountItem>("TCountItem", TXCollectionItem::XClass(), "Count");
  return cls;
}

class TUniqueItem : public TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TUniqueItem)
};
const TXCollectionItemClass& TUniqueItem::XClass() {
  static const auto cls =
      MakeXClass<TUniqueItem>("TUniqueItem", TXCollectionItem::XClass(), "Unique", true);
  return cls;
}

class TUniqueChild : public TUniqueItem {
 public:
  KV_XCOLLECTION_ITEM(TUniqueChild)
};
const TXCollectionItemClass& TUniqueChild::XClass() {
  // The child is unique as well, and its parent record makes it of the same kind as TUniqueItem.
  static const auto cls =
      MakeXClass<TUniqueChild>("TUniqueChild", TUniqueItem::XClass(), "Unique child", true);
  return cls;
}

// An item with a collection of its own, as a physics behaviour holds its elements.
class TGroupItem : public TXCollectionItem {
 public:
  KV_XCOLLECTION_ITEM(TGroupItem)
  void WriteToFiler(TVirtualWriter& writer) const override {
    TXCollectionItem::WriteToFiler(writer);
    inner_.WriteToFiler(writer);
  }
  void ReadFromFiler(TVirtualReader& reader) override {
    TXCollectionItem::ReadFromFiler(reader);
    inner_.ReadFromFiler(reader);
  }
  // inner_ is constructed with this item as owner. Its archive is written inside the item's own,
  // so each group adds one nesting level.
  TXCollection inner_{this};
};
const TXCollectionItemClass& TGroupItem::XClass() {
  static const auto cls = MakeXClass<TGroupItem>("TGroupItem", TXCollectionItem::XClass(), "Group");
  return cls;
}

// Builds a byte string from ints, each cast to char, so values such as 0xFF can be written
// plainly.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

class TXCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration lets ReadFromFiler find these classes by name. TearDown removes them again, so
    // no test leaves the registry changed.
    RegisterXCollectionItemClass(TCountItem::XClass());
    RegisterXCollectionItemClass(TUniqueItem::XClass());
    RegisterXCollectionItemClass(TGroupItem::XClass());
  }
  void TearDown() override {
    UnregisterXCollectionItemClass(TCountItem::XClass());
    UnregisterXCollectionItemClass(TUniqueItem::XClass());
    UnregisterXCollectionItemClass(TGroupItem::XClass());
  }
  static std::string Archive(const TXCollection& c) {
    TStringStream s;
    TBinaryWriter w(&s);
    // The collection writes itself through a binary writer into an in-memory stream, whose bytes
    // are returned.
    c.WriteToFiler(w);
    return s.DataString();
  }
  static void Load(TXCollection& c, const std::string& bytes) {
    TStringStream s(bytes);
    TBinaryReader r(&s);
    c.ReadFromFiler(r);
  }
};

TEST_F(TXCollectionTest, TwoItemsOfOneClassArchiveByNameThenIndex) {
  TXCollection c(nullptr);
  // Create with a collection builds the item, adds it there and returns it, still owned by the
  // collection.
  auto* a = static_cast<TCountItem*>(TCountItem::XClass().Create(c));
  auto* b = static_cast<TCountItem*>(TCountItem::XClass().Create(c));
  a->count_ = 5;
  b->SetName("B");
  // The class name is written only for the first item of a class. The next item of that class
  // gives the index of that class among those already written.
  const std::string expected = B({2, 2}) +                              // count 2
                               B({6, 10}) + "TCountItem" +              // class name
                               B({2, 0, 6, 5}) + "Count" + B({2, 5}) +  // a
                               B({2, 0}) +                              // class index 0
                               B({2, 0, 6, 1}) + "B" + B({2, 0});       // b
  EXPECT_EQ(Archive(c), expected);

  TXCollection back(nullptr);
  Load(back, expected);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(0)->Name(), "Count");
  EXPECT_EQ(static_cast<TCountItem*>(back.Items(0))->count_, 5);
  EXPECT_EQ(back.Items(1)->Name(), "B");
  // Loaded items are owned by the collection that read them.
  EXPECT_EQ(back.Items(1)->Owner(), &back);
  // Writing the loaded collection again must give the same bytes.
  EXPECT_EQ(Archive(back), expected);
}

TEST_F(TXCollectionTest, DamagedArchivesRaiseAndLeaveNothing) {
  TXCollection c(nullptr);
  TCountItem::XClass().Create(c);
  const std::string good = Archive(c);
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"index before any class", B({2, 1, 2, 0}), "TXCollection : broken archive"},
      {"index past the classes met", B({2, 2}) + good.substr(2) + B({2, 1}),
       "TXCollection : broken archive"},
      {"count beyond the stream", B({4, 0xFF, 0xFF, 0xFF, 0x7F}), "TXCollection : broken archive"},
      {"negative count", B({2, 0xFF}), "TXCollection : broken archive"},
      {"unknown class", B({2, 1, 6, 5}) + "TNope",
       "Class TNope unknown. Add the relevant unit to your \"uses\". (XCollection)"},
      {"item version 1", B({2, 1, 6, 10}) + "TCountItem" + B({2, 1}),
       "Assertion failure (XCollection)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TXCollection target(nullptr);
    // The target holds one item before each load. The check below shows that a failed load leaves
    // it empty, not holding that item.
    TCountItem::XClass().Create(target);
    try {
      Load(target, k.bytes);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), k.message);
    }
    EXPECT_EQ(target.Count(), 0);
  }
  // Every proper prefix of a good archive, the empty one included, must throw and leave the
  // collection empty.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    TXCollection target(nullptr);
    EXPECT_THROW(Load(target, good.substr(0, cut)), Exception);
    EXPECT_EQ(target.Count(), 0);
  }
}

// Collections inside items count toward the archive's nesting limit, so that a crafted file
// cannot exhaust the stack: as deep as the limit reads back whole, one deeper is refused and
// leaves nothing.
TEST_F(TXCollectionTest, NestedCollectionsAreBoundedByTheArchiveLimit) {
  for (int levels : {TVirtualReader::kMaxNesting, TVirtualReader::kMaxNesting + 1}) {
    SCOPED_TRACE(levels);
    TXCollection top(nullptr);
    TXCollection* c = &top;
    // Each level wraps the next collection in a TGroupItem, and the innermost holds one
    // TCountItem, so the archive nests exactly `levels` collections.
    for (int i = 1; i < levels; ++i)
      c = &static_cast<TGroupItem*>(TGroupItem::XClass().Create(*c))->inner_;
    TCountItem::XClass().Create(*c);
    const std::string bytes = Archive(top);
    TXCollection read(nullptr);
    if (levels <= TVirtualReader::kMaxNesting) {
      Load(read, bytes);
      // A load that is accepted must round-trip to the same bytes.
      EXPECT_EQ(Archive(read), bytes);
      continue;
    }
    try {
      Load(read, bytes);
      ADD_FAILURE() << "no error";
    } catch (const EFilerException& e) {
      EXPECT_EQ(std::string(e.what()), "Archive nested too deeply");
    }
    EXPECT_EQ(read.Count(), 0);
  }
}

TEST_F(TXCollectionTest, UniqueClassesAndDescendants) {
  TXCollection c(nullptr);
  EXPECT_TRUE(c.CanAdd(TUniqueItem::XClass()));
  TUniqueItem::XClass().Create(c);
  EXPECT_FALSE(c.CanAdd(TUniqueItem::XClass()));
  EXPECT_FALSE(c.CanAdd(TUniqueChild::XClass()));
  EXPECT_TRUE(c.CanAdd(TCountItem::XClass()));
  try {
    // Creating a refused class throws rather than adding it, and the message names both classes.
    TUniqueChild::XClass().Create(c);
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Addition of TUniqueChild to TXCollection rejected. (XCollection)");
  }
  // A descendant first: the unique base class is then refused too (it is of the same kind).
  TXCollection d(nullptr);
  TUniqueChild::XClass().Create(d);
  EXPECT_FALSE(d.CanAdd(TUniqueItem::XClass()));
  // GetByClass also matches descendants, returning the TUniqueChild when asked for TUniqueItem.
  EXPECT_EQ(d.GetByClass(TUniqueItem::XClass()), d.Items(0));
  EXPECT_EQ(d.GetByClass(TCountItem::XClass()), nullptr);
}

TEST_F(TXCollectionTest, OwnershipNamesAndCopies) {
  // Create without a collection returns a free item: no owner, index -1, and a name path that is
  // just its class name.
  std::unique_ptr<TXCollectionItem> free = TCountItem::XClass().Create();
  EXPECT_EQ(free->Name(), "Count");
  EXPECT_EQ(free->Owner(), nullptr);
  EXPECT_EQ(free->Index(), -1);
  EXPECT_EQ(free->GetNamePath(), "TCountItem");

  TXCollection a(nullptr), b(nullptr);
  TXCollectionItem* item = free.get();
  // Add takes ownership from the unique_ptr and returns the new index.
  EXPECT_EQ(a.Add(std::move(free)), 0);
  TCountItem::XClass().Create(a);
  EXPECT_EQ(a.GetNamePath(), "TXCollection");
  EXPECT_EQ(a.Items(1)->GetNamePath(), "TXCollection[1]");
  // Adding an item already held by a moves it: a's count drops to 1.
  EXPECT_EQ(b.Add(item), 0);  // moved from a to b
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(item->Owner(), &b);
  delete item;  // an item freed on its own leaves its collection
  EXPECT_EQ(b.Count(), 0);

  static_cast<TCountItem*>(a.Items(0))->count_ = 9;
  // Assign makes new items and copies count_ through TCountItem::Assign, so b holds its own item,
  // not a's.
  b.Assign(&a);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(static_cast<TCountItem*>(b.Items(0))->count_, 9);
  EXPECT_NE(b.Items(0), a.Items(0));
  b.Assign(nullptr);
  EXPECT_EQ(b.Count(), 0);
  TCountItem other;
  // A single item is not a collection source, so Assign raises EConvertError.
  EXPECT_THROW(b.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace kv::scene
