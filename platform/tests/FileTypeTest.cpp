// Registering the program's file type in the user's folders, quoting the program's path, and
// setting the default in a mimeapps list without losing its other lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/FileType.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Reads a file's whole content as bytes.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class FileTypeTest : public testing::Test {
 protected:
  // Each test gets its own folder from mkdtemp. Its data and config folders are where registration
  // writes, and the program path has a space so that the quoting shows.
  void SetUp() override {
    char pattern[] = "/tmp/kv-filetype-XXXXXX";
    root_ = ::mkdtemp(pattern);
    targets_ = {root_ / "data", root_ / "config", false};
    exe_ = (root_ / "my programs/kinovar").string();
    fs::create_directories(root_ / "my programs/Icons");
    // An icon in the Icons folder beside the program, which registration copies as the type's icon
    // (checked below).
    std::ofstream(root_ / "my programs/Icons/kinovar-file.png") << "file icon";
  }
  // Removes everything the test created.
  void TearDown() override { fs::remove_all(root_); }

  // The extension "Kvr" yields the glob *.kvr and the type text/x-kvr checked below.
  void Register() { RegisterFileType("Kvr", "3D Kinovar File", "فتح", 1, "%1", exe_, targets_); }

  fs::path root_;
  TFileTypeTargets targets_;
  std::string exe_;
};

