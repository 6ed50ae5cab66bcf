// The toolkit-free fonts of fixed pitch: their measures follow the size asked for.
#include <gtest/gtest.h>

#include "platform/MonospaceFonts.h"

namespace kv {
namespace {

TEST(MonospaceFontsTest, MeasuresFollowTheSize) {
  struct Case {
    int height;
    int advance, ascent, lineHeight;
  } cases[] = {
      {-20, 12, 17, 23},  // a 20-pixel em
      {23, 12, 17, 23},   // a 23-pixel cell is the same font
      {0, 7, 9, 12},      // the default: an 11-pixel em
      {-1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TFont description;
    description.Height = c.height;
    const auto font = TMonospaceFonts::Instance().MakeFont(description);
    EXPECT_EQ(font->Description(), description);
    EXPECT_TRUE(font->FixedPitch());
    EXPECT_EQ(font->Advance(u'i'), c.advance);
    EXPECT_EQ(font->Advance(u'\u0628'), c.advance);
    EXPECT_EQ(font->TextWidth(u"abc"), 3 * c.advance);
    EXPECT_EQ(font->Metrics().Ascent, c.ascent);
    EXPECT_EQ(font->Metrics().Height, c.lineHeight);
    EXPECT_GE(font->Metrics().LineWidth, 1);
  }
}

}  // namespace
}  // namespace kv
