// The bitmap file reader's limits: the pixel cap and the colour table's length, at their edge
// and one past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/BmpReader.h"
#include "platform/Streams.h"

namespace kv {
namespace {

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// A file with a 40-byte header: colorsUsed as given (0: as many as the bit count allows), the
// table and the pixels right after the headers.
std::string InfoBmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression,
                    uint32_t colorsUsed, const std::string& table, const std::string& pixels) {
  const std::string info = Le32(40) + Le32(uint32_t(width)) + Le32(uint32_t(height)) + Le16(1) +
                           Le16(bpp) + Le32(compression) + Le32(uint32_t(pixels.size())) +
                           Le32(2835) + Le32(2835) + Le32(colorsUsed) + Le32(0);
  const uint32_t off = uint32_t(14 + info.size() + table.size());
  return "BM" + Le32(off + uint32_t(pixels.size())) + Le32(0) + Le32(off) + info + table + pixels;
}

// A file with a 12-byte core header (16-bit sides, 3-byte table entries).
std::string CoreBmp(uint16_t width, int16_t height, uint16_t bpp, const std::string& table,
                    const std::string& pixels) {
  const std::string core = Le32(12) + Le16(width) + Le16(uint16_t(height)) + Le16(1) + Le16(bpp);
  const uint32_t off = uint32_t(14 + core.size() + table.size());
  return "BM" + Le32(off + uint32_t(pixels.size())) + Le32(0) + Le32(off) + core + table + pixels;
}

// Entry i of a table: blue i, green 255 - i, red i / 2 (in a 4-byte entry, a fourth byte 0).
std::string Table(uint32_t entries, size_t each = 4) {
  std::string t;
  for (uint32_t i = 0; i < entries; ++i) {
    t += {char(i), char(255 - i % 256), char(i / 2)};
    if (each == 4) t += '\0';
  }
  return t;
}

// The pixel word of table entry i, as read (0xAARRGGBB).
uint32_t Entry(uint32_t i) { return 0xFF000000u | (i / 2) << 16 | (255 - i) << 8 | i; }

// A file just within each limit reads; one just past it is refused with its reason, before
// anything is taken for the pixels. A file of exactly the pixel cap would fill 256 MB, so the
// rows at the cap carry no pixels: that they fail for the missing data, not for their size,
// shows the cap lets them through.
TEST(BmpReader, ThePixelCapAndTheColourTableHoldAtTheirEdge) {
  const int32_t side = 8192;
  const int32_t rowsAtCap = int32_t(kBmpMaxPixels / uint64_t(side));
  ASSERT_EQ(uint64_t(side) * uint64_t(rowsAtCap), kBmpMaxPixels);
  const std::string tooLarge = "Bitmap image is not valid: too large";
  const std::string tableTooLong = "Bitmap image is not valid: colour table too long";
  const std::string endsEarly = "Bitmap image is not valid: the file ends early";
  // Two 8-bit pixels, the first and the last entry of a full table.
  const std::string firstAndLast("\x00\xFF\x00\x00", 4);
  struct Row {
    const char* name;
    std::string file;
    std::string error;  // empty: reads, its two pixels table entries 0 and 255
  } rows[] = {
      {"pixels at the cap", InfoBmp(side, rowsAtCap, 24, 0, 0, "", ""), endsEarly},
      {"one row past the cap", InfoBmp(side, rowsAtCap + 1, 24, 0, 0, "", ""), tooLarge},
      {"top-down, at the cap", InfoBmp(side, -rowsAtCap, 24, 0, 0, "", ""), endsEarly},
      {"top-down, one row past the cap", InfoBmp(side, -rowsAtCap - 1, 24, 0, 0, "", ""), tooLarge},
      {"one column past the cap", InfoBmp(side + 1, rowsAtCap, 24, 0, 0, "", ""), tooLarge},
      // A few run-length bytes may declare any size: only the cap stops the picture.
      {"run-length, one row past the cap",
       InfoBmp(side, rowsAtCap + 1, 8, 1, 0, Table(256), std::string("\x00\x01", 2)), tooLarge},
      {"core header, at the cap", CoreBmp(uint16_t(side), int16_t(rowsAtCap), 24, "", ""),
       endsEarly},
      {"core header, one row past the cap",
       CoreBmp(uint16_t(side), int16_t(rowsAtCap + 1), 24, "", ""), tooLarge},
      {"256 entries listed", InfoBmp(2, 1, 8, 0, 256, Table(256), firstAndLast), ""},
      {"256 entries implied by 8 bits", InfoBmp(2, 1, 8, 0, 0, Table(256), firstAndLast), ""},
      {"256 entries of a core header", CoreBmp(2, 1, 8, Table(256, 3), firstAndLast), ""},
      {"257 entries", InfoBmp(2, 1, 8, 0, 257, Table(257), firstAndLast), tableTooLong},
      {"257 entries for 4 bits", InfoBmp(2, 1, 4, 0, 257, Table(257), firstAndLast), tableTooLong},
      {"257 entries, run-length",
       InfoBmp(2, 1, 8, 1, 257, Table(257), std::string("\x02\x00\x00\x01", 4)), tableTooLong},
      // A count that no file could hold, refused before the table is looked for.
      {"2^32 - 1 entries", InfoBmp(2, 1, 8, 0, 0xFFFFFFFFu, "", firstAndLast), tableTooLong},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TStringStream in(r.file);
    if (!r.error.empty()) {
      try {
        (void)ReadBmp(in);
        ADD_FAILURE() << "read without an error";
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), r.error);
      }
      continue;
    }
    const TBmpImage bmp = ReadBmp(in);
    ASSERT_EQ(bmp.Pixels.Width(), 2);
    ASSERT_EQ(bmp.Pixels.Height(), 1);
    uint32_t pixels[2];
    std::memcpy(pixels, bmp.Pixels.ScanLine(0), sizeof pixels);
    EXPECT_EQ(pixels[0], Entry(0));
    EXPECT_EQ(pixels[1], Entry(255));
    EXPECT_EQ(in.Position(), int64_t(r.file.size()));
  }
}

}  // namespace
}  // namespace kv
