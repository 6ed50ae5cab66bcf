// Time, beeps, paths and the worker thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Beep.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WorkerThread.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

TEST(TimeTest, TickCountWrapsEvery2To32MillisecondsAndDifferencesSurviveTheWrap) {
  constexpr uint64_t kWrap = uint64_t(1) << 32;
  struct Case {
    uint64_t ms;
    uint32_t shown;
  };
  for (const Case& c :
       {Case{0, 0}, Case{kWrap - 1, 0xFFFF'FFFFu}, Case{kWrap, 0}, Case{kWrap + 1, 1},
        Case{2 * kWrap + 5, 5}, Case{UINT64_MAX, 0xFFFF'FFFFu}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(WrappedTickCount(c.ms), c.shown);
  }
  // A program measures a span by subtracting two counts: 30 ms across the wrap are 30 ms.
  EXPECT_EQ(uint32_t(WrappedTickCount(kWrap + 10) - WrappedTickCount(kWrap - 20)), 30u);

  // The wrapping count is read from the same clock: taken between two full counts, its
  // distance from the first (modulo 2^32) is at most theirs.
  const uint64_t before = GetTickCount64();
  const uint32_t between = GetTickCount();
  const uint64_t after = GetTickCount64();
  EXPECT_LE(uint32_t(between - WrappedTickCount(before)), after - before);
}

TEST(TimeTest, SleepsLastTheirTimeAndAreInterruptible) {
  uint64_t before = GetTickCount64();
  EXPECT_TRUE(SleepMs(30));
  EXPECT_GE(GetTickCount64() - before, 30u);
  EXPECT_TRUE(SleepMs(-100));  // negative: no wait

  RunControl control;
  std::thread stopper([&] {
    std::this_thread::sleep_for(30ms);
    control.RequestStop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SleepMs(60'000, &control));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  stopper.join();
}

TEST(BeepSinkTest, RecordingAndSilentSinksReturnAtOnceAndHonourAStop) {
  RecordingBeepSink recorder;
  SilentBeepSink silent;
  RunControl control;
  EXPECT_TRUE(recorder.Beep(1000, 100, &control));
  std::thread worker([&] { EXPECT_TRUE(recorder.Beep(400, 100, nullptr)); });
  worker.join();
  using R = RecordingBeepSink::Record;
  EXPECT_EQ(recorder.Records(), (std::vector<R>{{1000, 100}, {400, 100}}));
  EXPECT_TRUE(silent.Beep(440, 60'000, &control));
  control.RequestStop();
  EXPECT_FALSE(recorder.Beep(440, 5, &control));
  EXPECT_FALSE(silent.Beep(440, 5, &control));
}

TEST(AlsaBeepTest, AToneOrItsSilentWaitEndsOnStopAndNegativeDurationsWaitNothing) {
  AlsaBeepSink sink;
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sink.Beep(440, -1000, nullptr));
  EXPECT_TRUE(sink.Beep(10, 20, nullptr));  // below the audible range: a silent 20 ms
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 20ms);
  EXPECT_LT(elapsed, 2s);

  RunControl control;
  std::thread stopper([&] {
    std::this_thread::sleep_for(50ms);
    control.RequestStop();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sink.Beep(440, 60'000, &control));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  stopper.join();
}

TEST(PathsTest, SystemPathsBecomeFileSystemPaths) {
  EXPECT_EQ(NativePath("Library\\Robot.kvr"), "Library/Robot.kvr");
  // cp1256 alef, lam: converted to UTF-8.
  EXPECT_EQ(NativePath("Bin\\\xC7\xE1.bmp"), "Bin/\xD8\xA7\xD9\x84.bmp");
  EXPECT_EQ(SystemPath("/tmp/\xD8\xA7\xD9\x84"), "/tmp/\xC7\xE1");
  EXPECT_EQ(ExtractFileName("C:\\a\\b.kvr"), "b.kvr");
  EXPECT_EQ(ExtractFileName("/a/b/c"), "c");
  EXPECT_EQ(ExtractFilePath("/a/b/c"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c"), "");

  // The test binary lives in the build's bin folder.
  EXPECT_TRUE(DirectoryExists(ProgramDir()));
  EXPECT_TRUE(FileExists(ProgramDir() + "/kv_platform_tests"));
  EXPECT_EQ(BesideProgram("Library\\x"), ProgramDir() + "/Library/x");
  EXPECT_FALSE(FileExists(ProgramDir()));
}

// Names shown in messages: what the code page holds as itself, the rest as escapes that keep
// every name apart.
TEST(PathsTest, AFileNameReadsInAMessageWhateverItsCharacters) {
  struct Case {
    const char* native;
    const char* shown;  // cp1256
  };
  const Case cases[] = {
      {"/tmp/caf\xC3\xA9/a.kvr", "/tmp/caf\xE9/a.kvr"},
      {"/tmp/\xD8\xA7\xD9\x84/a.kvr", "/tmp/\xC7\xE1/a.kvr"},
      {"/tmp/Bj\xC3\xB6rn/a.kvr", "/tmp/Bj\\u00F6rn/a.kvr"},
      {"/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", "/\\u0422\\u0435\\u0441\\u0442"},
      {"/\xE3\x83\x86\xF0\x9F\x98\x80?", "/\\u30C6\\U0001F600?"},
      {"/a\xFF\xC3(b", "/a\\xFF\\xC3(b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    EXPECT_EQ(ReadableFileName(c.native), c.shown);
  }
}

TEST(PathsTest, AnInstalledProgramFindsItsSupportFilesInItsSharedDataFolder) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kv_paths_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "build/bin");
  std::filesystem::create_directories(root / "usr/bin");
  std::filesystem::create_directories(root / "usr/share/kinovar");
  std::filesystem::create_directories(root / "copy/bin");
  std::filesystem::create_directories(root / "copy/share/kinovar");
  std::ofstream(root / "copy/bin/Key.bin") << "INCLUDE\r\n";
  std::filesystem::create_directories(root / "copy2/bin");
  std::filesystem::create_directories(root / "copy2/share/kinovar");
  std::ofstream(root / "copy2/bin/Code Templates") << "[a]\r\nb\r\n";
  EXPECT_EQ(SupportDirOf((root / "usr/bin").string()), (root / "usr/share/kinovar").string());
  // A build keeps them beside the program.
  EXPECT_EQ(SupportDirOf((root / "build/bin").string()), (root / "build/bin").string());
  // A copy of the program with its files beside it uses them, whatever share/kinovar holds.
  EXPECT_EQ(SupportDirOf((root / "copy/bin").string()), (root / "copy/bin").string());
  EXPECT_EQ(SupportDirOf((root / "copy2/bin").string()), (root / "copy2/bin").string());
  EXPECT_EQ(SupportDirOf("."), ".");
  std::filesystem::remove_all(root);
}

int Depth(int n) {
  // Roughly 1 KiB of stack per level that the optimiser cannot drop.
  volatile char pad[1000];
  pad[0] = char(n);
  return n == 0 ? pad[0] : Depth(n - 1) + pad[0] * 0 + 1;
}

TEST(WorkerThreadTest, RunsWithALargeStackAndKeepsEscapedExceptions) {
  size_t left = 0;
  int depth = 0;
  WorkerThread worker([&] {
    left = StackBytesLeft();
    depth = Depth(100'000);  // about 100 MiB: far beyond the usual 8 MiB
  });
  worker.Join();
  EXPECT_GT(left, size_t(250) << 20);
  EXPECT_EQ(depth, 100'000);
  EXPECT_EQ(worker.Error(), nullptr);
  EXPECT_LT(StackBytesLeft(), size_t(64) << 20);  // this thread's ordinary stack

  WorkerThread failing([] { throw std::runtime_error("boom"); });
  failing.Join();
  ASSERT_NE(failing.Error(), nullptr);
  EXPECT_THROW(std::rethrow_exception(failing.Error()), std::runtime_error);

  std::atomic<bool> ran{false};
  {
    WorkerThread scoped([&] { ran = true; });
  }  // the destructor joins
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace kv
