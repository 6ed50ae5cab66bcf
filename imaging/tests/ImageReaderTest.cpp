// The image readers on their own: they decode into plain pixel buffers, keep the rows decoded
// before a failure, and report progress to whoever asks, with no picture class around them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/PpmReader.h"
#include "imaging/formats/TargaReader.h"
#include "imaging/tests/ErrorMessage.h"

namespace kv::imaging {
namespace {

using namespace std::string_literals;

std::string TargaGrey2x2(const std::string& rows) {
  std::string h(18, '\0');
  h[2] = 3;  // grey, uncompressed
  h[12] = 2;
  h[14] = 2;
  h[16] = 8;
  h[17] = 0x20;  // top row first
  return h + rows;
}

TEST(ImageReader, DecodesIntoPlainPixels) {
  TTargaReader targa;
  TMemoryStream grey(TargaGrey2x2("\x01\x02\x03\x04"));
  TPixelBuffer pixels;
  targa.Decode(grey, pixels);
  EXPECT_EQ(pixels.PixelFormat(), pf8bit);
  ASSERT_EQ(pixels.Width(), 2);
  ASSERT_EQ(pixels.Height(), 2);
  EXPECT_EQ(pixels.ScanLine(0)[1], 2);
  EXPECT_EQ(pixels.ScanLine(1)[0], 3);
  ASSERT_NE(pixels.Palette(), nullptr);
  EXPECT_EQ(pixels.Palette()->Entries.size(), 256u);
  EXPECT_EQ(pixels.Palette()->Entries[3], (TPaletteEntry{3, 3, 3, 0}));

  TPPMReader ppm;
  TMemoryStream colour("P6 2 1 255\n\x10\x20\x30\x40\x50\x60"s);
  ppm.Decode(colour, pixels);
  EXPECT_EQ(pixels.PixelFormat(), pf24bit);
  EXPECT_EQ(pixels.Width(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels.ScanLine(0)), 6),
            "\x30\x20\x10\x60\x50\x40"s);  // blue, green, red
}

TEST(ImageReader, AFailureKeepsTheRowsDecodedBeforeIt) {
  // The second row of a plain grey map is cut short: the first row stays, the second is black.
  TPPMReader ppm;
  TMemoryStream cut("P2 2 2 255 10 20 30"s);
  TPixelBuffer pixels;
  EXPECT_EQ(Message([&] { ppm.Decode(cut, pixels); }), "Stream read error in PPM file.");
  ASSERT_EQ(pixels.Width(), 2);
  ASSERT_EQ(pixels.Height(), 2);
  EXPECT_EQ(pixels.ScanLine(0)[0], 10);
  EXPECT_EQ(pixels.ScanLine(0)[1], 20);
  EXPECT_EQ(pixels.ScanLine(1)[0], 0);

  // A failure before the first row leaves the pixels as they were.
  TPixelBuffer before(3, 1, pf32bit);
  before.Fill(7);
  TTargaReader targa;
  TMemoryStream shortRows(TargaGrey2x2("\x01\x02\x03"));
  EXPECT_EQ(Message([&] { targa.Decode(shortRows, before); }), "Stream read error in Targa file.");
  EXPECT_EQ(before.Width(), 3);
  EXPECT_EQ(before.PixelFormat(), pf32bit);
  EXPECT_EQ(before.ScanLine(0)[11], 7);
}

TEST(ImageReader, ReportsProgressToWhoeverAsks) {
  TTargaReader targa;
  std::vector<std::pair<TProgressStage, int>> seen;
  targa.OnProgress = [&](TProgressStage stage, uint8_t percent, const std::string& text) {
    EXPECT_EQ(text, "Transfering...");
    seen.push_back({stage, percent});
  };
  TMemoryStream grey(TargaGrey2x2("\x01\x02\x03\x04"));
  TPixelBuffer pixels;
  targa.Decode(grey, pixels);
  EXPECT_EQ(seen, (std::vector<std::pair<TProgressStage, int>>{
                      {psStarting, 0}, {psRunning, 50}, {psEnding, 100}}));
  // Without a listener the reader decodes all the same.
  targa.OnProgress = nullptr;
  grey.SetPosition(0);
  targa.Decode(grey, pixels);
  EXPECT_EQ(pixels.ScanLine(1)[1], 4);
}

}  // namespace
}  // namespace kv::imaging
