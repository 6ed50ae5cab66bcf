// The 32-bit pixel map: its store, notification, clipping, copying and locking.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "imaging/bitmap32/Bmp32_Map.h"

namespace kv::imaging {
namespace {

// Each pixel a distinct value, so that a misplaced copy shows.
void Number(TCustomBitmap32& b, TColor32 base) {
  // Value is base + y * 256 + x, so every pixel differs while the width stays under 256. With base
  // 0xFF000000, pixel (2,1) is 0xFF000102.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.Pixel(x, y) = base + TColor32(y * 256 + x);
}

TEST(Bmp32Map, SizeChanges) {
  TCustomBitmap32 b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Bits(), nullptr);

  int resizes = 0;
  b.OnResize = TNotifyEvent::FromCallable([&](TObject*) { ++resizes; });
  // A zero height still counts as a size change and fires OnResize, but no store is allocated.
  EXPECT_TRUE(b.SetSize(5, 0));  // a size without a store
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.Bits(), nullptr);
  EXPECT_EQ(resizes, 1);

  EXPECT_TRUE(b.SetSize(3, 2));
  ASSERT_NE(b.Bits(), nullptr);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.Bits()[i], 0u);  // a new store reads as 0
  EXPECT_EQ(b.ClipRect(), MakeRect(0, 0, 3, 2));
  EXPECT_FALSE(b.Clipping());

  const TColor32* bits = b.Bits();
  EXPECT_FALSE(b.SetSize(3, 2));  // the same size: nothing at all
  EXPECT_EQ(b.Bits(), bits);
  // Still 2 after the repeated size, so a same-size SetSize fires no OnResize either.
  EXPECT_EQ(resizes, 2);

  // Negative sides are clamped to 0.
  b.SetSize(-3, -3);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_TRUE(b.Empty());
  // (-1, 0) clamps to (0, 0), the current size, so SetSize returns false.
  EXPECT_FALSE(b.SetSize(-1, 0));  // equals (0, 0)
}

TEST(Bmp32Map, SizesBeyondMemoryRaiseAndLeaveAnEmptyBitmap) {
  TCustomBitmap32 b;
  b.SetSize(4, 4);
  // Each size has more than INT32_MAX pixels; for example 0x40000000 x 2 = 2^31.
  for (auto [w, h] : {std::pair{INT32_MAX, INT32_MAX}, {0x40000000, 2}, {2, 0x40000000}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    EXPECT_THROW(b.SetSize(w, h), EBitmapSizeError);
    // A failed allocation does not keep the earlier 4 x 4 store: the bitmap is left empty.
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Bits(), nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
  }
  try {
    b.SetSize(INT32_MAX, INT32_MAX);
  } catch (const EBitmapSizeError& e) {
    EXPECT_STREQ(e.what(), "Can't allocate the DIB handle");
  }
  b.SetSize(2, 2);  // still usable
  EXPECT_FALSE(b.Empty());

  // Called directly, a negative size still gives no negative side.
  int32_t w = 0, h = 0;
  TCustomBitmap32 c;
  // ChangeSize writes the clamped sides back through w and h: -4 becomes 0 and 3 is kept. With no
  // width there is still no store.
  c.ChangeSize(w, h, -4, 3);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 3);
  EXPECT_TRUE(c.Empty());
}

TEST(Bmp32Map, BitmapInfoDescribesTheStore) {
  TCustomBitmap32 b;
  // h is taken before SetSize and read again after it, so the header lives in the bitmap and is
  // updated in place. 40 is the size of the Windows BITMAPINFOHEADER.
  const TBitmapInfoHeader& h = b.BitmapInfo().bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biCompression, BI_RGB);
  EXPECT_EQ(h.biWidth, 0);
  EXPECT_EQ(h.biHeight, 0);
  b.SetSize(7, 3);
  EXPECT_EQ(h.biWidth, 7);
  EXPECT_EQ(h.biHeight, -3);  // top-down rows
}

// While the update count is above zero, Clear, FillRect and Changed are all silent. After the last
// EndUpdate, the caller must call Changed to notify.
TEST(Bmp32Map, UpdateCountingAndTheUnpairedEnd) {
  TCustomBitmap32 b;
  b.SetSize(2, 2);
  int changes = 0;
  b.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  b.BeginUpdate();
  b.BeginUpdate();
  b.Clear(0xFF00FF00);
  b.FillRect(0, 0, 1, 1, 0);
  EXPECT_EQ(changes, 0);
  b.EndUpdate();
  b.Changed();
  EXPECT_EQ(changes, 0);  // still nested once
  b.EndUpdate();
  EXPECT_EQ(b.UpdateCount(), 0);
  EXPECT_EQ(changes, 0);  // EndUpdate itself does not notify
  b.Changed();
  EXPECT_EQ(changes, 1);

  try {
    b.EndUpdate();
    FAIL() << "an unpaired EndUpdate must raise";
  } catch (const EAssertionFailed& e) {
    // rfind at position 0 checks that the message starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("Unpaired TThreadPersistent.EndUpdate", 0), 0u);
  }
  EXPECT_EQ(b.UpdateCount(), 0);  // unchanged
  b.Clear(0);
  // Back at count 0, Clear notifies at once, taking changes from 1 to 2.
  EXPECT_EQ(changes, 2);
}

