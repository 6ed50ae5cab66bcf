// The shared editor routines: tab expansion in every variant, character-set scans, line ends
// and rectangle filling.
#include <gtest/gtest.h>

#include "editor/CodeEditImages.h"
#include "editor/CodeEditMiscProcs.h"
#include "editor/tests/RasterSurface.h"

namespace kv::editor {
namespace {

// Straightforward tab expansion to compare every variant with.
std::string ReferenceExpand(const std::string& line, int width) {
  std::string out;
  for (char c : line) {
    if (c != '\t') {
      out += c;
    } else if (width < 2) {
      out += ' ';
    } else {
      // Otherwise the tab becomes at least one tab character, continuing to the next multiple of
      // width: "ab\tx" at width 3 gets one, "a\tb" at width 4 gets three.
      do out += '\t';
      while (out.size() % static_cast<std::size_t>(width) != 0);
    }
  }
  return out;
}

// ConvertTabs and ConvertTabsEx must agree on each case, and Ex must also report whether the line
// held a tab.
TEST(CodeEditMiscProcsTest, ConvertTabsExpandsToTabStops) {
  struct Case {
    std::string line;
    int width;
    std::string expected;
    bool hasTabs;
  } cases[] = {
      {"\tx", 4, "\t\t\t\tx", true},
      {"ab\tx", 3, "ab\tx", true},
      {"a\tb", 4, "a\t\t\tb", true},
      {"a\tb", 3, "a\t\tb", true},
      {"a\tb", 1, "a b", true},
      {"a\tb", 0, "a b", true},
      {"a\tb", -3, "a b", true},
      {"\t\t", 2, "\t\t\t\t", true},
      {"abcd\te", 4, "abcd\t\t\t\te", true},
      {"abc\t\td", 5, "abc\t\t\t\t\t\t\td", true},
      {"no tabs", 8, "no tabs", false},
      {"", 8, "", false},
      {"\xC7\xE1\t\xE3", 8, std::string("\xC7\xE1") + std::string(6, '\t') + "\xE3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " line '" << c.line << "'");
    EXPECT_EQ(ConvertTabs(c.line, c.width), c.expected);
    // Starts at the opposite of the expected answer, so the check fails unless ConvertTabsEx
    // writes it.
    bool hasTabs = !c.hasTabs;
    EXPECT_EQ(ConvertTabsEx(c.line, c.width, hasTabs), c.expected);
    EXPECT_EQ(hasTabs, c.hasTabs);
  }
}

// For each width and line, the procs picked by width give the reference expansion; every line
// holds a tab, so hasTabs must come out true.
TEST(CodeEditMiscProcsTest, EveryVariantAgreesWithPlainExpansion) {
  const std::string lines[] = {"\t", "a\tbc\t\td", "abcdefg\th", "\t\t\tx\ty\t", "1234567890\t"};
  for (int width : {1, 2, 3, 4, 5, 7, 8, 12, 16, 64}) {
    for (const std::string& line : lines) {
      SCOPED_TRACE(testing::Message() << "width " << width);
      bool hasTabs = false;
      EXPECT_EQ(GetBestConvertTabsProc(width)(line, width), ReferenceExpand(line, width));
      EXPECT_EQ(GetBestConvertTabsProcEx(width)(line, width, hasTabs),
                ReferenceExpand(line, width));
      EXPECT_TRUE(hasTabs);
    }
  }
}

TEST(CodeEditMiscProcsTest, PicksTheVariantByWidth) {
  // The one-column variant turns a tab into a blank, the others into tab characters.
  EXPECT_EQ(GetBestConvertTabsProc(1)("\t", 1), " ");
  EXPECT_EQ(GetBestConvertTabsProc(2)("\t", 2), "\t\t");
  EXPECT_EQ(GetBestConvertTabsProc(6)("\t", 6), std::string(6, '\t'));
  // IsPowerOfTwo is expected false for zero, negatives, 1 and non-powers, true for 2, 4, 1024 and
  // 65536, and false for 131072.
  const std::pair<int, bool> powers[] = {
      {-2, false}, {0, false},   {1, false},    {2, true},       {3, false},    {4, true},
      {6, false},  {1024, true}, {65536, true}, {131072, false}, {65535, false}};
  for (auto [n, expected] : powers) EXPECT_EQ(IsPowerOfTwo(n), expected) << n;
  // Width 8, width 6 and width 1 each get a different proc.
  EXPECT_NE(GetBestConvertTabsProc(8), GetBestConvertTabsProc(6));
  EXPECT_NE(GetBestConvertTabsProc(1), GetBestConvertTabsProc(6));
}

// Positions are 1-based. The forward scan gives the first set character at or after start, the
// backward scan the last at or before it, and either gives 0 when there is none. Trace on "ab
// cd,e" from 4: forward finds the comma at 6, backward the blank at 3. A start of 0, past the end
// or negative gives 0.
TEST(CodeEditMiscProcsTest, ScansForCharactersInASet) {
  const TCodeCharSet set = MakeCharSet(" ,\xE1");
  struct Case {
    std::string line;
    int start;
    int forward;
    int backward;
  } cases[] = {
      {"ab cd,e", 1, 3, 0}, {"ab cd,e", 3, 3, 3}, {"ab cd,e", 4, 6, 3},
      {"ab cd,e", 7, 0, 6}, {"ab cd,e", 0, 0, 0}, {"ab cd,e", 8, 0, 0},
      {"", 1, 0, 0},        {"x\xE1y", 3, 0, 2},  {"abc", -5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.line << "' from " << c.start);
    EXPECT_EQ(StrScanForCharInSet(c.line, c.start, set), c.forward);
    EXPECT_EQ(StrRScanForCharInSet(c.line, c.start, set), c.backward);
  }
}

// GetHasTabs tells whether a tab is present and writes the count of characters before the first
// one, or the whole length without one: 2, then 3.
TEST(CodeEditMiscProcsTest, SmallHelpers) {
  int before = -1;
  EXPECT_TRUE(GetHasTabs("ab\tc\t", before));
  EXPECT_EQ(before, 2);
  EXPECT_FALSE(GetHasTabs("abc", before));
  EXPECT_EQ(before, 3);

  // GetEOL returns the first NUL, LF or CR before end, else end: the NUL at 2, or the CR at 4 when
  // starting after the NUL.
  const std::string text("ab\0c\r\n", 6);
  EXPECT_EQ(GetEOL(text.data(), text.data() + text.size()), text.data() + 2);
  EXPECT_EQ(GetEOL(text.data() + 3, text.data() + text.size()), text.data() + 4);
  EXPECT_EQ(GetEOL(text.data(), text.data() + 1), text.data() + 1);

  // LastDelimiter gives the 1-based position of the last character from the set, the '.' at 12,
  // and 0 when none occurs.
  EXPECT_EQ(LastDelimiter("\\/.", "C:\\dir/file.ext"), 12);
  EXPECT_EQ(LastDelimiter("\\/", "name"), 0);

  // MinMax clamps the value into lo..hi.
  EXPECT_EQ(MinMax(5, 1, 3), 3);
  EXPECT_EQ(MinMax(-1, 1, 3), 1);
  EXPECT_EQ(MinMax(2, 1, 3), 2);
  EXPECT_EQ(MinMax(2, 5, 3), 5);  // lo wins when the bounds cross

  // Points compare by Y first, then X on a tie: q has the larger Y and wins despite its smaller X.
  const TPoint p{5, 2}, q{1, 3};
  EXPECT_EQ(MaxPoint(p, q), q);
  EXPECT_EQ(MinPoint(p, q), p);
  EXPECT_EQ(MaxPoint(TPoint{2, 4}, TPoint{7, 4}), (TPoint{7, 4}));
  EXPECT_EQ(MinPoint(TPoint{2, 4}, TPoint{7, 4}), (TPoint{2, 4}));
}

TEST(CodeEditMiscProcsTest, GetEOLFindsTheFirstBreakAtAnyOffset) {
  // Breaks and other small bytes (tab, 1, 12, 14) at every offset of a text longer than the
  // words the scan reads at once; the answer must be the first NUL, LF or CR.
  for (char brk : {'\0', '\n', '\r'}) {
    // At 40 no break is written, so the answer is end, 40.
    for (std::size_t at = 0; at <= 40; ++at) {
      for (char small : {'\t', '\x01', '\x0C', '\x0E', '\xFF'}) {
        std::string text(40, 'x');
        for (std::size_t i = 3; i < text.size(); i += 7) text[i] = small;
        if (at < text.size()) text[at] = brk;
        const char* begin = text.data();
        const char* end = begin + text.size();
        SCOPED_TRACE(testing::Message() << int(brk) << " at " << at << " with " << int(small));
        EXPECT_EQ(GetEOL(begin, end) - begin, static_cast<std::ptrdiff_t>(at));
        // Starting at begin + 1 skips a break at 0, so the scan then runs to end.
        EXPECT_EQ(GetEOL(begin + 1, end) - begin, static_cast<std::ptrdiff_t>(at == 0 ? 40 : at));
      }
    }
  }
}

TEST(CodeEditMiscProcsTest, InternalFillRectPaintsTheColourOnly) {
  // The fill is opaque: exactly the rectangle, right and bottom edges left out; clNone paints
  // nothing.
  test::TRasterSurface surface(8, 8);
  // Right and bottom are exclusive: {2, 2, 5, 4} fills columns 2..4 of rows 2..3.
  InternalFillRect(surface, TRect{2, 2, 5, 4}, clRed);
  InternalFillRect(surface, TRect{0, 0, 8, 8}, clNone);
  EXPECT_EQ(surface.Pixel(2, 2), clRed);
  EXPECT_EQ(surface.Pixel(4, 3), clRed);
  EXPECT_EQ(surface.Pixel(5, 3), clWhite);
  EXPECT_EQ(surface.Pixel(4, 4), clWhite);
  EXPECT_EQ(surface.Pixel(1, 1), clWhite);
}

}  // namespace
}  // namespace kv::editor
