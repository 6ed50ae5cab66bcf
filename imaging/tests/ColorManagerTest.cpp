// The colour manager: set-up rules, converter families, tables, palettes and failures.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/formats/ColorManager.h"

namespace kv::imaging {
namespace {

// Builds the source plane pointers from `planes`, fills a target of count times targetSamples
// elements with `fill`, and runs one ConvertRow, so any element the converter leaves alone still
// reads `fill`. `planes` is held by value for the call, so the pointers into it stay valid until
// ConvertRow returns.
template <class T = uint8_t>
std::vector<T> Convert(TColorManager& cm, std::vector<std::vector<T>> planes, uint32_t count,
                       size_t targetSamples, uint8_t mask = 0xFF, T fill = 0) {
  std::vector<const void*> src;
  for (auto& p : planes) src.push_back(p.data());
  std::vector<T> out(count * targetSamples, fill);
  cm.ConvertRow(src, out.data(), count, mask);
  return out;
}

// Only EColorConversionError is caught; any other exception passes through to the test. An empty
// result means f raised nothing, so a test that expects a message fails.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EColorConversionError& e) {
    return e.Message();
  }
  return "";
}

TEST(ColorManager, DefaultsAndRgbFamily) {
  TColorManager cm;
  // A fresh manager reports a change; the conversion below clears it, as the check after it shows.
  EXPECT_TRUE(cm.Changed());
  EXPECT_EQ(cm.SourceColorScheme(), csRGB);
  EXPECT_EQ(cm.TargetColorScheme(), csBGR);
  EXPECT_EQ(Convert(cm, {{1, 2, 3}}, 1, 3), (std::vector<uint8_t>{3, 2, 1}));
  EXPECT_FALSE(cm.Changed());

  // Mask 0xAA converts pixels 0, 2, 4, 6 from four consecutive source pixels.
  std::vector<uint8_t> src;
  // Source pixel i is (10i, 10i+1, 9), so pixel 2 is (20, 21, 9).
  for (uint8_t i = 0; i < 4; ++i) src.insert(src.end(), {uint8_t(10 * i), uint8_t(10 * i + 1), 9});
  const auto masked = Convert(cm, {src}, 8, 3, 0xAA, uint8_t(0xEE));
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    // Target pixel p takes source pixel p/2: for p = 4 that is (20, 21, 9), written blue first as
    // 9, 21, 20, which is 9, 5p+1, 5p. Odd pixels keep the 0xEE fill.
    if (p % 2 == 0)
      EXPECT_EQ(std::vector<uint8_t>(masked.begin() + p * 3, masked.begin() + p * 3 + 3),
                (std::vector<uint8_t>{9, uint8_t(5 * p + 1), uint8_t(5 * p)}));
    else
      EXPECT_EQ(masked[size_t(p) * 3], 0xEE);
  }

  // Planes, alpha into an alpha target; no alpha in the source leaves the target's.
  cm.SetSourceColorScheme(csRGBA);
  cm.SetSourceSamplesPerPixel(4);
  cm.SetTargetColorScheme(csBGRA);
  cm.SetTargetSamplesPerPixel(4);
  // Four planes of one sample each: pixel 0 is R 1, G 2, B 3, A 200 and lands as 3, 2, 1, 200;
  // pixel 1 lands as 6, 5, 4, 100.
  EXPECT_EQ(Convert(cm, {{1, 4}, {2, 5}, {3, 6}, {200, 100}}, 2, 4),
            (std::vector<uint8_t>{3, 2, 1, 200, 6, 5, 4, 100}));
  cm.SetSourceColorScheme(csBGR);
  cm.SetSourceSamplesPerPixel(3);
  cm.SetTargetColorScheme(csRGBA);
  // BGR input 1, 2, 3 means blue 1 and red 3, so the RGBA target starts 3, 2, 1, and its fourth
  // sample keeps the fill of 77.
  EXPECT_EQ(Convert(cm, {{1, 2, 3}}, 1, 4, 0xFF, uint8_t(77)), (std::vector<uint8_t>{3, 2, 1, 77}));

  // 16-bit big-endian source into 8 bits; 8 bits into 16.
  cm.SetSourceColorScheme(csRGB);
  cm.SetTargetColorScheme(csRGB);
  cm.SetSourceBitsPerSample(16);
  cm.SourceOptions = coNeedByteSwap;
  std::vector<uint16_t> wide = {0x3412, 0xFFFF, 0x0000};  // bytes 12 34, FF FF, 00 00
  // The 16-bit samples are passed as their raw bytes because this Convert call works on byte
  // planes. Swapped, the first sample reads 0x1234 = 4660, and 4660 * 255 / 65535 is 18 in integer
  // arithmetic; 0xFFFF gives 255 and 0 gives 0.
  EXPECT_EQ(Convert<uint8_t>(cm,
                             {std::vector<uint8_t>(reinterpret_cast<uint8_t*>(wide.data()),
                                                   reinterpret_cast<uint8_t*>(wide.data()) + 6)},
                             1, 3),
            (std::vector<uint8_t>{0x1234 * 255 / 65535, 255, 0}));
  cm.SetSourceBitsPerSample(8);
  cm.SetTargetBitsPerSample(16);
  // The swap flag is cleared so the 8-bit source below is read as stored.
  cm.SourceOptions = 0;
  // Only the first three bytes of the two 16-bit values are read as 8-bit samples. On a
  // little-endian host they are 0, 1 and 255, and the 16-bit target widens them to 0, 257 and
  // 65535, each times 257.
  EXPECT_EQ(Convert<uint16_t>(cm, {{0x0100, 0x00FF}}, 1, 3),
            (std::vector<uint16_t>{0, 257, 65535}));
}