TEST(Bmp32Map, AreaChangesAndMeasuring) {
  TCustomBitmap32 b;
  b.SetSize(4, 4);
  b.Clear(0xFF111111);
  std::vector<TRect> areas;
  b.OnAreaChanged =
      TAreaChangedEvent::FromCallable([&](TObject*, const TRect& area, uint32_t info) {
        EXPECT_EQ(info, AREAINFO_RECT);
        areas.push_back(area);
      });
  // FillRect reports just its rectangle, and Clear reports the whole bounds, both tagged
  // AREAINFO_RECT.
  b.FillRect(1, 1, 3, 2, 0xFF222222);
  b.Clear(0xFF333333);
  EXPECT_EQ(areas, (std::vector<TRect>{MakeRect(1, 1, 3, 2), MakeRect(0, 0, 4, 4)}));

  // Measuring: the calls report their areas to the measuring callback; Clear and ResetAlpha
  // change no pixel, FillRect still fills; OnChange stays quiet, and the old handler comes
  // back afterwards.
  int changes = 0;
  b.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  std::vector<TRect> measured;
  b.BeginUpdate();
  // BeginMeasuring swaps in its own area handler until EndMeasuring. The earlier OnAreaChanged
  // handler receives nothing while it is active.
  b.BeginMeasuring(TAreaChangedEvent::FromCallable(
      [&](TObject*, const TRect& area, uint32_t) { measured.push_back(area); }));
  b.FillRect(0, 0, 2, 2, 0xFFFFFFFF);
  b.Clear(0xFFFFFFFF);
  b.ResetAlpha(0);
  b.EndMeasuring();
  b.EndUpdate();
  EXPECT_EQ(measured.size(), 3u);
  EXPECT_EQ(measured[0], MakeRect(0, 0, 2, 2));
  EXPECT_EQ(changes, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.Pixel(x, y), x < 2 && y < 2 ? 0xFFFFFFFFu : 0xFF333333u) << x << "," << y;
  b.Clear(0);
  // The third entry comes from Clear(0), after measuring ended, which shows the original area
  // handler was restored.
  EXPECT_EQ(areas.size(), 3u);
}

TEST(Bmp32Map, ClippingOfFillsAndReads) {
  TCustomBitmap32 b;
  b.SetSize(4, 3);
  b.Clear(0xFF000000);
  b.SetOuterColor(0x12345678);
  b.SetClipRect(MakeRect(1, 1, 10, 10));  // intersected with the bounds
  EXPECT_EQ(b.ClipRect(), MakeRect(1, 1, 4, 3));
  EXPECT_TRUE(b.Clipping());
  EXPECT_EQ(b.FixedClipRect(), FixedRect(MakeRect(1, 1, 4, 3)));
  // Clip256Rect is the clip in 1/256 units: (1,1,4,3) times 256 is (256,256,1024,768).
  EXPECT_EQ(b.Clip256Rect(), MakeRect(256, 256, 1024, 768));

  // PixelS returns OuterColor for any point outside the clip. Right and Bottom are exclusive, and
  // far-off coordinates are handled without overflow.
  EXPECT_EQ(b.PixelS(1, 1), 0xFF000000u);
  EXPECT_EQ(b.PixelS(4, 1), 0x12345678u);  // X = Right
  EXPECT_EQ(b.PixelS(1, 3), 0x12345678u);  // Y = Bottom
  EXPECT_EQ(b.PixelS(0, 1), 0x12345678u);  // left of the clip
  EXPECT_EQ(b.PixelS(-100000, INT32_MAX), 0x12345678u);

  b.Clear(0xFFFFFFFF);  // only the clip
  EXPECT_EQ(b.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(b.Pixel(1, 1), 0xFFFFFFFFu);
  b.ResetClipRect();
  EXPECT_FALSE(b.Clipping());

  // Rectangles across every edge fill only what lies inside.
  struct Case {
    TRect r;
    int filled;
  };
  // The bitmap is 4 x 3 = 12 pixels. {-2,0,1,3} keeps only column 0 over 3 rows, giving 3. A
  // rectangle starting at the right edge, or a reversed one like {3,2,1,1}, fills nothing. The
  // full int32 range is clamped to all 12 pixels.
  const Case cases[] = {
      {{-2, 0, 1, 3}, 3},
      {{3, 0, 9, 3}, 3},
      {{0, -5, 4, 1}, 4},
      {{0, 2, 4, 99}, 4},
      {{-9, -9, 99, 99}, 12},
      {{4, 0, 8, 3}, 0},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 12},
      {{3, 2, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r.Left << "," << c.r.Top << "," << c.r.Right << "," << c.r.Bottom);
    b.Clear(0);
    b.FillRect(c.r.Left, c.r.Top, c.r.Right, c.r.Bottom, 0xFFABCDEF);
    int filled = 0;
    for (int i = 0; i < 12; ++i) filled += b.Bits()[i] == 0xFFABCDEFu;
    EXPECT_EQ(filled, c.filled);
  }
  b.Clear(0);
  // FillRectS keeps to the clip, (1,1)-(3,2), so only 2 pixels are filled.
  b.SetClipRect(MakeRect(1, 1, 3, 2));
  b.FillRectS(-5, -5, 50, 50, 0xFF010101);
  int filled = 0;
  for (int i = 0; i < 12; ++i) filled += b.Bits()[i] == 0xFF010101u;
  EXPECT_EQ(filled, 2);
}

// Reference for DrawTo: every destination pixel inside dst's clip and inside the source.
std::vector<TColor32> ExpectedDraw(const TCustomBitmap32& src, const TCustomBitmap32& dst,
                                   int64_t dx, int64_t dy) {
  // Starts from dst's current pixels, so every pixel the draw should leave alone keeps its value.
  std::vector<TColor32> out(dst.Bits(), dst.Bits() + dst.Width() * dst.Height());
  const TRect& clip = dst.ClipRect();
  for (int y = clip.Top; y < clip.Bottom; ++y)
    for (int x = clip.Left; x < clip.Right; ++x) {
      // The offsets are 64-bit, so x - dx cannot overflow when dx is INT32_MIN or INT32_MAX.
      const int64_t sx = x - dx, sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < src.Width() && sy < src.Height())
        out[y * dst.Width() + x] = src.Pixel(int(sx), int(sy));
    }
  return out;
}

