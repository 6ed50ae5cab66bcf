// The image library's registry, the stored pictures of form resources, the bitmap file reader,
// JPEG, icons and metafiles.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstring>
#include <map>

#include "imaging/bitmap32/Bmp32_Filters.h"
#include "imaging/qt/Bmp32_Image.h"
#include "imaging/qt/FrameworkGraphics.h"
#include "imaging/qt/ImageLib.h"
#include "imaging/qt/ImagingFormats.h"
#include "imaging/qt/PngPicture.h"
#include "imaging/tests/PngTestFiles.h"
#include "platform/BmpReader.h"
#include "platform/ByteWriter.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/GraphicRegistry.h"
#include "platform/qt/Picture.h"
#include "platform/qt/PixelImage.h"

namespace kv::imaging {
namespace {

using namespace testing;

// Le32 and Le16 return the little-endian bytes of a value. All BMP and icon headers below are
// assembled from them.
std::string Le32(uint32_t v) {
  TByteWriter w;
  w.U32LE(v);
  return w.Take();
}
std::string Le16(uint16_t v) {
  TByteWriter w;
  w.U16LE(v);
  return w.Take();
}

// A BMP file from its parts: an info header (40 bytes) or a version 5 one with bit fields.
std::string Bmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                const std::string& palette, const std::string& pixels,
                const std::string& masks = "") {
  // This is the 40-byte info header: header size, width, height (negative means top-down), 1
  // plane, bits per pixel, compression, pixel byte count, 2835 pixels per metre each way, palette
  // entries as 4-byte quads, and 0 important colours.
  std::string info = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le16(1) + Le16(bpp) +
                     Le32(compression) + Le32(uint32_t(pixels.size())) + Le32(2835) + Le32(2835) +
                     Le32(uint32_t(palette.size() / 4)) + Le32(0);
  // The pixel offset is the 14-byte file header plus the info header, masks and palette. The file
  // size field is that offset plus the pixel bytes.
  const uint32_t off = uint32_t(14 + info.size() + masks.size() + palette.size());
  return "BM" + Le32(off + uint32_t(pixels.size())) + Le32(0) + Le32(off) + info + masks + palette +
         pixels;
}

// The helper parses the bytes with ReadBmp and checks that the reader consumed exactly the whole
// input. It also checks the format is pf32bit exactly when alpha was found, and pfDevice
// otherwise, then hands the pixels back as a QImage.
QImage ReadBmpBytes(const std::string& bytes, bool* alpha = nullptr) {
  TMemoryStream s(bytes);
  TBmpImage bmp = ReadBmp(s);
  if (alpha) *alpha = bmp.Alpha;
  EXPECT_EQ(s.Position(), int64_t(bytes.size()));
  EXPECT_EQ(bmp.Pixels.PixelFormat(), bmp.Alpha ? pf32bit : pfDevice);
  return TakeImage(std::move(bmp.Pixels));
}

class ImageLib : public ::testing::Test {
 protected:
  // The formats are registered once for the whole suite. Tests that change the registry restore it
  // before they end.
  static void SetUpTestSuite() { RegisterImagingFormats(); }
};

TEST_F(ImageLib, RegistryRows) {
  const TFileFormatList& l = FileFormatList();
  // There are 39 extensions, and the per-class counts below also add up to 39, one class per
  // extension.
  ASSERT_EQ(l.Extensions().size(), 39u);
  EXPECT_EQ(l.Extensions().front()->Extension, "bmp");
  EXPECT_EQ(l.Extensions().back()->Extension, "png");
  std::map<std::string, int> counts;
  for (const auto& c : l.Classes()) counts[c->GraphicClass.Name] = c->Count;
  EXPECT_EQ(counts, (std::map<std::string, int>{{"TBitmap", 3},
                                                {"TIcon", 1},
                                                {"TMetafile", 2},
                                                {"TJPEGImage", 4},
                                                {"TTargaGraphic", 5},
                                                {"TTIFFGraphic", 3},
                                                {"TEPSGraphic", 1},
                                                {"TPCXGraphic", 3},
                                                {"TRLAGraphic", 2},
                                                {"TSGIGraphic", 4},
                                                {"TPSDGraphic", 2},
                                                {"TPPMGraphic", 3},
                                                {"TAutodeskGraphic", 2},
                                                {"TPCDGraphic", 1},
                                                {"TCUTGraphic", 1},
                                                {"TPSPGraphic", 1},
                                                {"TPNGGraphic", 1}}));
  EXPECT_EQ(l.FindExtension("TIF")->FileTypes, 12);
  EXPECT_EQ(l.FindExtension("psp")->FileTypes, 24);
  EXPECT_EQ(l.FindExtension("jpg")->ClassReference->Description, "JPG images");
  EXPECT_EQ(l.FindGraphicClass("TMetafile")->Description, "Windows metafiles");
  // The framework gets the individual description, or the common one when there is none.
  EXPECT_EQ(TPicture::FileFormatDescription("vst"), "Truevision images");
  EXPECT_EQ(TPicture::FileFormatDescription("emf"), "Windows enhanced meta files");
  // Extension lookup ignores case, so "TGA" maps to the Targa class.
  EXPECT_EQ(TPicture::CreateForExtension("TGA")->ClassName(), "TTargaGraphic");
  EXPECT_EQ(CreateGraphic("TPNGGraphic")->ClassName(), "TPNGGraphic");
  // TPngPicture has no row in the counts above, yet it can still be created by class name.
  EXPECT_EQ(CreateGraphic("TPngPicture")->ClassName(), "TPngPicture");
}

TEST_F(ImageLib, RegisteringAgainMovesOrRaises) {
  TFileFormatList& l = FileFormatList();
  const TGraphicClass png = l.FindGraphicClass("TPNGGraphic")->GraphicClass;
  const TGraphicClass tiff = l.FindGraphicClass("TTIFFGraphic")->GraphicClass;
  try {
    // Registering an existing extension without the replace flag throws EImageLibError naming the
    // extension.
    l.RegisterFileFormat("png", "", "", 8, 0, false, tiff);
    ADD_FAILURE() << "no error";
  } catch (const EImageLibError& e) {
    EXPECT_EQ(e.Message(), "Attempt to register png twice.");
  }
  // With replace set, png moves to the TIFF class. TPNGGraphic loses its only extension, so its
  // class row is removed, and TIFF's count goes from 3 to 4.
  l.RegisterFileFormat("png", "", "", 8, 0, true, tiff);
  EXPECT_EQ(l.FindExtension("png")->ClassReference->GraphicClass.Name, "TTIFFGraphic");
  EXPECT_EQ(l.FindGraphicClass("TPNGGraphic"), nullptr);  // its last extension went
  EXPECT_EQ(l.FindGraphicClass("TTIFFGraphic")->Count, 4);
  EXPECT_EQ(TPicture::CreateForExtension("png")->ClassName(), "TTIFFGraphic");
  // Moving png back restores the counts 3 and 1. The total stays at 39 because moving never adds a
  // row.
  l.RegisterFileFormat("png", "Portable network graphic images", "", 8, 0, true, png);
  EXPECT_EQ(l.FindGraphicClass("TTIFFGraphic")->Count, 3);
  EXPECT_EQ(l.FindGraphicClass("TPNGGraphic")->Count, 1);
  EXPECT_EQ(l.Extensions().size(), 39u);

  // Dropping fax takes TIFF to 2. Re-registering it brings TIFF back to 3 for the tests that
  // follow.
  l.UnregisterFileFormat("fax", "");
  EXPECT_EQ(l.FindExtension("fax"), nullptr);
  EXPECT_EQ(l.FindGraphicClass("TTIFFGraphic")->Count, 2);
  l.RegisterFileFormat("fax", "", "GFI fax images", 12, 0, true, tiff);
}

// The splash windows' picture: "TPNGGraphic", a 4-byte size, a 32-bit BMP with alpha.
TEST_F(ImageLib, StoredPicturesKeepTheirAlpha) {
  // Alpha 40x + 5 runs from 5 to 205, different in each column. The grey check below uses it.
  QImage source(6, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) source.setPixel(x, y, qRgba(10 * x, 20 * y, 7, 40 * x + 5));
  TBitmap bitmap;
  bitmap.SetImage(source);
  TMemoryStream bmp;
  bitmap.SaveToStream(bmp);
  // The stored form is a one-byte name length (0x0B = 11 characters in "TPNGGraphic"), the name,
  // the BMP's size as 4 little-endian bytes, then the BMP bytes.
  const std::string stored =
      std::string("\x0BTPNGGraphic", 12) + Le32(uint32_t(bmp.Size())) + std::string(bmp.View());
  TPicture picture;
  TMemoryStream in(stored);
  picture.ReadData(in);
  ASSERT_EQ(picture.Graphic()->ClassName(), "TPNGGraphic");
  EXPECT_TRUE(picture.Graphic()->SupportsPartialTransparency());
  TBitmap32 b32;
  b32.Assign(&picture);
  TBitmap32 grey;
  // AlphaToGrayscale writes each pixel's alpha into the grey output, so the low byte of grey must
  // equal 40x + 5.
  AlphaToGrayscale(&grey, &b32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(b32.Pixel(x, y), uint32_t(source.pixel(x, y)));
      EXPECT_EQ(grey.Pixel(x, y) & 0xFF, uint32_t(40 * x + 5));
    }
  TMemoryStream out;
  picture.WriteData(out);
  // WriteData must reproduce the stored bytes exactly: same name, size field and BMP.
  EXPECT_EQ(std::string(out.View()), stored);

  // The main window's picture: "TPngPicture" and a PNG stream.
  RawImage img = RandomImage(5, 3, 6, 8, 0, 9, false);
  const std::string pngFile = WriteWithLibpng(img);
  // For TPngPicture, the PNG file follows the class name directly, with no size field.
  TMemoryStream pngIn(std::string("\x0BTPngPicture", 12) + pngFile);
  picture.ReadData(pngIn);
  ASSERT_EQ(picture.Graphic()->ClassName(), "TPngPicture");
  b32.Assign(&picture);
  const ReferenceImage reference = ReadWithReferenceDecoder(pngFile);
  // The alpha byte of each of the first 15 pixels must match the reference decoder's.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(b32.Bits()[i] >> 24, reference.argb[size_t(i)] >> 24);

  // Failures: an unknown class is named; a size beyond the stream is a read error.
  TMemoryStream unknown(std::string("\x06TThing", 7) + "xx");
  try {
    picture.ReadData(unknown);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(e.Message().find("TThing"), std::string::npos);
  }
  EXPECT_EQ(picture.Graphic()->ClassName(), "TPngPicture");
  // The size field claims 1000 bytes but only 2 follow, so ReadData throws EReadError and the
  // graphic stays TPngPicture.
  TMemoryStream shortData(std::string("\x07TBitmap", 8) + Le32(1000) + "BM");
  EXPECT_THROW(picture.ReadData(shortData), EReadError);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TPngPicture");
}

// A picture class with a file format of its own (Targa writes Targa files, TIFF and EPS write
// none) still stores its bitmap as a size and a BMP, and reads back the same picture.
TEST_F(ImageLib, LibraryPicturesStoreTheirBitmapAsABmp) {
  QImage source(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) source.setPixel(x, y, qRgb(40 * x, 50 * y, 9));
  TBitmap bitmap;
  bitmap.SetImage(source);
  TMemoryStream bmp;
  bitmap.SaveToStream(bmp);
  for (const char* name : {"TTargaGraphic", "TTIFFGraphic", "TEPSGraphic", "TPCXGraphic"}) {
    SCOPED_TRACE(name);
    // The single char is the length prefix, taken from strlen of the class name.
    const std::string stored = char(std::strlen(name)) + std::string(name) +
                               Le32(uint32_t(bmp.Size())) + std::string(bmp.View());
    TPicture picture;
    TMemoryStream in(stored);
    picture.ReadData(in);
    ASSERT_EQ(picture.Graphic()->ClassName(), name);
    TMemoryStream out;
    picture.WriteData(out);
    out.SetPosition(0);
    TPicture again;
    again.ReadData(out);
    ASSERT_EQ(again.Graphic()->ClassName(), name);
    ASSERT_EQ(again.Width(), 3);
    // The image is converted to RGB32 first, because the loaded image may hold the same colours in
    // another pixel format.
    EXPECT_EQ(again.Bitmap()->Image().convertToFormat(QImage::Format_RGB32), source);
  }
}

TEST_F(ImageLib, FilesOpenByExtension) {
  const std::string dir = ::testing::TempDir();
  auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  };
  TPicture picture;
  // The upper-case ".PNG" extension is still matched to TPNGGraphic.
  picture.LoadFromFile(write("kv_pic.PNG", WriteWithLibpng(RandomImage(4, 4, 2, 8, 1, 3, true))));
  EXPECT_EQ(picture.Graphic()->ClassName(), "TPNGGraphic");
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_TRUE(FileFormatList().FindExtension("png") != nullptr);
  auto* png = dynamic_cast<TPNGGraphic*>(picture.Graphic());
  TFileStream s(dir + "kv_pic.PNG", FileMode::OpenRead);
  // CanLoad must put the stream back where it started, at position 0.
  EXPECT_TRUE(png->CanLoad(s));
  EXPECT_EQ(s.Position(), 0);
  // ReadImageProperties at offset 0 must report RGB colour, interlacing and an alpha channel for
  // this file.
  ASSERT_TRUE(png->ReadImageProperties(s, 0));
  EXPECT_EQ(png->ImageProperties().ColorScheme, csRGB);
  EXPECT_TRUE(png->ImageProperties().Interlaced);
  EXPECT_TRUE(png->ImageProperties().HasAlpha);

