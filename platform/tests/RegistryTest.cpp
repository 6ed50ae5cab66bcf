// The registry store: keys and values, the file store shared by writers, damaged and
// non-regular files, and its limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Registry.h"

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
  RegistryStore::Tree tree = RegistryStore::Parse(bytes);
  EXPECT_EQ(tree.at("HKEY_CURRENT_USER\\A\\B").Values.at("S").second.Data, "text");
  EXPECT_EQ(RegistryStore::Parse(RegistryStore::Serialize(tree)).size(), tree.size());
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

TEST(RegistryTest, KeysStayWithinTheRegistrysLimits) {
  // A key name of up to 255 characters and up to 512 levels are kept, written and read back;
  // one more is refused by both the store and the file reader.
  auto deep = [](int levels) {
    std::string path = "K";
    for (int i = 1; i < levels; ++i) path += "\\K";
    return path;
  };
  struct Case {
    std::string path;
    bool kept;
  };
  const Case cases[] = {{std::string(255, 'n'), true},
                        {std::string(256, 'n'), false},
                        {deep(512), true},
                        {deep(513), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    RegistryStore store;
    EXPECT_EQ(store.CreateKey(HKEY_CURRENT_USER, c.path), c.kept);
    RegistryStore::Tree tree;
    tree["HKEY_CURRENT_USER\\X"].Path = "HKEY_CURRENT_USER\\" + c.path;
    const std::string file = RegistryStore::Serialize(tree);
    if (c.kept)
      EXPECT_NO_THROW(RegistryStore::Parse(file));
    else
      EXPECT_THROW(RegistryStore::Parse(file), ERegistryException);
  }
}

}  // namespace
}  // namespace kv
