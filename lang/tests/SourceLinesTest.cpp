// A source file read a block at a time gives the lines the whole text gives, whatever breaks
// stand where a block ends, and says it is at its end exactly when no line is left.
#include <gtest/gtest.h>

#include <random>

#include "lang/SourceLines.h"
#include "lang/tests/ProgramHarness.h"

namespace kv::lang {
namespace {

std::vector<std::string> ReadAll(TSourceLines& lines, bool& atEndTold) {
  std::vector<std::string> out;
  std::string line;
  atEndTold = true;
  for (;;) {
    const bool atEnd = lines.AtEnd();
    if (!lines.ReadLine(line)) {
      atEndTold = atEndTold && atEnd;
      return out;
    }
    atEndTold = atEndTold && !atEnd;
    out.push_back(line);
  }
}

TEST(SourceLinesTest, AFileReadInBlocksSplitsAsTheWholeText) {
  test::TTempDir dir;
  std::mt19937 rng(7);
  // Texts of a few blocks, mostly of short lines with every kind of break; some with a line
  // longer than a block, some of breaks only.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const size_t size = std::uniform_int_distribution<size_t>(0, 300000)(rng);
    const char* alphabet = round % 8 == 7 ? "\r\n\0\n" : "ab\r\n\0 ;";
    const int letters = round % 8 == 7 ? 4 : (round % 5 == 4 ? 2 : 7);
    std::string text;
    for (size_t i = 0; i < size; ++i) {
      const int c = std::uniform_int_distribution<int>(0, round % 5 == 4 ? 999999 : 9)(rng);
      text.push_back(alphabet[c < letters ? c : 0]);
    }
    const std::string path = dir.Write("t" + std::to_string(round), text);
    TSourceLines lines = TSourceLines::Open(path, int64_t(1) << 30);
    bool atEndTold = false;
    EXPECT_EQ(ReadAll(lines, atEndTold), SplitLines(text));
    EXPECT_TRUE(atEndTold);
  }
  // The bound on what is read, and the text held in memory.
  const std::string text = "one\r\ntwo\nthree\n";
  TSourceLines bounded = TSourceLines::Open(dir.Write("b", text), 7);
  bool atEndTold = false;
  EXPECT_EQ(ReadAll(bounded, atEndTold), (std::vector<std::string>{"one", "tw"}));
  TSourceLines held(text);
  EXPECT_EQ(ReadAll(held, atEndTold), SplitLines(text));
}

}  // namespace
}  // namespace kv::lang