  try {
    // A .tga file holding non-Targa text fails with the Targa-specific message.
    picture.LoadFromFile(write("kv_pic.tga", "not yet"));
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Cannot load image. Invalid or unexpected Targa image format.");
  }
  try {
    // Any .wmf content fails with a fixed message, since metafiles are not read.
    picture.LoadFromFile(write("kv_pic.wmf", "x"));
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Metafiles are not supported");
  }
  // Both failed loads leave the earlier PNG graphic in the picture.
  EXPECT_EQ(picture.Graphic()->ClassName(), "TPNGGraphic");
}

TEST(BmpReader, LayoutsAgainstTheirPixels) {
  // Palette entries are little-endian words of blue, green, red, 0. The word 0x00102030 therefore
  // reads back as 0xFF102030.
  const std::string pal = Le32(0x00102030) + Le32(0x00A0B0C0);
  // 1 bit, 3 x 2, bottom-up: the first stored row is the bottom one.
  QImage mono = ReadBmpBytes(Bmp(3, 2, 1, 0, pal, std::string("\xA0\0\0\0\x40\0\0\0", 8)));
  EXPECT_EQ(mono.pixel(0, 1), 0xFFA0B0C0u);
  EXPECT_EQ(mono.pixel(1, 1), 0xFF102030u);
  EXPECT_EQ(mono.pixel(1, 0), 0xFFA0B0C0u);
  // 24 bits, top-down.
  QImage rgb = ReadBmpBytes(Bmp(1, -2, 24, 0, "", std::string("\x01\x02\x03\0\x04\x05\x06\0", 8)));
  EXPECT_EQ(rgb.pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(rgb.pixel(0, 1), 0xFF060504u);
  // 16 bits 5-6-5 by bit fields: pure green and white.
  QImage wide = ReadBmpBytes(Bmp(2, 1, 16, 3, "", Le16(0x07E0) + Le16(0xFFFF),
                                 Le32(0xF800) + Le32(0x07E0) + Le32(0x001F)));
  EXPECT_EQ(wide.pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(wide.pixel(1, 0), 0xFFFFFFFFu);
  // Run-length 8: a run of 3, a literal of 3 (padded), end of line, end of bitmap.
  const std::string pal8 = Le32(0x000000FF) + Le32(0x0000FF00) + Le32(0x00FF0000);
  // The pixel bytes decode as follows. 03 01 is a run of 3 pixels of index 1 (green). 00 03 is a
  // literal of indices 0, 2, 1, padded with one zero byte to an even length. 00 00 ends the line,
  // and 00 01 ends the bitmap. Pixel 3 is index 0 (blue) and pixel 4 is index 2 (red).
  QImage rle = ReadBmpBytes(
      Bmp(6, 1, 8, 1, pal8, std::string("\x03\x01\x00\x03\x00\x02\x01\x00\x00\x00\x00\x01", 12)));
  EXPECT_EQ(rle.pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(rle.pixel(3, 0), 0xFF0000FFu);
  EXPECT_EQ(rle.pixel(4, 0), 0xFFFF0000u);
  // 32 bits: alpha kept; all-zero alpha bytes are opaque.
  bool alpha = false;
  // Non-zero alpha is kept and reported. A file whose alpha bytes are all zero is read as opaque,
  // with no alpha.
  QImage a = ReadBmpBytes(Bmp(1, 1, 32, 0, "", Le32(0x80112233)), &alpha);
  EXPECT_TRUE(alpha);
  EXPECT_EQ(a.pixel(0, 0), 0x80112233u);
  QImage z = ReadBmpBytes(Bmp(1, 1, 32, 0, "", Le32(0x00112233)), &alpha);
  EXPECT_FALSE(alpha);
  EXPECT_EQ(z.pixel(0, 0), 0xFF112233u);

  // Qt's reader agrees on an ordinary 8-bit file.
  QImage indexed(5, 3, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(9, 99, 199)});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) indexed.setPixel(x, y, uint((x + y) % 3));
  QByteArray saved;
  QBuffer buffer(&saved);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(indexed.save(&buffer, "BMP"));
  const QImage ours = ReadBmpBytes(saved.toStdString());
  const QImage qt = QImage::fromData(saved, "BMP").convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(ours, qt);

  // Damaged files, each with its reason; never a read past the data.
  const std::string good = Bmp(2, 2, 24, 0, "", std::string(16, '\x7F'));
  std::string offsetPast = good;
  // Byte 10 is the low byte of the pixel offset. A value of 200 points past the 70-byte file.
  offsetPast[10] = char(200);
  std::string hugeSize = good;
  // Bytes 18 to 25 hold width and height. 60000 x 60000 asks for far more pixels than the file
  // holds.
  hugeSize.replace(18, 8, Le32(60000) + Le32(60000));
  // Each of these must throw EInvalidGraphic. The bad files are: only the signature, one byte
  // short, the offset past the end, the huge size, 7 bits per pixel, zero width, and 257 palette
  // entries on an 8-bit image.
  for (const std::string& bad :
       {std::string("BM"), good.substr(0, good.size() - 1), offsetPast, hugeSize,
        Bmp(2, 2, 7, 0, "", std::string(16, '\0')), Bmp(0, 2, 24, 0, "", ""),
        Bmp(2, 2, 8, 0, std::string(257 * 4, '\0'), std::string(8, '\0'))}) {
    TMemoryStream s(bad);
    EXPECT_THROW(ReadBmp(s), EInvalidGraphic);
  }
}

// Files built from a known 3 x 2 picture, stored bottom-up and top-down, read back to that
// picture: through the reader, the bitmap and (bottom-up only) an icon entry with its mask.
TEST(BmpReader, EachOrientationReadsThePictureItWasMadeFrom) {
  constexpr int kW = 3, kH = 2;
  const uint32_t rgb[kH][kW] = {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x0A0B0C}};
  enum Alphas { kOpaque, kZero, kMixed };
  struct Row {
    const char* name;
    uint16_t bpp;
    uint32_t compression;
    uint32_t headerSize;  // 40, or 124 with the masks in the header
    std::vector<uint32_t> masks;
    Alphas alphas;
    bool keepsAlpha;  // the picture read carries its alpha
  } rows[] = {
      {"32 bits, alpha all 255", 32, 0, 40, {}, kOpaque, false},
      {"32 bits, alpha all 0", 32, 0, 40, {}, kZero, false},
      {"32 bits, real alpha", 32, 0, 40, {}, kMixed, true},
      {"bit fields with alpha, all 255",
       32,
       3,
       124,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       kOpaque,
       false},
      {"bit fields with alpha, mixed",
       32,
       3,
       124,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       kMixed,
       true},
      {"alpha bit fields, all 255",
       32,
       6,
       40,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       kOpaque,
       false},
      {"bit fields without alpha", 32, 3, 40, {0xFF0000, 0xFF00, 0xFF}, kOpaque, false},
      {"24 bits", 24, 0, 40, {}, kOpaque, false},
  };
  // Mixed alpha is 40 + 80x + 20y, for example 220 at (2, 1), so every pixel has a distinct alpha.
  auto alphaAt = [](Alphas a, int x, int y) -> uint32_t {
    return a == kOpaque ? 255 : a == kZero ? 0 : uint32_t(40 + 80 * x + 20 * y);
  };
  for (const Row& r : rows) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (topDown ? ", top-down" : ", bottom-up"));
      std::string pixels;
      for (int i = 0; i < kH; ++i) {
        // Bottom-up files store row kH - 1 first. Top-down files store row 0 first.
        const int y = topDown ? i : kH - 1 - i;
        std::string line;
        for (int x = 0; x < kW; ++x) {
          const uint32_t word = alphaAt(r.alphas, x, y) << 24 | rgb[y][x];
          // 24-bit rows keep only the first 3 little-endian bytes of each word, dropping alpha.
          line += r.bpp == 32 ? Le32(word) : Le32(word).substr(0, 3);
        }
        // Rounds the row up to a multiple of 4 bytes: 3 pixels * 3 bytes = 9 becomes 12.
        line.resize((line.size() + 3) & ~size_t(3), '\0');
        pixels += line;
      }
      std::string info = Le32(r.headerSize) + Le32(kW) + Le32(uint32_t(topDown ? -kH : kH)) +
                         Le16(1) + Le16(r.bpp) + Le32(r.compression) +
                         Le32(uint32_t(pixels.size())) + Le32(2835) + Le32(2835) + Le32(0) +
                         Le32(0);
      std::string masks;
      for (uint32_t m : r.masks) masks += Le32(m);
      // With a 124-byte header, the masks sit inside it right after the first 40 bytes, and the
      // rest is zero-filled. Otherwise any masks follow the 40-byte header.
      if (r.headerSize == 124) {
        info += masks;
        info.resize(124, '\0');
        masks.clear();
      }
      const uint32_t off = uint32_t(14 + info.size() + masks.size());
      const std::string file =
          "BM" + Le32(off + uint32_t(pixels.size())) + Le32(0) + Le32(off) + info + masks + pixels;

      bool alpha = false;
      const QImage read = ReadBmpBytes(file, &alpha);
      EXPECT_EQ(alpha, r.keepsAlpha);
      TBitmap bitmap;
      TMemoryStream stream(file);
      bitmap.LoadFromStream(stream);
      const QImage& shown = bitmap.Image();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // Only the rows marked keepsAlpha carry their alpha. Every other row must read back
          // fully opaque, both through ReadBmp and through TBitmap.
          const QRgb expected = (r.keepsAlpha ? alphaAt(r.alphas, x, y) : 255) << 24 | rgb[y][x];
          EXPECT_EQ(read.pixel(x, y), expected) << x << "," << y;
          EXPECT_EQ(shown.pixel(x, y), expected) << x << "," << y;
        }

      // An icon entry is the same bitmap, bottom-up, with twice the height and an AND mask
      // (its first row the bottom one) that clears the top-left pixel.
      if (topDown || r.compression != 0) continue;
      std::string entry = info;
      // Bytes 8 to 11 of the info header are the height. The icon entry doubles it to cover the
      // colour rows plus the mask rows.
      entry.replace(8, 4, Le32(2 * kH));
      // The AND mask has one 4-byte row per image row. The bottom row is 0, so nothing is masked
      // there. The top row's first byte is 0x80, whose high bit masks pixel x = 0.
      entry += masks + pixels + Le32(0) + Le32(0x80);
      TIcon icon;
      // Icon directory: reserved 0, type 1 and count 1. Then one 16-byte entry: width, height, 0
      // colours, reserved 0, 1 plane, the bit depth, the data size and offset 22, which is 6 + 16.
      TMemoryStream iconFile(Le16(0) + Le16(1) + Le16(1) + std::string{kW, kH, 0, 0} + Le16(1) +
                             Le16(r.bpp) + Le32(uint32_t(entry.size())) + Le32(22) + entry);
      icon.LoadFromStream(iconFile);
      const QImage& drawn = icon.Image();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          // The masked pixel reads as 0 only when the entry has no real alpha. With real alpha,
          // the expected value ignores the mask.
          const bool masked = !r.keepsAlpha && x == 0 && y == 0;
          const QRgb expected =
              masked ? 0u : (r.keepsAlpha ? alphaAt(r.alphas, x, y) : 255) << 24 | rgb[y][x];
          EXPECT_EQ(drawn.pixel(x, y), expected) << "icon " << x << "," << y;
        }
    }
  }
}

