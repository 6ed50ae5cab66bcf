// Raw resources: the read-only stream over a table entry and the error for a missing name.
#include <gtest/gtest.h>

#include "platform/Resources.h"

namespace kv {
namespace {

// Five distinct bytes, so each read can be checked by the value at a known offset.
const unsigned char kBytes[] = {1, 2, 3, 4, 5};
// The second entry shares the same bytes but has length 0, so its stream has size 0 even though
// its data pointer is set.
const TResourceEntry kEntries[] = {{"obj01", kBytes, sizeof kBytes}, {"empty", kBytes, 0}};
const TResourceTable kTable{kEntries, 2};

TEST(ResourcesTest, StreamReadsTheEntryAndRefusesWrites) {
  TResourceStream s(kTable, "obj01");
  EXPECT_EQ(s.Size(), 5);
  unsigned char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 3), 3);
  EXPECT_EQ(buf[2], 3);
  // Three of five bytes are read, so a request for 8 gets only the 2 left, copied to the start of
  // buf.
  EXPECT_EQ(s.Read(buf, 8), 2);
  EXPECT_EQ(buf[1], 5);
  EXPECT_EQ(s.Read(buf, 8), 0);
  // Seeking -1 from the end lands on position 4, the last byte, whose value is 5.
  s.Seek(-1, SeekOrigin::End);
  EXPECT_EQ(s.Read(buf, 8), 1);
  EXPECT_EQ(buf[0], 5);
  s.SetPosition(100);  // past the end: reads nothing
  EXPECT_EQ(s.Read(buf, 1), 0);
  // Position 100 moved by -200 would be negative, which throws instead of clamping.
  EXPECT_THROW(s.Seek(-200, SeekOrigin::Current), EStreamError);
  EXPECT_THROW(s.Write(buf, 1), EWriteError);
  EXPECT_THROW(s.SetSize(0), EWriteError);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(TResourceStream(kTable, "empty").Size(), 0);
}

TEST(ResourcesTest, UnknownNameIsNotFound) {
  // Lookup is exact: "OBJ01" differs from "obj01" only in case and still fails, as does the empty
  // name.
  for (const char* name : {"obj10", "OBJ01", ""}) {
    SCOPED_TRACE(name);
    try {
      TResourceStream s(kTable, name);
      ADD_FAILURE() << "no error";
    } catch (const EResNotFound& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Resource ") + name + " not found");
    }
  }
}

}  // namespace
}  // namespace kv
