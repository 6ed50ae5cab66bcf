// Archived classes are found by name in a program whose code never mentions them. This file is
// its own test program on purpose: it names no vector-list class, so nothing but the registry
// itself can pull those classes out of the static library.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Cp1256.h"
#include "scene/PersistentClasses.h"
#include "scene/SceneBase.h"

namespace kv::scene {
namespace {

TEST(ClassRegistryTest, CoreClassesAreFoundByNameWithoutBeingNamedInCode) {
  for (const char* name : {"TPersistentObjectList", "TAffineVectorList", "TVectorList",
                           "TTexPointList", "TSingleList", "tsinglelist"}) {
    SCOPED_TRACE(name);
    const TPersistentFactory* make = GetClass(name);
    ASSERT_NE(make, nullptr);
    std::unique_ptr<TPersistent> made((*make)());
    EXPECT_TRUE(AsciiSameText(made->ClassName(), name));
  }
  EXPECT_EQ(GetClass("TNoSuchList"), nullptr);
  try {
    FindClass("TNoSuchList");
    FAIL() << "no error";
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNoSuchList not found");
  }
}

TEST(ClassRegistryTest, ArchiveOfAVectorListLoadsByName) {
  // An object list holding one TVectorList with the single point (1, 2, 3, 1).
  const unsigned char point[16] = {0, 0, 0x80, 0x3F, 0, 0, 0,    0x40,
                                   0, 0, 0x40, 0x40, 0, 0, 0x80, 0x3F};
  std::string bytes = {2, 0, 1, 6, 11};
  bytes += "TVectorList";
  bytes += {2, 0, 2, 1, 2, 16};
  bytes.append(reinterpret_cast<const char*>(point), 16);
  bytes += {2, 0, 0};
  TPersistentObjectList list;
  list.LoadFromString(bytes);
  ASSERT_EQ(list.Count(), 1);
  std::unique_ptr<TPersistent> item(list.Get(0));
  EXPECT_EQ(item->ClassName(), "TVectorList");
  // Written back, the list gives the same bytes.
  EXPECT_EQ(list.SaveToString(), bytes);
}

}  // namespace
}  // namespace kv::scene
