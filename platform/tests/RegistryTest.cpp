// The registry store: keys and values, the file store shared by writers, damaged and
// non-regular files, and its limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Registry.h"
#include "platform/tests/HeapBytes.h"

namespace kv {
namespace {

TEST(RegistryTest, OpenKeyResolvesRelativeAndAbsolutePaths) {
  RegistryStore store;
  TRegistry reg(HKEY_LOCAL_MACHINE, store);
  EXPECT_FALSE(reg.OpenKey("Software\\Zidud", false));
  EXPECT_FALSE(reg.HasCurrentKey());
  ASSERT_TRUE(reg.OpenKey("Software\\Zidud", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zidud");
  ASSERT_TRUE(reg.OpenKey("Colors", true));  // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Zidud\\Colors");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software"));  // absolute
  EXPECT_EQ(reg.CurrentPath(), "Software");
  EXPECT_TRUE(reg.ReadOnly());
  EXPECT_TRUE(reg.KeyExists("zidud\\COLORS"));  // names ignore letter case
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Zidud"});
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);  // read-only key

  // Other roots are separate trees.
  TRegistry user(HKEY_CURRENT_USER, store);
  EXPECT_FALSE(user.KeyExists("Software"));
}

TEST(RegistryTest, ValuesKeepTheirKinds) {
  RegistryStore store;
  TRegistry reg(store);
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("S", std::string("a\0b\n", 4));
  reg.WriteInteger("I", -2);
  reg.WriteBinaryData("B", std::string("\x01\xFF", 2));
  EXPECT_EQ(reg.ReadString("s"), std::string("a\0b\n", 4));
  EXPECT_EQ(reg.ReadInteger("I"), -2);
  EXPECT_EQ(reg.ReadBinaryData("B"), std::string("\x01\xFF", 2));
  EXPECT_EQ(reg.GetDataType("I"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataSize("I"), 4);
  EXPECT_EQ(reg.GetDataSize("missing"), -1);
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("S"), ERegistryException);
  EXPECT_THROW(reg.ReadString("I"), ERegistryException);
  // Integers are stored as four bytes, the lowest first, as stores written before hold them.
  EXPECT_EQ(store.GetValue(HKEY_CURRENT_USER, "K", "I")->Data, "\xFE\xFF\xFF\xFF");
  ASSERT_TRUE(
      store.SetValue(HKEY_CURRENT_USER, "K", "Old", {TRegDataType::rdInteger, "\x04\x03\x02\x81"}));
  EXPECT_EQ(reg.ReadInteger("Old"), std::int32_t(0x81020304));
  // A short integer (as a damaged store may hold) is refused, not read past its end.
  ASSERT_TRUE(store.SetValue(HKEY_CURRENT_USER, "K", "Short", {TRegDataType::rdInteger, "\x01"}));
  EXPECT_THROW(reg.ReadInteger("Short"), ERegistryException);
  EXPECT_TRUE(reg.DeleteValue("S"));
  EXPECT_FALSE(reg.ValueExists("S"));
  reg.CloseKey();
  EXPECT_TRUE(reg.DeleteKey("K"));
  EXPECT_FALSE(reg.KeyExists("K"));
}

class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kv-registry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    file_ = dir_ / "sub" / "registry";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_, file_;
};

TEST_F(RegistryFileTest, FileStoreRoundTripsAndSeesAnotherWriter) {
  {
    RegistryStore store(file_);
    TRegistry reg(HKEY_LOCAL_MACHINE, store);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Zidud Udavizoz v1.0", true));
    reg.WriteString("Dump", "a.kvr\r\nb.kvr\r\n");
    reg.WriteInteger("Count", 2);
    ASSERT_TRUE(reg.OpenKey("Empty", true));
  }
  RegistryStore reader(file_);
  TRegistry reg(HKEY_LOCAL_MACHINE, reader);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\zidud udavizoz v1.0"));
  EXPECT_EQ(reg.ReadString("Dump"), "a.kvr\r\nb.kvr\r\n");
  EXPECT_EQ(reg.ReadInteger("Count"), 2);
  EXPECT_TRUE(reg.KeyExists("Empty"));
  // Stored case is kept for names even when looked up in another case.
  EXPECT_EQ(reader.StoredPath(HKEY_LOCAL_MACHINE, "software"), "SOFTWARE");

  // A second process (here a second store) replaces the file; the first one sees the change.
  RegistryStore writer(file_);
  TRegistry other(HKEY_LOCAL_MACHINE, writer);
  ASSERT_TRUE(other.OpenKey("SOFTWARE\\Zidud Udavizoz v1.0", false));
  other.WriteString("Dump", "c.kvr");
  EXPECT_EQ(reg.ReadString("Dump"), "c.kvr");
  // No temporary file is left beside the store.
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(file_.parent_path()))
    ++files;
  EXPECT_EQ(files, 1);
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RegistryFileTest, DamagedFilesAreMovedAsideEachUnderItsOwnName) {
  std::filesystem::create_directories(file_.parent_path());
  const std::string damaged = "KVREG 1\nK 17\nHKEY_CURRENT_USER\nV 1 5 999\nname";
  std::ofstream(file_, std::ios::binary) << damaged;
  EXPECT_THROW(RegistryStore store(file_), ERegistryException);
  EXPECT_EQ(Contents(file_), damaged);  // the store itself leaves the file alone

  // The program's own store moves the damaged file aside, says so, and starts empty.
  std::vector<std::string> said;
  auto report = [&](const std::string& m) { said.push_back(m); };
  std::unique_ptr<RegistryStore> store = RegistryStore::OpenUserStore(file_, report);
  ASSERT_TRUE(store->File());
  EXPECT_EQ(*store->File(), file_);
  EXPECT_TRUE(store->SubKeyNames(HKEY_CURRENT_USER, "").empty());
  const std::string first = file_.string() + ".damaged";
  EXPECT_EQ(Contents(first), damaged);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("kept as \"" + first + "\""), std::string::npos) << said[0];
  EXPECT_TRUE(store->CreateKey(HKEY_CURRENT_USER, "Software"));
  EXPECT_TRUE(RegistryStore(file_).KeyExists(HKEY_CURRENT_USER, "Software"));