TEST(Bmp32Map, DrawingBetweenBitmapsIsClippedAtEveryEdge) {
  TCustomBitmap32 src;
  src.SetSize(5, 4);
  Number(src, 0xFF000000);
  // Positions that straddle each edge, lie just outside it, or sit at the int32 extremes.
  const std::pair<int32_t, int32_t> positions[] = {{0, 0},
                                                   {-3, 0},
                                                   {4, 0},
                                                   {0, -2},
                                                   {0, 5},
                                                   {-4, -3},
                                                   {6, 5},
                                                   {-5, 0},
                                                   {7, 0},
                                                   {0, -4},
                                                   {0, 6},
                                                   {2, 1},
                                                   {INT32_MIN, 0},
                                                   {INT32_MAX, 0},
                                                   {0, INT32_MIN},
                                                   {0, INT32_MAX},
                                                   {INT32_MIN, INT32_MIN},
                                                   {INT32_MAX, INT32_MAX}};
  for (bool clipped : {false, true}) {
    for (auto [x, y] : positions) {
      SCOPED_TRACE(testing::Message() << "at " << x << "," << y << (clipped ? " clipped" : ""));
      TCustomBitmap32 dst;
      dst.SetSize(7, 6);
      dst.Clear(0x11111111);
      if (clipped) dst.SetClipRect(MakeRect(1, 2, 6, 5));
      const auto expected = ExpectedDraw(src, dst, x, y);
      src.DrawTo(dst, x, y);
      EXPECT_EQ(std::vector<TColor32>(dst.Bits(), dst.Bits() + 42), expected);
    }
  }
  // A source rectangle partly outside the source reads only the source.
  TCustomBitmap32 dst;
  dst.SetSize(7, 6);
  dst.Clear(0);
  // The part of the source rectangle outside the source is skipped, but the rest stays where it
  // would fall. Source (0,0) is 2 right and 1 down in the rectangle, so it lands at (1+2, 1+1) =
  // (3,2). Destination (2,2) would read source (-1,0), so it stays 0.
  src.DrawTo(dst, 1, 1, MakeRect(-2, -1, 2, 2));
  EXPECT_EQ(dst.Pixel(3, 2), src.Pixel(0, 0));
  EXPECT_EQ(dst.Pixel(4, 3), src.Pixel(1, 1));
  EXPECT_EQ(dst.Pixel(2, 2), 0u);
  EXPECT_EQ(dst.Pixel(5, 3), 0u);
}