TEST(ColorManager, RowsOfEveryLengthSwapRedAndBlue) {
  // Long rows go through the wide moves, their last pixels one at a time; nothing past the row
  // is written.
  TColorManager cm;
  // Every length from 1 to 23 pixels gets its own data and its own guarded row, and one manager
  // serves them all.
  for (uint32_t count = 1; count <= 23; ++count) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> src(size_t(count) * 3), want;
    // Bytes run i * 37 + 5 modulo 256, so neighbouring samples differ and a misplaced byte shows.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 5);
    for (size_t p = 0; p < count; ++p)
      want.insert(want.end(), {src[p * 3 + 2], src[p * 3 + 1], src[p * 3]});
    // The expected row ends with the same 16 bytes of 0xEE that follow the target row, so any
    // write past the last pixel fails the comparison.
    want.insert(want.end(), 16, 0xEE);
    std::vector<uint8_t> row(src.size() + 16, 0xEE);
    std::vector<const void*> planes{src.data()};
    cm.ConvertRow(planes, row.data(), count, 0xFF);
    EXPECT_EQ(row, want);
  }
}

TEST(ColorManager, SetupFailures) {
  TColorManager cm;
  // A grey-with-alpha source into an RGB target is refused with the message about indexed and
  // non-indexed formats.
  cm.SetSourceColorScheme(csGA);
  cm.SetSourceSamplesPerPixel(2);
  cm.SetTargetColorScheme(csRGB);
  EXPECT_EQ(MessageOf([&] {
              Convert(cm, {{1, 2}}, 1, 3);
            }),
            "Conversion between indexed and non-indexed pixel formats is not supported.");
  // CMY with three samples passes the sample check but has no converter to the RGB target.
  cm.SetSourceColorScheme(csCMY);
  cm.SetSourceSamplesPerPixel(3);
  EXPECT_EQ(MessageOf([&] {
              Convert(cm, {{1, 2, 3}}, 1, 3);
            }),
            "Color conversion failed. Could not find a proper method.");
  // Grey at 16 bits into fewer than 8.
  cm.SetSourceColorScheme(csG);
  cm.SetTargetColorScheme(csG);
  cm.SetSourceBitsPerSample(16);
  cm.SetTargetBitsPerSample(4);
  EXPECT_EQ(MessageOf([&] {
              Convert(cm, {{1, 2}}, 1, 1);
            }),
            "Color conversion failed. Could not find a proper method.");
  // A scheme needing more samples than a pixel holds, or planes missing, is refused before any
  // row is read past its end.
  TColorManager cmyk;
  // This manager keeps the default of three samples per pixel, which the CMYK scheme does not
  // accept.
  cmyk.SetSourceColorScheme(csCMYK);
  EXPECT_EQ(MessageOf([&] {
              Convert(cmyk, {{1, 2, 3}}, 1, 3);
            }),
            "Sample count per pixel does not correspond to the given color scheme.");
  // A default RGB manager is given two separate one-byte planes; the plane count does not fit the
  // scheme, and the same sample-count message is raised.
  TColorManager planes;
  EXPECT_EQ(MessageOf([&] {
              Convert(planes, {{1}, {2}}, 1, 3);
            }),
            "Sample count per pixel does not correspond to the given color scheme.");
}