  // Later damage (here also a file past the size bound, never read) gets names of its own:
  // no earlier backup is overwritten.
  std::ofstream(file_, std::ios::binary) << "second damage";
  store = RegistryStore::OpenUserStore(file_, report);
  std::ofstream(file_, std::ios::binary) << "KVREG 1\n";
  std::filesystem::resize_file(file_, RegistryStore::kMaxFileBytes + 1);
  store = RegistryStore::OpenUserStore(file_, report);
  EXPECT_EQ(Contents(first), damaged);
  EXPECT_EQ(Contents(first + ".2"), "second damage");
  EXPECT_EQ(std::filesystem::file_size(first + ".3"), RegistryStore::kMaxFileBytes + 1);
  EXPECT_EQ(said.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_TRUE(store->CreateKey(HKEY_CURRENT_USER, "Again"));
}

// A pipe or a device where the settings file should be: the start neither waits for a writer
// nor reads without end; the thing is left as it is and the settings live in memory.
TEST_F(RegistryFileTest, WhatIsNotARegularFileIsNeverReadNorTouched) {
  std::filesystem::create_directories(file_.parent_path());
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<bool()> untouched;
  };
  const Case cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); },
       [&] { return std::filesystem::is_fifo(file_); }},
      {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", file_); },
       [&] { return std::filesystem::read_symlink(file_) == "/dev/zero"; }},
      {"folder", [&] { std::filesystem::create_directory(file_); },
       [&] { return std::filesystem::is_directory(file_); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file_);
    c.make();
    EXPECT_THROW(RegistryStore store(file_), ERegistryFileError);
    std::vector<std::string> said;
    std::unique_ptr<RegistryStore> store =
        RegistryStore::OpenUserStore(file_, [&](const std::string& m) { said.push_back(m); });
    EXPECT_FALSE(store->File());  // in memory only
    EXPECT_TRUE(store->CreateKey(HKEY_CURRENT_USER, "Session"));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not a regular file"), std::string::npos) << said[0];
    EXPECT_TRUE(c.untouched());
    EXPECT_FALSE(std::filesystem::exists(file_.string() + ".damaged"));
  }

  // A store whose file is replaced by a pipe later keeps what it has and writes nothing over it.
  std::filesystem::remove_all(file_);
  RegistryStore store(file_);
  ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "Kept"));
  std::filesystem::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "Kept"));
  EXPECT_FALSE(store.CreateKey(HKEY_CURRENT_USER, "Lost"));
  EXPECT_TRUE(std::filesystem::is_fifo(file_));
}

