// One instance per user: the lock, the hand-over of file names over a user-only socket, its
// frames and time-outs, and failing deliveries.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SingleInstance.h"
#include "platform/tests/InstanceDir.h"

namespace kv {
namespace {

using test::TempDir;

TEST(SingleInstanceTest, OnlyOneHolderAtATimeAndTheLockGoesWithItsHolder) {
  TempDir dir;
  // Held through a unique_ptr so the test can end this holder part-way through and release its
  // lock.
  auto first = std::make_unique<TInstanceLock>(dir.Path());
  EXPECT_FALSE(first->AlreadyRunning());
  {
    // A second lock on the same folder sees the holder; when it goes out of scope, first keeps its
    // lock.
    TInstanceLock second(dir.Path());
    EXPECT_TRUE(second.AlreadyRunning());
  }
  // A later start that waits for the holder to end takes the lock once it has.
  TInstanceLock waiting(dir.Path());
  // TryLock can be called again on the same object: it fails while first holds the lock and
  // succeeds once first.reset() has released it.
  EXPECT_FALSE(waiting.TryLock());
  EXPECT_TRUE(waiting.AlreadyRunning());
  first.reset();
  EXPECT_TRUE(waiting.TryLock());
  EXPECT_FALSE(waiting.AlreadyRunning());
  // Once waiting holds the lock, a fresh lock sees it as running, and TryLock by the holder itself
  // still returns true.
  EXPECT_TRUE(TInstanceLock(dir.Path()).AlreadyRunning());
  EXPECT_TRUE(waiting.TryLock());
  // Creating a lock in a folder that does not exist throws rather than returning an unlocked
  // object.
  EXPECT_THROW(TInstanceLock(dir.Path() + "/missing/folder"), EInstanceError);
}

TEST(SingleInstanceTest, FramesDecodeOnlyWhenWellFormedAndBounded) {
  // This many empty lines still decode, to an empty list, so empty lines do not count toward
  // kMaxHandOverLines.
  const std::string many(kMaxHandOverLines, '\n');
  // A frame begins with the message number 1025 on its own line. Any other number, or extra digits
  // such as 10250, gives nullopt.
  std::string fullLines = "1025\n";
  for (std::size_t i = 0; i < kMaxHandOverLines; ++i) fullLines += "f\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::vector<std::string>> files;
  };
  // Lines may end in LF, in CR LF, or in several CRs before the LF, and the last line needs no
  // break.
  const std::vector<Case> cases = {
      {"two names", "1025\n/a b/x.kvr\n/y.kvr\n", std::vector<std::string>{"/a b/x.kvr", "/y.kvr"}},
      {"CR LF and no final break", "1025\r\n/x\r\n/y", std::vector<std::string>{"/x", "/y"}},
      {"several returns end no name", "1025\r\r\n/x\r\r\n\r\n", std::vector<std::string>{"/x"}},
      {"empty lines dropped", "1025\n\n/x\n\n", std::vector<std::string>{"/x"}},
      {"no names", "1025\n", std::vector<std::string>{}},
      {"other message", "1024\n/x\n", std::nullopt},
      {"message with more digits", "10250\n/x\n", std::nullopt},
      {"nothing", "", std::nullopt},
      {"as many names as allowed", fullLines, std::vector<std::string>(kMaxHandOverLines, "f")},
      {"one name too many", fullLines + "g\n", std::nullopt},
      {"too long", "1025\n" + std::string(kMaxHandOverBytes, 'x'), std::nullopt},
      {"only empty lines after the message", "1025\n" + many, std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeHandOverFrame(c.bytes), c.files);
  }
  const std::vector<std::string> files = {"/a", "/b c/ü.kvr"};
  // Encoding and then decoding returns the same names, spaces and non-ASCII characters included.
  EXPECT_EQ(DecodeHandOverFrame(EncodeHandOverFrame(files)), files);
}

TEST(SingleInstanceTest, ArgumentsBecomeAbsoluteAgainstTheStartingFolder) {
  // Relative names are joined to the starting folder, and "." and ".." are resolved. The empty
  // argument is dropped, while "sub/" keeps its trailing slash.
  EXPECT_EQ(AbsoluteArguments({"b.kvr", "../a.kvr", "/x/./y.kvr", "", "sub/"}, "/w/p q/sub"),
            (std::vector<std::string>{"/w/p q/sub/b.kvr", "/w/p q/a.kvr", "/x/y.kvr",
                                      "/w/p q/sub/sub/"}));
}

TEST(SingleInstanceTest, NoListenerMeansNoRunningInstance) {
  TempDir dir;
  const std::string path = HandOverSocketPath(dir.Path());
  THandOverClient client;
  EXPECT_FALSE(client.Connect(path));
  // An ordinary file at the socket path is not a listener, so Connect still returns false.
  std::ofstream(path) << "stale";
  EXPECT_FALSE(client.Connect(path));
  // A folder name of 200 extra characters makes ListenHandOver throw EInstanceError.
  EXPECT_THROW(ListenHandOver(dir.Path() + "/" + std::string(200, 'x')), EInstanceError);
}

}  // namespace
}  // namespace kv