TEST(ColorManager, SettersRefuseAndKeepTheirState) {
  TColorManager cm;
  const std::string depth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
  // Depths 0 and 17 fall outside the allowed set, and 5 or 0 samples per pixel are refused in the
  // same way.
  EXPECT_EQ(MessageOf([&] { cm.SetSourceBitsPerSample(0); }), depth);
  EXPECT_EQ(MessageOf([&] { cm.SetTargetBitsPerSample(17); }), depth);
  EXPECT_EQ(MessageOf([&] { cm.SetSourceSamplesPerPixel(5); }),
            "Sample count per pixel does not correspond to the given color scheme.");
  EXPECT_EQ(MessageOf([&] { cm.SetTargetSamplesPerPixel(0); }),
            "Sample count per pixel does not correspond to the given color scheme.");
  // A horizontal subsampling of 3 is not among 1, 2 and 4, and vertical 2 over horizontal 1 breaks
  // the order rule.
  EXPECT_EQ(MessageOf([&] { cm.SetYCbCrParameters({0.5f}, 3, 1); }),
            "Subsampling value is invalid. Allowed are 1, 2 and 4.");
  EXPECT_EQ(MessageOf([&] { cm.SetYCbCrParameters({0.5f}, 1, 2); }),
            "Vertical subsampling value must be <= horizontal subsampling value.");
  // After every refused call the defaults still hold: 8 bits, three samples, a first coefficient
  // of 0.299 and horizontal subsampling 1.
  EXPECT_EQ(cm.SourceBitsPerSample(), 8);
  EXPECT_EQ(cm.TargetBitsPerSample(), 8);
  EXPECT_EQ(cm.SourceSamplesPerPixel(), 3);
  EXPECT_EQ(cm.TargetSamplesPerPixel(), 3);
  EXPECT_FLOAT_EQ(cm.YCbCrCoefficients()[0], 0.299f);
  EXPECT_EQ(cm.HorizontalSubsampling(), 1);

  // Passing two coefficients replaces only the first two; the third keeps its default of 0.114.
  cm.SetYCbCrParameters({0.2f, 0.7f}, 4, 2);
  EXPECT_FLOAT_EQ(cm.YCbCrCoefficients()[0], 0.2f);
  EXPECT_FLOAT_EQ(cm.YCbCrCoefficients()[1], 0.7f);
  EXPECT_FLOAT_EQ(cm.YCbCrCoefficients()[2], 0.114f);
  EXPECT_EQ(cm.VerticalSubsampling(), 2);

  // An equal value is no change.
  Convert(cm, {{1, 2, 3}}, 1, 3);
  // The conversion just above clears Changed; setting the depth and scheme to the values they
  // already hold must not raise it again.
  cm.SetSourceBitsPerSample(8);
  cm.SetSourceColorScheme(csRGB);
  EXPECT_FALSE(cm.Changed());
}

