// Which characters of a line the text drawer lays out together: a right-to-left stretch is
// whole wherever it stands, from whatever part of the line it is reached, and only a run too
// long to lay out at once is cut, at the same places for every part.
#include <gtest/gtest.h>

#include <random>

#include "editor/CodeTextDrawer.h"
#include "platform/Cp1256.h"

namespace kv::editor {
namespace {

std::vector<std::pair<int, int>> Pieces(std::string_view text, const std::vector<int>& cuts,
                                        std::size_t offset) {
  std::vector<std::pair<int, int>> out;
  for (const TCodeRtlPiece& p : CodeRtlPieces(text, {}, cuts))
    out.emplace_back(p.First + int(offset), p.End + int(offset));
  return out;
}

TEST(CodeRtlUnitTest, AStretchIsLaidOutWholeFromAnyPartAndOnlyLongRunsAreCut) {
  const std::string words = Utf8ToCp1256("مرحبا بالعالم ");
  const std::string greeting = "x := \"" + words + "12\"; ";
  std::string longRun = "y := \"";
  while (longRun.size() < 5 * kCodeRtlRunLimit) longRun += words;
  longRun += "\";";
  struct Case {
    const char* name;
    std::string line;
    bool cut;  // the line holds a run long enough to be cut
  } cases[] = {
      {"a greeting across the first multiple of the limit",
       std::string(kCodeRtlRunLimit - 10, '-') + greeting + greeting, false},
      {"greetings across several multiples",
       [&] {
         std::string s;
         while (s.size() < 3 * kCodeRtlRunLimit) s += greeting;
         return s;
       }(),
       false},
      {"a run of words five times the limit", longRun + greeting, true},
      {"one word longer than the limit",
       "z = \"" + std::string(3 * kCodeRtlRunLimit, words[0]) + "\"", true},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& line = c.line;
    const TCodeRtlUnit whole = CodeRtlUnit(line, 0, line.size(), false);
    ASSERT_EQ(whole.From, 0u);
    ASSERT_EQ(whole.To, line.size());
    EXPECT_EQ(!whole.Cuts.empty(), c.cut);
    std::vector<int> cuts(whole.Cuts.begin(), whole.Cuts.end());
    // Between words where the run has a blank soon after a multiple of the limit.
    for (const std::size_t cut : whole.Cuts) {
      if (line[cut] == ' ') continue;
      EXPECT_EQ(cut % kCodeRtlRunLimit, 0u) << cut;
      EXPECT_GE(line.find(' ', cut), cut + kCodeRtlRunLimit / 2) << cut;
    }
    const auto all = Pieces(line, cuts, 0);
    for (int round = 0; round < 400; ++round) {
      const std::size_t first = random() % line.size();
      const std::size_t end = std::min(line.size(), first + 1 + random() % 200);
      SCOPED_TRACE(first);
      const TCodeRtlUnit unit = CodeRtlUnit(line, first, end, false);
      ASSERT_LE(unit.From, first);
      ASSERT_GE(unit.To, end);
      EXPECT_LE(unit.To - unit.From, end - first + 6 * kCodeRtlRunLimit);
      std::vector<int> inside;
      for (const std::size_t cut : unit.Cuts) inside.push_back(int(cut - unit.From));
      const auto some =
          Pieces(std::string_view(line).substr(unit.From, unit.To - unit.From), inside, unit.From);
      // The unit's stretches are the line's own, and every stretch it touches is in it whole.
      std::vector<std::pair<int, int>> want;
      for (const auto& p : all)
        if (std::size_t(p.second) > unit.From && std::size_t(p.first) < unit.To) want.push_back(p);
      EXPECT_EQ(some, want);
      for (const auto& p : all)
        if (std::size_t(p.second) > first && std::size_t(p.first) < end) {
          EXPECT_GE(std::size_t(p.first), unit.From);
          EXPECT_LE(std::size_t(p.second), unit.To);
        }
    }
  }
}

}  // namespace
}  // namespace kv::editor