TEST(RegistryTest, ParseRefusesDamageWithoutReadingPastTheEnd) {
  using namespace std::string_literals;
  const std::string bytes =
      "KVREG 1\nK 21\nHKEY_CURRENT_USER\\A\\B\nV 1 1 4\nStext\nV 4 1 4\nI\x07\0\0\0\n"s;
  const RegistryTree tree = RegistryStore::Parse(bytes);
  const RegistryTree::KeyId key = tree.FindPath("HKEY_CURRENT_USER\\A\\B");
  ASSERT_NE(key, RegistryTree::kNoKey);
  EXPECT_EQ(tree.Value(key, "s")->Data, "text");
  EXPECT_EQ(RegistryStore::Parse(RegistryStore::Serialize(tree)).KeyCount(), tree.KeyCount());
  // Every truncation either ends after a complete record (a smaller valid tree) or is refused
  // with the registry's error; the sanitizers catch any read past the cut.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::string part = bytes.substr(0, cut);
    try {
      RegistryStore::Parse(part);
    } catch (const ERegistryException&) {
    }
  }
  EXPECT_THROW(RegistryStore::Parse("KVREG 1\nK 5\nNOPE\\\n"), ERegistryException);
  EXPECT_THROW(RegistryStore::Parse("KVREG 1\nV 1 1 1\nab\n"), ERegistryException);
  EXPECT_THROW(RegistryStore::Parse("KVREG 1\nK 99999999999999\n"), ERegistryException);
  EXPECT_THROW(RegistryStore::Parse("junk"), ERegistryException);
}

// The path of a key n levels deep, each name `length` characters long.
std::string DeepPath(int levels, size_t length = 1) {
  std::string path;
  for (int i = 0; i < levels; ++i) {
    if (i > 0) path += '\\';
    path += std::string(length, char('a' + i % 26));
  }
  return path;
}

TEST(RegistryTest, KeysStayWithinTheRegistrysLimits) {
  // A key name of up to 255 characters and up to 512 levels are kept, written and read back;
  // one more is refused by both the store and the file reader.
  struct Case {
    std::string path;
    bool kept;
  };
  const Case cases[] = {{std::string(255, 'n'), true},
                        {std::string(256, 'n'), false},
                        {DeepPath(512), true},
                        {DeepPath(513), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    RegistryStore store;
    EXPECT_EQ(store.CreateKey(HKEY_CURRENT_USER, c.path), c.kept);
    const std::string file = "KVREG 1\n" + RegistryTree::KeyRecord("HKEY_CURRENT_USER\\" + c.path);
    if (c.kept)
      EXPECT_NO_THROW(RegistryStore::Parse(file));
    else
      EXPECT_THROW(RegistryStore::Parse(file), ERegistryException);
  }
}

// A file names each key path once: the keys above a key are implied by its path, and only keys
// with values or without sub-keys are written. A file that lists every key (as files written
// before did) reads as the same tree.
TEST(RegistryTest, WrittenFileNamesEachKeyPathOnce) {
  RegistryStore store;
  ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "Soft\\Zidud\\Colors"));
  ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, "SOFT\\zidud\\Empty"));
  ASSERT_TRUE(store.SetValue(HKEY_CURRENT_USER, "soft", "Dump", {TRegDataType::rdString, "a"}));
  ASSERT_TRUE(store.SetValue(HKEY_CURRENT_USER, "soft", "DUMP", {TRegDataType::rdString, "bc"}));
  ASSERT_TRUE(store.CreateKey(HKEY_USERS, "Other"));
  const std::string expected =
      "KVREG 1\n"
      "K 22\nHKEY_CURRENT_USER\\Soft\nV 1 4 2\nDumpbc\n"
      "K 35\nHKEY_CURRENT_USER\\Soft\\Zidud\\Colors\n"
      "K 34\nHKEY_CURRENT_USER\\Soft\\Zidud\\Empty\n"
      "K 16\nHKEY_USERS\\Other\n";
  // The store's own tree is read from what it writes.
  TRegistry reg(HKEY_CURRENT_USER, store);
  ASSERT_TRUE(reg.OpenKey("soft", false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Zidud"});
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Dump"});
  EXPECT_EQ(reg.ReadString("dump"), "bc");
  RegistryTree written = RegistryStore::Parse(expected);
  EXPECT_EQ(written.Serialize(), expected);
  const std::string everyKey =
      "KVREG 1\n"
      "K 17\nHKEY_CLASSES_ROOT\n"
      "K 17\nHKEY_CURRENT_USER\n"
      "K 22\nHKEY_CURRENT_USER\\Soft\nV 1 4 1\nDumpa\nV 1 4 2\nDumpbc\n"
      "K 28\nHKEY_CURRENT_USER\\SOFT\\Zidud\n"
      "K 35\nHKEY_CURRENT_USER\\soft\\Zidud\\Colors\n"
      "K 34\nHKEY_CURRENT_USER\\Soft\\ZIDUD\\Empty\n"
      "K 10\nHKEY_USERS\n"
      "K 16\nHKEY_USERS\\Other\n";
  EXPECT_EQ(RegistryStore::Parse(everyKey).Serialize(), expected);

  // Deleting the last sub-key of a key without values keeps the key itself.
  ASSERT_TRUE(store.DeleteKey(HKEY_CURRENT_USER, "Soft\\Zidud\\Colors"));
  ASSERT_TRUE(store.DeleteKey(HKEY_CURRENT_USER, "Soft\\Zidud\\Empty"));
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "Soft\\Zidud"));
  EXPECT_TRUE(store.SubKeyNames(HKEY_CURRENT_USER, "Soft\\Zidud").empty());
  ASSERT_TRUE(store.DeleteValue(HKEY_CURRENT_USER, "Soft", "dump"));
  EXPECT_TRUE(store.ValueNames(HKEY_CURRENT_USER, "Soft").empty());
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "Soft\\Zidud"));
}

