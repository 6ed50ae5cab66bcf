// Streams and atomic saving: memory and file streams, their errors, and saves that keep the old
// file whatever fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "platform/AtomicFile.h"
#include "platform/Streams.h"
#include "platform/tests/FaultFileCalls.h"
#include "platform/tests/WithoutFileOverride.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    path_ = fs::path(testing::TempDir()) /
            ("kv-platform-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& Path() const { return path_; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

TEST(StreamsTest, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream s;
  s.WriteString("hello");
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Position(), 5);
  s.Seek(-2, SeekOrigin::End);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);  // a short read is no error for Read
  EXPECT_EQ(std::string(buf, 2), "lo");
  s.SetPosition(7);  // past the end: a write fills the gap with zeros
  s.WriteString("!");
  EXPECT_EQ(s.View(), std::string_view("hello\0\0!", 8));
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Beginning), EStreamError);
  s.SetSize(2);
  EXPECT_EQ(s.Position(), 2);
  EXPECT_EQ(s.View(), "he");
}

TEST(StreamsTest, ShortReadsRaiseTheStreamReadError) {
  TMemoryStream mem("abc");
  char buf[4];
  mem.ReadBuffer(buf, 2);
  try {
    mem.ReadBuffer(buf, 2);
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  EXPECT_EQ(mem.Position(), 3);  // the byte that was there was consumed

  TempFolder dir;
  {
    TFileStream out(dir.File("f"), FileMode::Create);
    out.WriteString("xy");
  }
  TFileStream in(dir.File("f"), FileMode::OpenRead);
  EXPECT_EQ(in.Size(), 2);
  EXPECT_THROW(in.ReadBuffer(buf, 3), EReadError);
  EXPECT_THROW(in.WriteBuffer("z", 1), EWriteError);  // opened read-only

  TMemoryStream copy;
  in.SetPosition(0);
  EXPECT_THROW(copy.CopyFrom(in, 3), EReadError);
  EXPECT_EQ(copy.CopyFrom(in, 0), 2);
  EXPECT_EQ(copy.View(), "xy");  // the failed copy wrote nothing
}

TEST(StreamsTest, FileErrorsNameTheFile) {
  TempFolder dir;
  const std::string missing = dir.File("missing.kvr");
  try {
    TFileStream s(missing, FileMode::OpenRead);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.what();
  }
  const std::string inMissingFolder = dir.File("no/such/folder.kvr");
  try {
    TFileStream s(inMissingFolder, FileMode::Create);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + inMissingFolder + "\". ", 0), 0u)
        << e.what();
  }
  EXPECT_THROW(ReadWholeFile(dir.Path().string()), EFOpenError);

  // Messages are cp1256 text like every other: an Arabic file name is shown in that code page.
  try {
    TFileStream s(dir.File("\xD8\xA7\xD9\x84.kvr"), FileMode::OpenRead);  // alef lam, UTF-8
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("/\xC7\xE1.kvr\""), std::string::npos) << e.what();
  }
}

TEST(AtomicFileTest, ReplacesTheContentAndKeepsThePermissions) {
  TempFolder dir;
  const std::string name = dir.File("prog.kvr");
  SaveFileAtomically(name, "old");
  ::chmod(name.c_str(), 0640);
  SaveFileAtomically(name, "new content");
  EXPECT_EQ(ReadWholeFile(name), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});  // no temporary left

  // Saving through a symbolic link keeps the link and changes the file it names.
  fs::create_symlink(name, dir.File("link.kvr"));
  SaveFileAtomically(dir.File("link.kvr"), "via link");
  EXPECT_TRUE(fs::is_symlink(dir.File("link.kvr")));
  EXPECT_EQ(ReadWholeFile(name), "via link");
}

TEST(AtomicFileTest, NamesAsLongAsTheFileSystemAllowsAreSaved) {
  TempFolder dir;
  std::string longName;
  while (longName.size() + 2 <= 250) longName += "\xD9\x83";  // 125 Arabic letters in UTF-8
  const std::string name = dir.File(longName + ".kvr");
  for (auto kind : {TAtomicFileStream::tkUnnamed, TAtomicFileStream::tkNamed}) {
    SCOPED_TRACE(kind);
    const std::string content = kind == TAtomicFileStream::tkNamed ? "named" : "unnamed";
    TAtomicFileStream out(name, kind);
    out.WriteString(content);
    out.Commit();
    EXPECT_EQ(ReadWholeFile(name), content);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{longName + ".kvr"});
  }
}

TEST(AtomicFileTest, AProgramDyingWhileSavingLeavesNothingBehind) {
  TempFolder dir;
  const std::string name = dir.File("prog.kvr");
  SaveFileAtomically(name, "precious");
  {  // While the content is written the new file has no name in the folder.
    TAtomicFileStream out(name);
    out.WriteString("half written");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TAtomicFileStream out(name);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) out.WriteString(block);
    ::kill(::getpid(), SIGKILL);  // dies in the middle of the save
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadWholeFile(name), "precious");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});
}