TEST(ColorManager, GammaAndYCbCrTables) {
  TColorManager cm;
  // The default table maps 128 to 186 and keeps both ends fixed.
  EXPECT_EQ(cm.GammaTable()[128], 186);
  EXPECT_EQ(cm.GammaTable()[0], 0);
  EXPECT_EQ(cm.GammaTable()[255], 255);
  const auto table = cm.GammaTable();
  // Gamma 3 with 1 alters the table; SetGamma(0, 0) brings back the table read before, and the
  // display gamma then reads 2.2.
  cm.SetGamma(3.0f, 1.0f);
  EXPECT_NE(cm.GammaTable(), table);
  cm.SetGamma(0, 0);
  EXPECT_EQ(cm.GammaTable(), table);
  EXPECT_FLOAT_EQ(cm.DisplayGamma(), 2.2f);

  cm.SetSourceColorScheme(csYCbCr);
  // Luma 100 with both chroma samples at 128 gives the grey 100, 100, 100.
  EXPECT_EQ(Convert(cm, {{100, 128, 128}}, 1, 3), (std::vector<uint8_t>{100, 100, 100}));
  EXPECT_EQ(cm.CrToRedTable()[0], -179);
  EXPECT_EQ(cm.CrToRedTable()[255], 178);
  EXPECT_EQ(cm.CbToBlueTable()[0], -227);
  EXPECT_EQ(cm.CrToGreenTable()[0], 91);
  EXPECT_EQ(cm.CbToGreenTable()[0], 44);
  // Red in YCbCr (76, 85, 255): red 76 + 178, BGR order.
  const auto red = Convert(cm, {{76, 85, 255}}, 1, 3);
  // Red sits in the third byte because the target is still BGR; blue and green may be off from 0
  // by one.
  EXPECT_EQ(red[2], 254);
  EXPECT_LE(red[0], 1);
  EXPECT_LE(red[1], 1);
  cm.SetTargetColorScheme(csRGB);
  EXPECT_EQ(Convert(cm, {{76, 85, 255}}, 1, 3)[0], 254);

  cm.SetSourceColorScheme(csPhotoYCC);
  cm.SetTargetColorScheme(csBGR);
  // The conversion runs before the tables are read; under csPhotoYCC the checked entries hold 0.
  Convert(cm, {{0, 0, 0}}, 1, 3);
  EXPECT_EQ(cm.CrToRedTable()[137], 0);
  EXPECT_EQ(cm.CbToBlueTable()[156], 0);
}

