// The line reader: the loader's line rule over bytes and files, and a missing file.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/LineReader.h"
#include "platform/Streams.h"

namespace kv {
namespace {

using Lines = std::vector<std::string>;

// Each case gives the bytes, the lines SplitLines must return and the style it must report: CR LF,
// LF, CR and NUL each end a line, a final break adds no empty line, and LF then CR counts as two
// breaks, so "a\n\rb" yields an empty middle line.
TEST(LineReaderTest, SplitsByteInputsByTheLoaderRule) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
    LineBreakStyle style;
  };
  using namespace std::string_literals;
  // The cases with the s suffix are std::string literals, so their NUL bytes stay in the string; a
  // plain char literal would end at the first NUL.
  const Case cases[] = {
      {"empty", "", {}, LineBreakStyle::Dos},
      {"no break", "abc", {"abc"}, LineBreakStyle::Dos},
      {"cr lf", "a\r\nb", {"a", "b"}, LineBreakStyle::Dos},
      {"lf with final break", "a\nb\n", {"a", "b"}, LineBreakStyle::Unix},
      {"cr", "a\rb", {"a", "b"}, LineBreakStyle::Mac},
      {"final cr lf adds no line", "a\r\n", {"a"}, LineBreakStyle::Dos},
      {"lf cr gives an empty line", "a\n\rb", {"a", "", "b"}, LineBreakStyle::Dos},
      {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, LineBreakStyle::Dos},
      {"blank lines", "\n\n", {"", ""}, LineBreakStyle::Unix},
      {"nul ends a line", "a\0b"s, {"a", "b"}, LineBreakStyle::Dos},
      {"one nul after cr lf is skipped", "a\r\n\0b"s, {"a", "b"}, LineBreakStyle::Dos},
      {"two nuls make an empty line", "a\0\0b"s, {"a", "", "b"}, LineBreakStyle::Dos},
      {"nul before lf", "a\0\nb"s, {"a", "", "b"}, LineBreakStyle::Unix},
      {"cr cr", "a\r\rb", {"a", "", "b"}, LineBreakStyle::Mac},
      {"cp1256 bytes pass through", "\xC7\xE1\t \r\n", {"\xC7\xE1\t "}, LineBreakStyle::Dos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh style, so no case's result carries into the next.
    LineBreakStyle style{};
    EXPECT_EQ(SplitLines(c.bytes, &style), c.lines);
    EXPECT_EQ(style, c.style);
  }
}

TEST(LineReaderTest, CountsLinesAndStopsAtTheEnd) {
  // "x\n\ny" holds three lines: "x", an empty one and "y"; after the third read LineNumber is 3.
  LineReader reader("x\n\ny");
  std::string line = "stale";
  ASSERT_TRUE(reader.ReadLine(line));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "y");
  EXPECT_EQ(reader.LineNumber(), 3);
  EXPECT_TRUE(reader.AtEnd());
  // Past the end ReadLine returns false and empties the line, so no stale "y" is left behind.
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
}

TEST(LineReaderTest, MissingFileRaisesAnOpenErrorNamingIt) {
  // The name must appear quoted in the message; passing the temporary folder itself as a file name
  // raises the same open error.
  const std::string name = testing::TempDir() + "kv-no-such-file.txt";
  try {
    LineReader::FromFile(name);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("Cannot open file \"" + name + "\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(LineReader::FromFile(testing::TempDir()), EFOpenError);  // a folder
}

TEST(LineReaderTest, ReadsAFile) {
  const std::string name = testing::TempDir() + "kv-lines.txt";
  {
    // The stream's scope ends before the file is read back, so the reader sees both lines.
    TFileStream out(name, FileMode::Create);
    out.WriteString("one\r\ntwo\r\n");
  }
  LineReader reader = LineReader::FromFile(name);
  std::string line;
  Lines lines;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (Lines{"one", "two"}));
  // The file's CR LF breaks make the style Dos.
  EXPECT_EQ(reader.Style(), LineBreakStyle::Dos);
}

}  // namespace
}  // namespace kv