TEST(AtomicFileTest, FailureKeepsTheOldFile) {
  TempFolder dir;
  const std::string name = dir.File("prog.kvr");
  SaveFileAtomically(name, "precious");

  // A stream that is never committed leaves the target alone and cleans up.
  for (auto kind : {TAtomicFileStream::tkUnnamed, TAtomicFileStream::tkNamed}) {
    TAtomicFileStream out(name, kind);
    out.WriteString("half written");
  }
  EXPECT_EQ(ReadWholeFile(name), "precious");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});

  // A failure in the middle of writing (here: the writer's own exception) keeps the old file.
  try {
    TAtomicFileStream out(name);
    out.WriteString("partial");
    throw std::runtime_error("disk full");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadWholeFile(name), "precious");

  // The disk refuses the bytes half-way (a file-size limit stands in for a full disk): the
  // error names the file, the old content survives and no temporary is left.
  {
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
      SaveFileAtomically(name, "a longer content than four bytes");
    } catch (const EWriteError& e) {
      raised = true;
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadWholeFile(name), "precious");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});
  }

  // A write-protected file, or a new file in a folder without write permission: refused, the
  // old file survives (for the superuser too, without its right to pass over permissions).
  {
    test::TWithoutFileOverride guard;
    ASSERT_TRUE(guard.Active());
    ::chmod(name.c_str(), 0444);
    EXPECT_THROW(SaveFileAtomically(name, "lost?"), EFCreateError);
    ::chmod(name.c_str(), 0644);
    EXPECT_EQ(ReadWholeFile(name), "precious");
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
    try {
      SaveFileAtomically(dir.File("new.kvr"), "lost?");
      FAIL() << "no exception";
    } catch (const EFCreateError& e) {
      EXPECT_NE(e.Message().find("new.kvr"), std::string::npos) << e.what();
    }
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});
  }

  // A pipe or a device is not replaced by a file.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0644), 0);
  EXPECT_THROW(SaveFileAtomically(dir.File("pipe"), "x"), EFCreateError);
  fs::create_symlink("/dev/null", dir.File("null"));
  EXPECT_THROW(SaveFileAtomically(dir.File("null"), "x"), EFCreateError);
  EXPECT_TRUE(fs::is_fifo(dir.File("pipe")));
  EXPECT_TRUE(fs::is_symlink(dir.File("null")));

  // A folder where the file should be cannot be replaced.
  fs::create_directory(dir.File("sub"));
  EXPECT_THROW(SaveFileAtomically(dir.File("sub"), "x"), EFCreateError);
  EXPECT_TRUE(fs::is_directory(dir.File("sub")));

  // Committing twice is an error, not a second rename.
  TAtomicFileStream out(name);
  out.WriteString("final");
  out.Commit();
  EXPECT_THROW(out.Commit(), EWriteError);
  EXPECT_EQ(ReadWholeFile(name), "final");
}

// A folder that refuses new files (no write permission for the user) still lets the user save
// a file of it that the user may write: in place, same file, same permissions.
TEST(AtomicFileTest, AFileInAFolderThatRefusesNewFilesIsWrittenInPlace) {
  TempFolder dir;
  const std::string name = dir.File("prog.kvr");
  SaveFileAtomically(name, "precious old content");
  ::chmod(name.c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(::stat(name.c_str(), &before), 0);
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
  test::TWithoutFileOverride guard;
  ASSERT_TRUE(guard.Active());
  ASSERT_LT(::open(dir.File("probe").c_str(), O_CREAT | O_WRONLY, 0644), 0);  // refused indeed

  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"longer", "a new content, longer than the old one"}, {"shorter", "short"}, {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAtomicFileStream out(name);
    EXPECT_TRUE(out.InPlace());
    out.WriteString(c.content);
    EXPECT_EQ(ReadWholeFile(name).substr(0, 5), "preci");  // nothing changes before Commit
    out.SetPosition(0);  // the stream reads and seeks its own content
    char first = 0;
    EXPECT_EQ(out.Read(&first, 1), c.content.empty() ? 0 : 1);
    out.Seek(0, SeekOrigin::End);
    out.Commit();
    EXPECT_EQ(ReadWholeFile(name), c.content);
    SaveFileAtomically(name, "precious old content");
  }
  struct stat after {};
  ASSERT_EQ(::stat(name.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});

  // Never committed: the file is untouched.
  {
    TAtomicFileStream out(name);
    out.WriteString("dropped");
  }
  EXPECT_EQ(ReadWholeFile(name), "precious old content");

  // The disk refuses the bytes half-way (a file-size limit at the old size stands in for a
  // full disk): the error names the file and the old content is put back.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = std::string("precious old content").size();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    SaveFileAtomically(name, "a content longer than the limit allows to be written");
  } catch (const EWriteError& e) {
    message = e.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_NE(message.find(name), std::string::npos) << message;
  EXPECT_EQ(ReadWholeFile(name), "precious old content");

  // The old content cannot be read, so it could not be put back: the file is not touched,
  // although the disk would have failed half-way through the new content.
  class TUnreadableThenFull : public TFileCalls {
   public:
    ssize_t PRead(int, void*, size_t, off_t) const override {
      errno = EIO;
      return -1;
    }
    ssize_t PWrite(int fd, const void* buffer, size_t count, off_t offset) const override {
      if (written_) {
        errno = ENOSPC;
        return -1;
      }
      written_ = true;
      return TFileCalls::PWrite(fd, buffer, count / 2, offset);
    }
    mutable bool written_ = false;
  } unreadable;
  {
    TAtomicFileStream out(name, TAtomicFileStream::tkUnnamed, unreadable);
    out.WriteString("a new content that would be cut off half-way");
    EXPECT_THROW(out.Commit(), EReadError);
  }
  EXPECT_EQ(ReadWholeFile(name), "precious old content");
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
}

