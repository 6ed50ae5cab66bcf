// Alpha to grey, intensity to alpha, and the masked runs of words.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "imaging/bitmap32/Bmp32_Filters.h"
#include "imaging/bitmap32/Bmp32_Map.h"

namespace kv::imaging {
namespace {

// Each row pairs one source pixel with what both filters must make of it. For 0x80FF0000 the grey
// comes from alpha 0x80, giving 0xFF808080, and the intensity is (61 * 255) >> 8 = 15555 >> 8 =
// 60.
struct PixelCase {
  TColor32 src;
  TColor32 gray;   // AlphaToGrayscale
  uint32_t alpha;  // IntensityToAlpha's alpha
};

// Each row: the source pixel, its grey of alpha, the intensity (61 R + 174 G + 21 B) >> 8.
const PixelCase kPixels[] = {
    {0x80FF0000, 0xFF808080, 60},
    {0xFFFFFFFF, 0xFFFFFFFF, 255},
    {0x00000000, 0xFF000000, 0},
    {0x0000FF00, 0xFF000000, 173},
    {0x7F0000FF, 0xFF7F7F7F, 20},
    {0x01808080, 0xFF010101, 128},
    {0xFE123456, 0xFEFEFEFE | 0xFF000000, (0x12 * 61 + 0x34 * 174 + 0x56 * 21) >> 8},
};

// Writes the words in row order from index 0, so the bitmap must already hold at least
// pixels.size() words.
void Fill(TCustomBitmap32& b, const std::vector<TColor32>& pixels) {
  for (size_t i = 0; i < pixels.size(); ++i) b.Bits()[i] = pixels[i];
}

// One pixel per table row, laid out as a single row, so index i of every bitmap matches
// kPixels[i].
TEST(Bmp32Filters, ExactValuesOnATableOfPixels) {
  const int n = int(std::size(kPixels));
  TCustomBitmap32 src;
  src.SetSize(n, 1);
  for (int i = 0; i < n; ++i) src.Bits()[i] = kPixels[i].src;

  // gray is left empty on purpose: the asserts below show that AlphaToGrayscale sizes it to the
  // source.
  TCustomBitmap32 gray;
  AlphaToGrayscale(&gray, &src);
  ASSERT_EQ(gray.Width(), n);
  ASSERT_EQ(gray.Height(), 1);
  // colour gets a known RGB with zero alpha, so any change to its low 24 bits shows. Only the
  // alpha byte should be replaced: the first row must read 60 << 24 | 0x123456 = 0x3C123456.
  TCustomBitmap32 colour;
  colour.SetSize(n, 1);
  colour.Clear(0x00123456);
  IntensityToAlpha(&colour, &src);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << "source pixel " << kPixels[i].src);
    EXPECT_EQ(gray.Bits()[i], kPixels[i].gray);
    EXPECT_EQ(colour.Bits()[i], kPixels[i].alpha << 24 | 0x123456u);  // colour kept
    EXPECT_EQ(src.Bits()[i], kPixels[i].src);                         // the source is not changed
  }
}

// Long runs go through the processor's wide path: every pixel must still match the formula.
TEST(Bmp32Filters, LongRunsMatchTheFormula) {
  // 37 x 29 = 1073 pixels is not a round count, so the run ends with leftover words as well as
  // full wide steps.
  TCustomBitmap32 src, gray, colour;
  src.SetSize(37, 29);
  uint32_t seed = 1;
  // A linear congruential sequence that wraps modulo 2^32 and starts from seed 1, so every channel
  // varies and each run sees the same pixels.
  for (int i = 0; i < 37 * 29; ++i) src.Bits()[i] = seed = seed * 1664525u + 1013904223u;
  colour.SetSize(37, 29);
  // The complement gives colour an RGB unlike the source's, so a filter that copied the source's
  // colour would fail the check below.
  for (int i = 0; i < 37 * 29; ++i) colour.Bits()[i] = ~src.Bits()[i];
  AlphaToGrayscale(&gray, &src);
  IntensityToAlpha(&colour, &src);
  for (int i = 0; i < 37 * 29; ++i) {
    const TColor32 s = src.Bits()[i];
    // ASSERT stops at the first wrong pixel, so a broken wide path reports one index rather than
    // 1073 failures.
    ASSERT_EQ(gray.Bits()[i], Gray32(AlphaComponent(s), 255)) << i;
    ASSERT_EQ(colour.Bits()[i], SetAlpha(~s, int32_t(Intensity(s)))) << i;
  }
}

TEST(Bmp32Filters, DestinationTakesTheSourceSize) {
  TCustomBitmap32 src;
  src.SetSize(3, 2);
  src.Clear(0xFFFFFFFF);
  TCustomBitmap32 dst;
  dst.SetSize(7, 9);
  // dst starts larger (7 x 9) than the 3 x 2 source. A white source has intensity 255, which gives
  // alpha 0xFF.
  IntensityToAlpha(&dst, &src);
  EXPECT_EQ(dst.Width(), 3);
  EXPECT_EQ(dst.Height(), 2);
  // The new store starts at 0, so its colour is black, with the source's alpha.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst.Bits()[i], 0xFF000000u);
}