// The keys and values a settings file holds cost a small multiple of the file, however deep and
// long its key paths: each key is held once, not once more for every key below it.
TEST(RegistryTest, TreeCostsASmallMultipleOfItsFile) {
  auto deepKeys = [](size_t length, int heads) {
    std::string file = "KVREG 1\n";
    for (int head = 0; head < heads; ++head)
      file += RegistryTree::KeyRecord("HKEY_CURRENT_USER\\" + std::to_string(head) + "\\" +
                                      DeepPath(511, length));
    return file;
  };
  std::string values = "KVREG 1\n" + RegistryTree::KeyRecord("HKEY_CURRENT_USER\\V");
  for (int i = 0; i < 20000; ++i)
    values += RegistryTree::ValueRecord(std::to_string(i), {TRegDataType::rdString, ""});
  struct Case {
    const char* name;
    std::string file;
    size_t keys;  // the roots and the keys below them
  };
  const Case cases[] = {
      {"names of 255 characters, 512 levels", deepKeys(255, 2), 5 + 2 * 512},
      {"names of one character, 512 levels", deepKeys(1, 256), 5 + 256 * 512},
      {"many values", values, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = test::HeapBytes();
    const RegistryTree tree = RegistryStore::Parse(c.file);
    const size_t held = test::HeapBytes() - before;
    EXPECT_EQ(tree.KeyCount(), c.keys);
    EXPECT_LT(held, 12 * c.file.size()) << held << " bytes for a file of " << c.file.size();
    EXPECT_EQ(RegistryStore::Parse(tree.Serialize()).Serialize(), tree.Serialize());
  }
}

// A key at the registry's limits, 512 levels of 255 characters, is written in a file the store
// can read again; so is every value up to what a file may hold, and a value that would make
// the file larger is refused rather than written into a file that the next start would find
// too large, and so move aside with every setting in it.
TEST_F(RegistryFileTest, WhatIsStoredCanBeReadAgain) {
  const std::string deep = DeepPath(512, 255);
  const size_t half = RegistryStore::kMaxFileBytes / 2;
  {
    RegistryStore store(file_);
    ASSERT_TRUE(store.CreateKey(HKEY_CURRENT_USER, deep));
    TRegistry reg(HKEY_CURRENT_USER, store);
    ASSERT_TRUE(reg.OpenKey("Values", true));
    reg.WriteBinaryData("Big", std::string(half, 'b'));
    EXPECT_THROW(reg.WriteBinaryData("Second", std::string(half, 's')), ERegistryException);
    EXPECT_FALSE(reg.ValueExists("Second"));
    reg.WriteBinaryData("Big", std::string(half + 1, 'c'));  // in place of the first: it fits
    EXPECT_EQ(reg.GetDataSize("Big"), int(half + 1));
  }
  EXPECT_LE(std::filesystem::file_size(file_), RegistryStore::kMaxFileBytes);
  RegistryStore again(file_);
  EXPECT_TRUE(again.KeyExists(HKEY_CURRENT_USER, deep));
  const std::optional<TRegistryValue> big = again.GetValue(HKEY_CURRENT_USER, "Values", "Big");
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->Data == std::string(half + 1, 'c'));
}

}  // namespace
}  // namespace kv