TEST(ColorManager, CmykAndLab) {
  TColorManager cm;
  cm.SetSourceColorScheme(csCMYK);
  cm.SetSourceSamplesPerPixel(4);
  // Pixel 1 is black from K 255 alone; pixel 2, with K 0, gives red 255 - 30 = 225, green 195 and
  // blue 165, written blue first; pixel 3 is white.
  EXPECT_EQ(Convert(cm, {{0, 0, 0, 255, 30, 60, 90, 0, 0, 0, 0, 0}}, 3, 3),
            (std::vector<uint8_t>{0, 0, 0, 165, 195, 225, 255, 255, 255}));
  // C, M, Y 100 with K 100: 255 - (100 - 100*100/255 + 100) = 255 - 161 = 94.
  EXPECT_EQ(Convert(cm, {{100, 100, 100, 100}}, 1, 3), (std::vector<uint8_t>{94, 94, 94}));

  cm.SetSourceColorScheme(csCIELab);
  cm.SetSourceSamplesPerPixel(3);
  // With the chroma-offset option, a* and b* of 128 are neutral, so L* 100 is white and L* 0 is
  // black.
  cm.SourceOptions = coLabChromaOffset;
  EXPECT_EQ(Convert(cm, {{100, 128, 128}}, 1, 3), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(Convert(cm, {{0, 128, 128}}, 1, 3), (std::vector<uint8_t>{0, 0, 0}));
  cm.SourceOptions = coLabByteRange;  // L* 0..255, a* and b* signed bytes
  // In the byte-range form, L* 255 with a* and b* at 0 is white.
  EXPECT_EQ(Convert(cm, {{255, 0, 0}}, 1, 3), (std::vector<uint8_t>{255, 255, 255}));
  // A 16-bit source gives its high bytes; a 16-bit target is scaled from the byte values.
  cm.SetSourceBitsPerSample(16);
  cm.SetTargetBitsPerSample(16);
  cm.SourceOptions = coLabChromaOffset;
  // The high bytes give L* 100 and L* 50 with neutral chroma. The first pixel becomes byte 255,
  // widened to 65535 = 255 * 257, and the second becomes byte 47, widened to 47 * 257.
  EXPECT_EQ(Convert<uint16_t>(cm, {{0x6400, 0x8000, 0x8000, 0x3200, 0x8000, 0x8000}}, 2, 3),
            (std::vector<uint16_t>{65535, 65535, 65535, 47 * 257, 47 * 257, 47 * 257}));
}

TEST(ColorManager, GreyAndIndexed) {
  TColorManager cm;
  cm.SetSourceColorScheme(csGA);
  cm.SetSourceSamplesPerPixel(2);
  cm.SetTargetColorScheme(csG);
  cm.SetTargetSamplesPerPixel(1);
  // Grey-with-alpha into grey drops the alpha: pixel 10 with alpha 255 and pixel 20 with alpha 0
  // both keep their grey value.
  EXPECT_EQ(Convert(cm, {{10, 255, 20, 0}}, 2, 1), (std::vector<uint8_t>{10, 20}));
  cm.TargetOptions = coApplyGamma;
  // coApplyGamma on the target sends 128 to 186, the value the default gamma table holds at 128.
  EXPECT_EQ(Convert(cm, {{128, 255}}, 1, 1), (std::vector<uint8_t>{186}));

  cm.SetSourceColorScheme(csIndexed);
  cm.SetSourceSamplesPerPixel(1);
  cm.SetTargetColorScheme(csIndexed);
  EXPECT_EQ(Convert(cm, {{7, 200, 9}}, 3, 1), (std::vector<uint8_t>{7, 200, 9}));
  cm.SetSourceBitsPerSample(4);
  // Four-bit indices are taken high nibble first: 0x5A gives 5 and then 10, and 0xF0 gives 15; the
  // low nibble of 0xF0 lies past the three pixels.
  EXPECT_EQ(Convert(cm, {{0x5A, 0xF0}}, 3, 1), (std::vector<uint8_t>{5, 10, 15}));
  cm.SetSourceBitsPerSample(1);
  // One-bit indices are taken most significant bit first: 0xA0 is 1010 0000, so the four pixels
  // are 1, 0, 1, 0.
  EXPECT_EQ(Convert(cm, {{0xA0}}, 4, 1, 0xFF), (std::vector<uint8_t>{1, 0, 1, 0}));
  // Equal packed sizes copy unchanged.
  cm.SetTargetBitsPerSample(1);
  // With both sides at 1 bit, the packed byte 0xA5 comes through as it is.
  EXPECT_EQ(Convert(cm, {{0xA5}}, 8, 1).at(0), 0xA5);
  // 16-bit indexes, swapped, into 8 bits.
  cm.SetSourceBitsPerSample(16);
  cm.SetTargetBitsPerSample(8);
  cm.SourceOptions = coNeedByteSwap;
  std::vector<uint16_t> wide = {0x00FF, 0xFFFF};
  std::vector<uint8_t> raw(reinterpret_cast<uint8_t*>(wide.data()),
                           reinterpret_cast<uint8_t*>(wide.data()) + 4);
  // On a little-endian host the stored bytes are FF 00 and FF FF. Swapped, they read 0xFF00 and
  // 0xFFFF, and 255 * 0xFF00 / 65535 is 254 while 0xFFFF gives 255.
  EXPECT_EQ(Convert(cm, {raw}, 2, 1), (std::vector<uint8_t>{255 * 0xFF00 / 65535, 255}));
}

TEST(ColorManager, PixelFormats) {
  struct Row {
    uint8_t samples, bits;
    TPixelFormat format;
  } rows[] = {{1, 1, pf1bit},   {1, 2, pf4bit},   {1, 4, pf4bit},   {1, 8, pf8bit},
              {1, 16, pf8bit},  {1, 5, pfCustom}, {3, 5, pf15bit},  {3, 8, pf24bit},
              {3, 16, pf24bit}, {4, 8, pf32bit},  {4, 4, pfCustom}, {2, 8, pfCustom}};
  // Each row gets a fresh manager with only the target samples and depth set. One sample at 2 bits
  // reports pf4bit and one at 16 bits reports pf8bit, while 1 x 5, 4 x 4 and 2 x 8 report
  // pfCustom.
  for (const Row& r : rows) {
    TColorManager cm;
    cm.SetTargetSamplesPerPixel(r.samples);
    cm.SetTargetBitsPerSample(r.bits);
    EXPECT_EQ(cm.GetPixelFormat(1), r.format) << int(r.samples) << " x " << int(r.bits);
    // With an argument of 0, every row reports pf24bit whatever the target layout.
    EXPECT_EQ(cm.GetPixelFormat(0), pf24bit);
  }
}

TEST(ColorManager, Palettes) {
  TColorManager cm;
  cm.SetTargetBitsPerSample(1);
  cm.SetTargetSamplesPerPixel(1);
  // A 1-bit target yields two entries, black then white; passing true puts white first.
  HPALETTE p = cm.CreateGrayscalePalette(false);
  ASSERT_EQ(p->Entries.size(), 2u);
  EXPECT_EQ(p->Version, 0x300);
  EXPECT_EQ(p->Entries[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(p->Entries[1], (TPaletteEntry{255, 255, 255, 0}));
  p = cm.CreateGrayscalePalette(true);
  EXPECT_EQ(p->Entries[0], (TPaletteEntry{255, 255, 255, 0}));
  cm.SetTargetBitsPerSample(4);
  p = cm.CreateGrayscalePalette(false);
  ASSERT_EQ(p->Entries.size(), 16u);
  // At 4 bits the sixteen grey levels step by 255 / 15 = 17, so entry 1 has red 17.
  EXPECT_EQ(p->Entries[1].Red, 17);

  const std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6};
  // With false, the first triple 1, 2, 3 lands as red 3, green 2, blue 1; with true, the second
  // triple keeps its order as red 4, green 5, blue 6.
  p = cm.CreateColorPalette({bgr.data()}, pfInterlaced8Triple, 2, false);
  EXPECT_EQ(p->Entries[0], (TPaletteEntry{3, 2, 1, 0}));
  p = cm.CreateColorPalette({bgr.data()}, pfInterlaced8Triple, 2, true);
  EXPECT_EQ(p->Entries[1], (TPaletteEntry{4, 5, 6, 0}));
  const std::vector<uint8_t> quads = {1, 2, 3, 0, 4, 5, 6, 0};
  // The quad layout reads four bytes per entry and skips the fourth, so entry 1 comes from 4, 5,
  // 6.
  EXPECT_EQ(cm.CreateColorPalette({quads.data()}, pfInterlaced8Quad, 2, true)->Entries[1],
            (TPaletteEntry{4, 5, 6, 0}));
  const std::vector<uint8_t> r = {10, 11}, g = {20, 21}, b = {30, 31};
  // Each of the three planes gives one channel, and entry 1 takes the second byte of every plane.
  EXPECT_EQ(
      cm.CreateColorPalette({r.data(), g.data(), b.data()}, pfPlane8Triple, 2, true)->Entries[1],
      (TPaletteEntry{11, 21, 31, 0}));
  // 16-bit big-endian colour map entries scaled to bytes.
  const std::vector<uint16_t> map = {0xFFFF, 0x0080, 0x0000};  // bytes FF FF, 80 00, 00 00
  // The palette reader takes the swap flag from SourceOptions, as the row converter does. Swapped,
  // the entries read 0xFFFF, 0x8000 and 0, which scale to 255, 0x8000 * 255 / 65535 = 127, and 0.
  cm.SourceOptions = coNeedByteSwap;
  EXPECT_EQ(cm.CreateColorPalette({map.data()}, pfInterlaced16Triple, 1, true)->Entries[0],
            (TPaletteEntry{255, 0x8000 * 255 / 65535, 0, 0}));
}

}  // namespace
}  // namespace kv::imaging
