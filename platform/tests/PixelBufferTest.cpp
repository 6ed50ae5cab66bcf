// Pixel buffers: row sizes of every layout, the limits at and past their edge, ownership.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/PixelBuffer.h"

namespace kv {
namespace {

// A row's bytes are its bits rounded up to whole 32-bit words: 33 one-bit pixels are 33 bits, two
// words, 8 bytes; 5 pixels of 24 bits are 15 bytes, rounded to 16. RowBytes gives -1 for a
// negative width or one past kMaxSide.
TEST(PixelBuffer, RowsArePaddedToFourBytesInEveryLayout) {
  const struct {
    TPixelFormat format;
    int width;
    int64_t bytes;
  } rows[] = {
      {pf1bit, 1, 4},
      {pf1bit, 33, 8},
      {pf4bit, 9, 8},
      {pf8bit, 5, 8},
      {pf15bit, 3, 8},
      {pf16bit, 2, 4},
      {pf24bit, 1, 4},
      {pf24bit, 5, 16},
      {pf32bit, 3, 12},
      {pfDevice, 1, 4},
      {pfCustom, 2, 8},
      {pf8bit, 0, 0},
      {pf32bit, TPixelBuffer::kMaxSide, int64_t(TPixelBuffer::kMaxSide) * 4},
      {pf32bit, TPixelBuffer::kMaxSide + 1, -1},
      {pf8bit, -1, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.format) << " x " << r.width);
    EXPECT_EQ(TPixelBuffer::RowBytes(r.width, r.format), r.bytes);
    // Only sizes RowBytes accepts are built; three rows let the stride between row 0 and row 2 be
    // checked against RowBytes.
    if (r.width < 1 || r.bytes < 0) continue;
    TPixelBuffer b(r.width, 3, r.format);
    EXPECT_EQ(b.ScanLineSize(), size_t(r.bytes));
    EXPECT_EQ(b.SizeInBytes(), size_t(r.bytes) * 3);
    EXPECT_EQ(b.ScanLine(2) - b.ScanLine(0), 2 * r.bytes);
  }
}

TEST(PixelBuffer, NewBuffersReadZeroAndSmallSidesAreEmpty) {
  TPixelBuffer b(5, 4, pf24bit);
  EXPECT_FALSE(b.Empty());
  EXPECT_EQ(b.Width(), 5);
  EXPECT_EQ(b.Height(), 4);
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.Palette(), nullptr);
  for (size_t i = 0; i < b.SizeInBytes(); ++i) ASSERT_EQ(b.Bits()[i], 0) << i;
  // A zero or negative side, INT32_MIN included, gives an empty buffer with no bits rather than an
  // error.
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-3, 2}, {2, INT32_MIN}}) {
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    TPixelBuffer e(w, h, pf8bit);
    EXPECT_TRUE(e.Empty());
    EXPECT_EQ(e.Width(), 0);
    EXPECT_EQ(e.Height(), 0);
    EXPECT_EQ(e.Bits(), nullptr);
    EXPECT_EQ(e.SizeInBytes(), 0u);
  }
}

TEST(PixelBuffer, SizesPastTheLimitsAreRefusedBeforeAllocating) {
  constexpr int kSide = TPixelBuffer::kMaxSide;
  const struct {
    int width, height;
    TPixelFormat format;
  } refused[] = {
      {kSide + 1, 1, pf1bit},
      {1, kSide + 1, pf1bit},
      {INT32_MAX, INT32_MAX, pf32bit},
      // 2^32 bytes is the limit itself; one row more passes it.
      {1 << 14, (1 << 16) + 1, pf32bit},
      {kSide, kSide, pf1bit},
  };
  // For the 32-bit case a row is 2^16 bytes, so 2^16 + 1 rows make 2^32 + 2^16 bytes, past the
  // 2^32 limit; every refusal carries the same message.
  for (const auto& r : refused) {
    SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
    try {
      TPixelBuffer b(r.width, r.height, r.format);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), "Out of memory for a bitmap of this size");
    }
  }
  // At the edge a side is still taken (one row of the longest width).
  TPixelBuffer wide(kSide, 1, pf1bit);
  // The widest 1-bit row is kSide bits rounded up to whole words of four bytes.
  EXPECT_EQ(wide.ScanLineSize(), size_t((kSide + 31) / 32 * 4));
}

TEST(PixelBuffer, RowsOutsideRaiseTheScanLineError) {
  TPixelBuffer b(2, 2, pf8bit);
  const TPixelBuffer empty;
  // INT32_MAX checks an index far past the end as well as the first one past it.
  for (int row : {-1, 2, INT32_MAX}) {
    SCOPED_TRACE(row);
    EXPECT_THROW(b.ScanLine(row), EInvalidGraphic);
  }
  EXPECT_THROW(empty.ScanLine(0), EInvalidGraphic);
  try {
    // Row 2 is one past the last of two rows; the message is checked apart from the type.
    b.ScanLine(2);
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Scan line index out of range");
  }
}