// The descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every call of a save fails in turn, once (a full disk), for good (a disk that is gone), or as
// a write cut short by a disk filling up, on each road of a save: through an unnamed temporary
// file, a named one, and in place. The save then either succeeds with the whole new content or
// raises a stream error naming the file and keeps the old content whole; nothing stays behind
// in the folder, no descriptor stays open, and the file keeps its permissions.
TEST(AtomicFileTest, EveryFailingCallOfASaveIsReportedAndKeepsTheOldFile) {
  struct Road {
    const char* name;
    TAtomicFileStream::TTempKind kind;
    bool inPlace;
  };
  const Road roads[] = {{"unnamed", TAtomicFileStream::tkUnnamed, false},
                        {"named", TAtomicFileStream::tkNamed, false},
                        {"in place", TAtomicFileStream::tkUnnamed, true}};
  std::string oldContent, newContent;
  for (int i = 0; i < 400; ++i) oldContent += "old line " + std::to_string(i) + "\n";
  for (int i = 0; i < 700; ++i) newContent += "the new, longer line " + std::to_string(i) + "\n";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    TempFolder dir;
    const std::string name = dir.File("prog.kvr");
    SaveFileAtomically(name, oldContent);
    ::chmod(name.c_str(), 0640);
    struct stat first {};
    ASSERT_EQ(::stat(name.c_str(), &first), 0);
    std::optional<test::TWithoutFileOverride> guard;
    if (road.inPlace) {
      fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
      guard.emplace();
      ASSERT_TRUE(guard->Active());
    }
    // Empty when the save succeeded, else the error's message.
    auto save = [&](const TFileCalls& calls) -> std::string {
      try {
        TAtomicFileStream out(name, road.kind, calls);
        EXPECT_EQ(out.InPlace(), road.inPlace);
        // In three pieces, so that a failure can fall between them.
        const size_t third = newContent.size() / 3;
        out.WriteString(newContent.substr(0, third));
        out.WriteString(newContent.substr(third, third));
        out.WriteString(newContent.substr(2 * third));
        out.Commit();
        return {};
      } catch (const EStreamError& e) {
        return e.Message().empty() ? "(no message)" : e.Message();
      }
    };
    TFaultFileCalls counting(0);
    ASSERT_EQ(save(counting), "");
    ASSERT_EQ(ReadWholeFile(name), newContent);
    const std::int64_t calls = counting.Calls();
    ASSERT_GE(calls, 5);

    int failures = 0;
    for (auto fault :
         {TFaultFileCalls::fkOnce, TFaultFileCalls::fkFromThenOn, TFaultFileCalls::fkShortWrite}) {
      for (std::int64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE("fault " + std::to_string(fault) + " at call " + std::to_string(n));
        SaveFileAtomically(name, oldContent);
        const int descriptors = OpenDescriptors();
        TFaultFileCalls failing(n, fault);
        const std::string message = save(failing);
        EXPECT_TRUE(failing.Failed());
        const std::string now = ReadWholeFile(name);
        if (message.empty()) {
          EXPECT_EQ(now, newContent);
        } else {
          ++failures;
          EXPECT_NE(message.find(name), std::string::npos) << message;
          // A disk that refuses every later call cannot take the old content back in place.
          if (!(road.inPlace && fault == TFaultFileCalls::fkFromThenOn)) {
            EXPECT_TRUE(now == oldContent) << "the old file was not kept whole";
          }
        }
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"prog.kvr"});
        EXPECT_EQ(OpenDescriptors(), descriptors);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        if (road.inPlace) {
          EXPECT_EQ(st.st_ino, first.st_ino);
        }
      }
    }
    // Nearly every injected failure is one the save must report.
    EXPECT_GE(failures, 2 * calls);
    if (road.inPlace) fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace kv