// In place, each pixel must be read before it is written. For example, 0x40808080 becomes
// 0xFF404040 as grey, and its intensity is 128, so it becomes 0x80808080.
TEST(Bmp32Filters, SameBitmapAsSourceAndDestination) {
  TCustomBitmap32 b;
  b.SetSize(2, 2);
  Fill(b, {0x80FF0000, 0x00FFFFFF, 0xFF000000, 0x40808080});
  AlphaToGrayscale(&b, &b);
  EXPECT_EQ(std::vector<TColor32>(b.Bits(), b.Bits() + 4),
            (std::vector<TColor32>{0xFF808080, 0xFF000000, 0xFFFFFFFF, 0xFF404040}));
  // The grey pass overwrote b, so the same four pixels are put back before the second filter runs.
  Fill(b, {0x80FF0000, 0x00FFFFFF, 0xFF000000, 0x40808080});
  IntensityToAlpha(&b, &b);
  EXPECT_EQ(std::vector<TColor32>(b.Bits(), b.Bits() + 4),
            (std::vector<TColor32>{0x3CFF0000, 0xFFFFFFFF, 0x00000000, 0x80808080}));
}

TEST(Bmp32Filters, EmptySourceEmptiesDestinationAndStillNotifies) {
  TCustomBitmap32 src;
  TCustomBitmap32 dst;
  dst.SetSize(4, 4);
  int changes = 0;
  // Counts every OnChange, so the test can tell a resize notification from the filter's own.
  dst.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  AlphaToGrayscale(&dst, &src);
  EXPECT_TRUE(dst.Empty());
  EXPECT_EQ(dst.Width(), 0);
  EXPECT_GE(changes, 2);  // the resize, then the filter's own Changed
  changes = 0;
  IntensityToAlpha(&dst, &src);
  EXPECT_EQ(changes, 1);  // no resize this time: only the filter's Changed
}

TEST(Bmp32Filters, NilParametersRaiseTheirMessagesSourceFirst) {
  TCustomBitmap32 b;
  b.SetSize(2, 2);
  // Returns the exception text, or "no error" when nothing is thrown, so a missing check shows as
  // a plain mismatch.
  auto message = [](auto&& call) {
    try {
      call();
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { AlphaToGrayscale(&b, nullptr); }), "The source is nil");
  EXPECT_EQ(message([&] { AlphaToGrayscale(nullptr, &b); }), "Destination is nil");
  // With both arguments null the source message wins, which shows the source is checked before the
  // destination.
  EXPECT_EQ(message([&] { IntensityToAlpha(nullptr, nullptr); }), "The source is nil");
  EXPECT_EQ(message([&] { IntensityToAlpha(nullptr, &b); }), "Destination is nil");
  EXPECT_EQ(message([&] { CheckParams(&b, nullptr, false); }), "The source is nil");
  EXPECT_EQ(b.Width(), 2);  // nothing was touched
}

TEST(Bmp32Filters, MaskedRunsGiveTheSameWordsInEveryVariant) {
  using LineEx = void (*)(const TColor32*, TColor32*, int32_t, uint32_t);
  struct Kind {
    const char* name;
    LineEx chosen, plain;
    void (*inPlace)(TColor32*, uint32_t, int32_t);
    uint32_t (*op)(uint32_t, uint32_t);
  };
  const Kind kinds[] = {
      {"xor", XorLineEx, XorLineExPlain, XorLine, [](uint32_t a, uint32_t m) { return a ^ m; }},
      {"or", OrLineEx, OrLineExPlain, OrLine, [](uint32_t a, uint32_t m) { return a | m; }},
      {"and", AndLineEx, AndLineExPlain, AndLine, [](uint32_t a, uint32_t m) { return a & m; }},
  };
  const uint32_t mask = 0xF0F00FF0;
  for (const Kind& kind : kinds) {
    // Counts run from an empty run and a single word up to 64, with lengths just under, at and
    // over 16, so runs with and without leftover words are covered.
    for (int count : {0, 1, 15, 16, 17, 33, 64}) {
      SCOPED_TRACE(testing::Message() << kind.name << " count " << count);
      // Two extra words past count act as guards. iota numbers the source words 0x12345670,
      // 0x12345671 and so on.
      std::vector<TColor32> src(count + 2);
      std::iota(src.begin(), src.end(), 0x12345670u);
      std::vector<TColor32> a(count + 2, 0xDEADBEEF), b = a, c = src;
      kind.chosen(src.data(), a.data(), count, mask);
      kind.plain(src.data(), b.data(), count, mask);
      kind.inPlace(c.data(), mask, count);
      for (int i = 0; i < count + 2; ++i) {
        // For xor, the first word must be 0x12345670 ^ 0xF0F00FF0 = 0xE2C45980. Guard words must
        // keep 0xDEADBEEF.
        const TColor32 expected = i < count ? kind.op(src[i], mask) : 0xDEADBEEF;
        ASSERT_EQ(a[i], expected) << i;
        ASSERT_EQ(b[i], expected) << i;
        ASSERT_EQ(c[i], i < count ? expected : src[i]) << i;  // words past count untouched
      }
    }
  }
}

}  // namespace
}  // namespace kv::imaging