TEST(PixelBuffer, CopiesOwnTheirBytesAndMovesHandThemOver) {
  TPixelBuffer a(3, 2, pf8bit);
  auto palette = std::make_shared<TLogPalette>();
  palette->Entries = {{1, 2, 3, 0}};
  a.SetPalette(palette);
  a.ScanLine(1)[2] = 7;

  // The copy gets bytes of its own, so writing 9 into it leaves the source's 7.
  TPixelBuffer copy = a;
  EXPECT_NE(copy.Bits(), a.Bits());
  EXPECT_EQ(copy.ScanLine(1)[2], 7);
  EXPECT_EQ(copy.Palette(), a.Palette());  // palettes are shared, never changed
  copy.ScanLine(1)[2] = 9;
  EXPECT_EQ(a.ScanLine(1)[2], 7);

  const uint8_t* bytes = a.Bits();
  // A move hands over the same bytes pointer and leaves the source empty, with width 0 and no
  // bytes.
  TPixelBuffer moved = std::move(a);
  EXPECT_EQ(moved.Bits(), bytes);
  EXPECT_EQ(moved.Width(), 3);
  EXPECT_TRUE(a.Empty());  // NOLINT(bugprone-use-after-move): the source is left empty
  EXPECT_EQ(a.Width(), 0);
  EXPECT_EQ(a.SizeInBytes(), 0u);

  copy = std::move(moved);
  EXPECT_EQ(copy.Bits(), bytes);
  const TPixelBuffer& same = copy;
  // Copying from a reference to itself must keep the bytes in place, so the 7 is still read below.
  copy = same;  // a self-copy keeps the bytes
  EXPECT_EQ(copy.ScanLine(1)[2], 7);

  TPixelBuffer filled(2, 1, pf32bit);
  filled.Fill(0xAB);
  // Fill sets every byte: two 32-bit pixels are 8 bytes of 0xAB.
  EXPECT_EQ(std::memcmp(filled.Bits(), "\xAB\xAB\xAB\xAB\xAB\xAB\xAB\xAB", 8), 0);
}

TEST(PixelBuffer, ResetAndRecycleKeepTheMemoryOfTheSameByteCount) {
  TPixelBuffer b(4, 2, pf24bit);
  b.Fill(9);
  b.SetPalette(std::make_shared<TLogPalette>());
  const uint8_t* bytes = b.Bits();
  // 12 bytes a row, 2 rows: 48 bytes as 16 x 3 indexes of 8 bits do.
  b.Reset(12, 2, pf8bit);
  // Reset to the same byte count keeps the memory, yet it is cleared to zero and the palette is
  // dropped.
  EXPECT_EQ(b.Bits(), bytes);
  EXPECT_EQ(b.Width(), 12);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  EXPECT_EQ(b.ScanLineSize(), 12u);
  EXPECT_EQ(b.Palette(), nullptr);
  for (size_t i = 0; i < b.SizeInBytes(); ++i) ASSERT_EQ(b.Bits()[i], 0) << i;

  b.Reset(5, 5, pf32bit);  // another byte count: new memory, as a new buffer
  // Five pixels of 4 bytes make 20 bytes a row, five rows 100; index 19 is the last byte of the
  // last row.
  EXPECT_EQ(b.SizeInBytes(), 100u);
  EXPECT_EQ(b.ScanLine(4)[19], 0);
  const uint8_t* kept = b.Bits();
  EXPECT_THROW(b.Reset(TPixelBuffer::kMaxSide + 1, 1, pf32bit), EInvalidGraphic);
  EXPECT_EQ(b.Bits(), kept);  // a refused size changes nothing
  EXPECT_EQ(b.Width(), 5);
  b.Reset(0, 5, pf32bit);
  EXPECT_TRUE(b.Empty());

  // Recycled memory keeps its values; new memory is 0.
  TPixelBuffer r(2, 2, pf32bit);
  r.Fill(5);
  // Four 32-bit pixels are 16 bytes, as the 2 x 2 buffer was, so the memory and its 5s stay; three
  // pixels are 12 bytes, so new memory reads 0.
  r.Recycle(4, 1, pf32bit);
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(r.ScanLine(0)[15], 5);
  r.Recycle(3, 1, pf32bit);
  EXPECT_EQ(r.ScanLine(0)[11], 0);
}

}  // namespace
}  // namespace kv