// Bit-field masks of every shape, in a version 5 file: the pixels read are the ones a save and a
// second load give.
TEST(BmpReader, BitFieldMasksSurviveASaveAndLoad) {
  // Builds a 4 x 3, 32-bit, compression 3 file. The four masks are placed in the 124-byte header.
  auto v5 = [](const std::array<uint32_t, 4>& masks, const std::string& pixels) {
    std::string info = Le32(124) + Le32(4) + Le32(3) + Le16(1) + Le16(32) + Le32(3) +
                       Le32(uint32_t(pixels.size())) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    for (uint32_t m : masks) info += Le32(m);
    info.resize(124, '\0');
    const uint32_t off = 14 + 124;
    return "BM" + Le32(off + uint32_t(pixels.size())) + Le32(0) + Le32(off) + info + pixels;
  };
  struct Row {
    const char* name;
    std::array<uint32_t, 4> masks;
    uint32_t firstPixel;
    QRgb expected;  // the top-left pixel (the first of the last stored row)
  } rows[] = {
      {"alpha in two runs",
       {0xFF0000, 0xFF00, 0xFF, 0xFF000040},
       0xC0123440,
       qRgba(0x12, 0x34, 0x40, 0xC0)},
      {"short alpha run",
       {0xFF0000, 0xFF00, 0xFF, 0xF0000000},
       0x80ABCDEF,
       qRgba(0xAB, 0xCD, 0xEF, 0x88)},
      {"colours in pieces",
       {0xFF0000, 0xF0F0, 0x0F0F, 0xFF000000},
       0x7F00A05F,
       qRgba(0, 0xA5, 0x0F, 0x7F)},
      {"alpha bits far apart, all clear",
       {0xFF0000, 0xFF00, 0xFE, 0x80000001},
       0x00FFFFFE,
       qRgba(0xFF, 0xFF, 0xFF, 0)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string pixels;
    uint32_t seed = 12345;
    for (int i = 0; i < 12; ++i) {
      // Filler pixels come from a linear congruential sequence. Index 8 is the first pixel of the
      // last stored row, which is the top-left pixel.
      seed = seed * 1103515245u + 12345u;
      // The last case keeps its alpha bits clear everywhere.
      pixels += Le32(i == 8 ? r.firstPixel : r.masks[3] == 0x80000001 ? seed & 0x7FFFFFFE : seed);
    }
    TBitmap bitmap;
    TMemoryStream file(v5(r.masks, pixels));
    bitmap.LoadFromStream(file);
    EXPECT_EQ(bitmap.Image().pixel(0, 0), r.expected);
    TMemoryStream saved;
    bitmap.SaveToStream(saved);
    saved.SetPosition(0);
    TBitmap again;
    again.LoadFromStream(saved);
    // Saving and reloading must give an image identical to the first load.
    EXPECT_EQ(again.Image(), bitmap.Image());
  }
}

TEST(FrameworkGraphics, JpegIconMetafile) {
  QImage picture(16, 8, QImage::Format_RGB32);
  picture.fill(qRgb(200, 40, 40));
  TBitmap bitmap;
  bitmap.SetImage(picture);
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  TMemoryStream file;
  jpeg.SaveToStream(file);
  // Four bytes after the JPEG check that loading stops at the end of the JPEG data.
  file.WriteString("tail");
  file.SetPosition(0);
  TJPEGImage back;
  back.LoadFromStream(file);
  EXPECT_EQ(back.Width(), 16);
  // JPEG is lossy, so red may differ from 200 by up to 4.
  EXPECT_NEAR(qRed(back.Image().pixel(5, 5)), 200, 4);
  EXPECT_EQ(file.Size() - file.Position(), 4);  // one JPEG read, the rest left
  // The JPEG start markers followed by garbage make the decoder fail. The message must begin with
  // "JPEG error: ", and the earlier 16-wide image is kept.
  TMemoryStream garbage(std::string("\xFF\xD8\xFF\xE0garbage", 11));
  try {
    back.LoadFromStream(garbage);
    ADD_FAILURE() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message().rfind("JPEG error: ", 0), 0u);
  }
  EXPECT_EQ(back.Width(), 16);

  // An icon with a 2 x 2 24-bit entry (AND mask clears one pixel) and a 4 x 4 PNG entry.
  const std::string dib =
      Le32(40) + Le32(2) + Le32(4) + Le16(1) + Le16(24) + std::string(24, '\0') +
      std::string("\x01\x02\x03\x04\x05\x06\0\0\x07\x08\x09\x0A\x0B\x0C\0\0", 16) +
      std::string("\x40\0\0\0\0\0\0\0", 8);
  // Builds a 6-byte directory plus 16 bytes per entry. Each entry's offset accumulates past the
  // data before it.
  auto icon = [](const std::vector<std::pair<int, std::string>>& entries) {
    std::string head = Le16(0) + Le16(1) + Le16(uint16_t(entries.size()));
    uint32_t at = uint32_t(6 + 16 * entries.size());
    std::string body;
    for (const auto& [side, data] : entries) {
      head += std::string{char(side), char(side), 0, 0} + Le16(1) + Le16(32) +
              Le32(uint32_t(data.size())) + Le32(at);
      at += uint32_t(data.size());
      body += data;
    }
    return head + body;
  };
  TIcon ico;
  TMemoryStream bmpIcon(icon({{2, dib}}));
  ico.LoadFromStream(bmpIcon);
  ASSERT_EQ(ico.Width(), 2);
  // The bottom row is stored first, so bytes 01 02 03 land at (0, 1) and read as 0xFF030201.
  EXPECT_EQ(ico.Image().pixel(0, 1), 0xFF030201u);
  EXPECT_EQ(ico.Image().pixel(1, 1), 0u);  // masked
  EXPECT_EQ(ico.Image().pixel(0, 0), 0xFF090807u);
  const std::string png = WriteWithLibpng(RandomImage(4, 4, 6, 8, 0, 5, false));
  TMemoryStream both(icon({{2, dib}, {4, png}}));
  ico.LoadFromStream(both);
  // With both entries present, the loaded image is the 4 x 4 PNG one.
  EXPECT_EQ(ico.Width(), 4);
  EXPECT_EQ(ico.Image().pixel(3, 3), ReadWithReferenceDecoder(png).argb[15]);
  // Cut to 30 bytes, the directory is intact but the image data is not. The load throws and the
  // 4-wide icon stays.
  TMemoryStream brokenIcon(icon({{2, dib}}).substr(0, 30));
  EXPECT_THROW(ico.LoadFromStream(brokenIcon), EInvalidGraphic);
  EXPECT_EQ(ico.Width(), 4);

  TMetafile meta;
  TMemoryStream any(std::string("x"));
  // A metafile load of this one-byte stream throws EInvalidGraphic.
  EXPECT_THROW(meta.LoadFromStream(any), EInvalidGraphic);
}

}  // namespace
}  // namespace kv::imaging