TEST(Bmp32Map, DrawingWithinOneBitmapOverlapping) {
  TCustomBitmap32 b;
  b.SetSize(4, 4);
  Number(b, 0);
  TCustomBitmap32 copy;
  // The copy is taken before drawing, so the expected pixels come from the unmodified picture.
  copy.Assign(&b);
  // The source and destination areas overlap. The result must equal the original picture shifted,
  // as if every pixel were read before any was written.
  b.DrawTo(b, 1, 1);  // down and right over itself
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), copy.Pixel(x - 1, y - 1));
  Number(b, 0);
  b.DrawTo(b, -1, -1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), copy.Pixel(x + 1, y + 1));
}

TEST(Bmp32Map, ResetAlphaAndCopyingProperties) {
  TCustomBitmap32 a;
  a.SetSize(2, 1);
  a.Bits()[0] = 0x00123456;
  a.Bits()[1] = 0x80ABCDEF;
  // With no argument the alpha becomes 0xFF and RGB is kept. ResetAlpha(7) sets alpha 0x07.
  a.ResetAlpha();
  EXPECT_EQ(a.Bits()[0], 0xFF123456u);
  a.ResetAlpha(7);
  EXPECT_EQ(a.Bits()[1], 0x07ABCDEFu);

  a.SetDrawMode(dmBlend);
  a.SetCombineMode(cmMerge);
  a.SetWrapMode(wmMirror);
  a.SetMasterAlpha(100);
  a.SetOuterColor(0xFF00FF00);
  a.SetResamplerClassName("TLinearResampler");
  TFont font;
  font.Name = "Tahoma";
  a.SetFont(font);
  TCustomBitmap32 b;
  // Assign copies the pixels and every property set above, including the font and the resampler.
  b.Assign(&a);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Bits()[1], 0x07ABCDEFu);
  EXPECT_EQ(b.DrawMode(), dmBlend);
  EXPECT_EQ(b.CombineMode(), cmMerge);
  EXPECT_EQ(b.WrapMode(), wmMirror);
  EXPECT_EQ(b.MasterAlpha(), 100u);
  EXPECT_EQ(b.OuterColor(), 0xFF00FF00u);
  EXPECT_EQ(b.ResamplerClassName(), "TLinearResampler");
  EXPECT_EQ(b.Font().Name, "Tahoma");
  // An unknown resampler name throws EConvertError and keeps the previous resampler.
  EXPECT_THROW(b.SetResamplerClassName("TNoSuchResampler"), EConvertError);
  EXPECT_EQ(b.ResamplerClassName(), "TLinearResampler");
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

TEST(Bmp32Map, SettersNotifyOnlyOnChange) {
  TCustomBitmap32 b;
  int changes = 0;
  b.OnChange = TNotifyEvent::FromCallable([&](TObject*) { ++changes; });
  // No notification here, so these values equal the bitmap's current ones.
  b.SetDrawMode(dmOpaque);
  b.SetMasterAlpha(255);
  EXPECT_EQ(changes, 0);
  b.SetDrawMode(dmTransparent);
  b.SetMasterAlpha(3);
  EXPECT_EQ(changes, 2);
}

TEST(Bmp32Map, LockKeepsOtherThreadsOutUntilItsHolderUnlocksEveryLevel) {
  TCustomBitmap32 b;
  b.Lock();
  // The lock is reentrant for its holder and counts levels.
  b.Lock();  // the holder locks again without waiting on itself
  std::promise<void> entered;
  std::future<void> hasEntered = entered.get_future();
  std::thread other([&] {
    b.Lock();
    entered.set_value();
    b.Unlock();
  });
  // The other thread counts once it waits: the holder's two levels and its own.
  while (b.LockCount() != 3) std::this_thread::yield();
  b.Unlock();
  // One level is still held: the other thread cannot have the bitmap yet.
  EXPECT_EQ(hasEntered.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  b.Unlock();
  hasEntered.wait();
  other.join();
  EXPECT_EQ(b.LockCount(), 0);
}

TEST(Bmp32Map, Resamplers) {
  TCustomBitmap32 b;
  b.SetSize(2, 1);
  b.Bits()[0] = 0xFF000000;
  b.Bits()[1] = 0xFFFFFFFF;
  EXPECT_EQ(b.ResamplerClassName(), "TNearestResampler");
  // Nearest sampling picks pixel 0 at x = 0.4 and pixel 1 at x = 0.6. At x = 5, past the width, it
  // returns OuterColor.
  EXPECT_EQ(b.Resampler()->GetSampleFloat(b, 0.4f, 0), 0xFF000000u);
  EXPECT_EQ(b.Resampler()->GetSampleFloat(b, 0.6f, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.Resampler()->GetSampleFloat(b, 5, 0), b.OuterColor());
  b.SetResamplerClassName("TLinearResampler");
  // Linear sampling halfway between black and white gives 0x80 per channel. Alpha is masked off.
  EXPECT_EQ(b.Resampler()->GetSampleFloat(b, 0.5f, 0) & 0xFFFFFF, 0x808080u);
}

}  // namespace
}  // namespace kv::imaging