TEST_F(FileTypeTest, RegistersTheTypeTheEntryAndTheDefaultInTheUsersFolders) {
  fs::create_directories(root_ / "config");
  // An existing group that the merge must keep.
  std::ofstream(root_ / "config/mimeapps.list")
      << "[Added Associations]\ntext/plain=editor.desktop;\n";
  Register();

  const std::string xml = ReadAll(root_ / "data/mime/packages/kinovar-kvr.xml");
  EXPECT_NE(xml.find("<mime-type type=\"text/x-kvr\">"), std::string::npos);
  EXPECT_NE(xml.find("<glob pattern=\"*.kvr\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<comment>3D Kinovar File</comment>"), std::string::npos);
  // With no case-sensitive attribute, the glob matches the extension in any case.
  EXPECT_EQ(xml.find("case-sensitive"), std::string::npos);  // "A.KVR" matches too

  const std::string entry = ReadAll(root_ / "data/applications/kinovar.desktop");
  const std::string exec = "Exec=\"" + exe_ + "\" %f\n";
  // The Exec line appears at least twice: once in the entry and once in its open action.
  EXPECT_NE(entry.find(exec), entry.rfind(exec));  // the entry and its open action
  EXPECT_NE(entry.find("MimeType=text/x-kvr;\n"), std::string::npos);
  EXPECT_NE(entry.find("[Desktop Action open]\nName=فتح\n"), std::string::npos);

  // A blank line separates the kept group from the appended one.
  EXPECT_EQ(ReadAll(root_ / "config/mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop;\n\n"
            "[Default Applications]\ntext/x-kvr=kinovar.desktop\n");
  EXPECT_EQ(ReadAll(root_ / "data/icons/hicolor/48x48/mimetypes/text-x-kvr.png"), "file icon");
  // No program icon exists beside the program, so none is installed.
  EXPECT_FALSE(fs::exists(root_ / "data/icons/hicolor/48x48/apps/kinovar.png"));  // none beside
}

TEST_F(FileTypeTest, ASecondRegistrationWritesNothing) {
  Register();
  // Records every regular file written by the first registration.
  std::vector<std::pair<fs::path, fs::file_time_type>> before;
  for (const auto& e : fs::recursive_directory_iterator(root_))
    if (e.is_regular_file()) before.emplace_back(e.path(), e.last_write_time());
  // Far in the past, so that any rewrite shows in the stamps whatever the clock's resolution.
  for (auto& [file, stamp] : before) {
    // Moves each stamp an hour back.
    stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(file, stamp);
  }
  Register();
  for (const auto& [file, stamp] : before) {
    SCOPED_TRACE(file.string());
    // An unchanged stamp means the second registration did not rewrite the file.
    EXPECT_EQ(fs::last_write_time(file), stamp);
  }
}

TEST_F(FileTypeTest, AFailureSaysWhatCouldNotBeWritten) {
  // A regular file at the data path stops the folder from being created; the error must name that
  // path.
  std::ofstream(root_ / "data") << "a file where the folder should be";
  try {
    Register();
    FAIL() << "no error";
  } catch (const EFileTypeError& e) {
    EXPECT_NE(std::string(e.what()).find(root_.string() + "/data"), std::string::npos);
  }
}

// The user's mimeapps.list is merged into, never replaced: a pipe there (which would hold the
// start in open), a device, a file too large to be a list, or one that cannot be read is left
// as it is, and the registration says so at once.
TEST_F(FileTypeTest, AMimeAppsListThatCannotBeReadWholeIsLeftAsItIs) {
  // The same list path is made a different kind of bad file in each case.
  const fs::path list = root_ / "config/mimeapps.list";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* says;
  };
  const Case cases[] = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, "not a regular file"},
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", list); },
       "not a regular file"},
      {"too large",
       [&] {
         std::ofstream(list) << "[Default Applications]\n";
         // Grows the file to 64 MiB (64 << 20 bytes).
         fs::resize_file(list, uintmax_t(64) << 20);
       },
       "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the config folder so that no case sees the last one's file.
    fs::remove_all(root_ / "config");
    fs::create_directories(root_ / "config");
    c.make();
    // symlink_status looks at the link itself, not at /dev/zero.
    const auto status = fs::symlink_status(list);
    std::string message;
    try {
      Register();
    } catch (const EFileTypeError& e) {
      message = e.what();
    }
    // If Register does not throw, message stays empty and both checks fail.
    EXPECT_NE(message.find(list.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    // A pipe stays a pipe and a link stays a link: the list is never replaced.
    EXPECT_EQ(fs::symlink_status(list).type(), status.type());
    // Exactly one entry remains, so no temporary or backup file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "config"), fs::directory_iterator()), 1);
  }
}

TEST(FileTypeExecTest, ProgramPathsAreQuotedWithTheirReservedCharactersEscaped) {
  // Spaces are kept inside the quotes, not escaped.
  EXPECT_EQ(QuoteDesktopExec("/opt/my programs/kinovar"), "\"/opt/my programs/kinovar\"");
  // In the quotes " ` $ \ take a backslash and % is doubled; the entry's string escapes then
  // double every backslash.
  EXPECT_EQ(QuoteDesktopExec("/a\"b`c$d\\e%f"), "\"/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\"");
}

TEST(MimeAppsListTest, TheDefaultIsSetAndEveryOtherLineKept) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  // The line the merge writes, with no spaces around '='.
  const std::string k = "text/x-kvr=kinovar.desktop\n";
  const std::vector<Case> cases = {
      {"empty file", "", "[Default Applications]\n" + k},
      {"no final line break", "[Other]\na=b", "[Other]\na=b\n\n[Default Applications]\n" + k},
      {"entry replaced in place",
       "# mine\n[Default Applications]\ntext/x-kvr = other.desktop\nimage/png=viewer.desktop\n",
       "# mine\n[Default Applications]\n" + k + "image/png=viewer.desktop\n"},
      {"added at the group's end, before the next group",
       "[Default Applications]\nimage/png=v.desktop\n\n[Added Associations]\nx/y=z;\n",
       "[Default Applications]\nimage/png=v.desktop\n" + k + "\n[Added Associations]\nx/y=z;\n"},
      {"same type in another group untouched",
       "[Added Associations]\ntext/x-kvr=o.desktop;\n[Default Applications]\n",
       "[Added Associations]\ntext/x-kvr=o.desktop;\n[Default Applications]\n" + k},
      {"already set", "[Default Applications]\n" + k, "[Default Applications]\n" + k},
      {"last line without break", "[Default Applications]\nimage/png=v.desktop",
       "[Default Applications]\nimage/png=v.desktop\n" + k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The merge works on strings only, so every case runs without any files.
    EXPECT_EQ(MergeMimeAppsList(c.before, "text/x-kvr", "kinovar.desktop"), c.after);
  }
}

}  // namespace
}  // namespace kv
