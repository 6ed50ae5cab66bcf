// The TIFF and EPS readers on files from the tests' own writer: properties, pixels of each
// layout and compression, fax and ThunderScan strips assembled from their code tables, and
// damaged files with their messages.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "imaging/qt/FrameworkGraphics.h"
#include "imaging/qt/ImagingFormats.h"
#include "imaging/qt/TiffGraphic.h"
#include "imaging/tests/ErrorMessage.h"
#include "imaging/tests/TiffTestFiles.h"
#include "platform/ByteReader.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Graphic.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {
namespace {

using namespace tifftest;

QImage LoadTiff(const std::string& bytes, TTIFFGraphic* into = nullptr) {
  TTIFFGraphic local;
  TTIFFGraphic& g = into ? *into : local;
  TMemoryStream s(bytes);
  g.LoadFromStream(s);
  return g.Image();
}

TEST(TiffProperties, DirectoryValuesInBothByteOrders) {
  // A single SHORT width and a rational resolution in centimetres.
  std::vector<Tag> tags = Basic(300, 2, 1, 8, 1);
  tags.push_back({282, RATIONAL, {300, 1}});
  tags.push_back({283, RATIONAL, {150, 2}});
  tags.push_back({296, SHORT, {3}});
  for (bool mm : {false, true}) {
    SCOPED_TRACE(mm);
    const std::string file = Tiff(mm, tags, {std::string(600, '\0')});
    TTIFFGraphic g;
    TMemoryStream s(file);
    EXPECT_TRUE(g.CanLoad(s));
    EXPECT_EQ(s.Position(), 0);
    ASSERT_TRUE(g.ReadImageProperties(s, 0));
    const TImageProperties& p = g.ImageProperties();
    EXPECT_EQ(p.Width, 300u);
    EXPECT_EQ(p.Height, 2u);
    EXPECT_EQ(p.Version, 42u);
    EXPECT_EQ(bool(p.Options & ioBigEndian), mm);
    EXPECT_FLOAT_EQ(p.XResolution, 762.0f);
    EXPECT_FLOAT_EQ(p.YResolution, 190.5f);
    // No rows-per-strip tag: one strip of the whole height.
    EXPECT_EQ(p.RowsPerStrip, std::vector<uint32_t>{2});
    EXPECT_EQ(p.ColorScheme, csG);
    EXPECT_EQ(p.Compression, uint32_t(ctNone));
    EXPECT_FALSE(g.ReadImageProperties(s, 1));  // one directory only
  }
  EXPECT_FALSE(
      TTIFFGraphic().CanLoad(*std::make_unique<TMemoryStream>(std::string("II*\0\0\0\0\0", 8))));
}

TEST(TiffProperties, DirectoryChainsThatLoopOrLeaveTheStreamEnd) {
  // The directory names itself as the next one: asking for a later image ends, false.
  std::string file = Tiff(false, Basic(1, 1, 1, 8, 1), {"\x7F"});
  const uint32_t ifd = LoadU32LE(file.data() + 4);
  std::string self;
  Put(self, ifd, 4, false);
  const size_t nextAt = ifd + 2 + 8 * 12;
  file.replace(nextAt, 4, self);
  TTIFFGraphic g;
  TMemoryStream s(file);
  EXPECT_TRUE(g.ReadImageProperties(s, 0));
  EXPECT_FALSE(g.ReadImageProperties(s, 1000000));
  // A next directory beyond the stream.
  file.replace(nextAt, 4, std::string("\xFF\xFF\0\0", 4));
  TMemoryStream far(file);
  EXPECT_FALSE(g.ReadImageProperties(far, 1));
}

// A file of two directories: image 0 is 2 x 1 grey (10, 20), image 1 is 3 x 1 grey (30, 40,
// 50), each with its own strip.
std::string TwoImages() {
  std::string first = Tiff(false, Basic(2, 1, 1, 8, 1), {std::string("\x10\x20", 2)});
  if (first.size() % 2) first.push_back('\0');
  const uint32_t at = uint32_t(first.size());
  std::vector<Tag> second = Basic(3, 1, 1, 8, 1);
  second.push_back({273, LONG, {at + 8}});  // its strip follows its own header
  const std::string tail = Tiff(false, second, {std::string("\x30\x40\x50", 3)});
  const uint32_t ifd = LoadU32LE(tail.data() + 4);
  first = Tiff(false, Basic(2, 1, 1, 8, 1), {std::string("\x10\x20", 2)}, at + ifd);
  if (first.size() % 2) first.push_back('\0');
  return first + tail;
}

// An EPS file whose TIFF preview lies at `offset` (at least the 30 bytes of its header).
std::string Eps(const std::string& tiff, uint32_t offset = 30) {
  auto le32 = [](uint32_t v) {
    std::string out;
    Put(out, v, 4, false);
    return out;
  };
  std::string h = "\xC5\xD0\xD3\xC6" + le32(0) + le32(0) + le32(0) + le32(0) + le32(offset) +
                  le32(uint32_t(tiff.size())) + "\xFF\xFF";
  h.resize(std::max<size_t>(offset, 30), '%');
  return h + tiff;
}

// Reading properties, whatever it finds, leaves the stream where it was: asking for one image
// and then another reads both, and the stream decodes afterwards. So for the EPS reader, whose
// properties are its preview's.
TEST(TiffProperties, ReadingThemKeepsTheStreamWhereItWas) {
  std::vector<Tag> longList = Basic(1, 1, 1, 8, 1);
  longList.push_back({338, SHORT, {1, 1, 1, 1}});  // 8 bytes: it lies after the directory
  const std::string listPastTheEnd = Tiff(false, longList, {"\x01"});
  struct Case {
    const char* name;
    uint32_t index;
    bool found;
    uint32_t width;
  } cases[] = {
      {"image 0", 0, true, 2},
      {"image 1", 1, true, 3},
      {"past the last image", 2, false, 0},
  };
  const std::string prefix = "prefix";  // the file need not start the stream
  for (bool eps : {false, true}) {
    const std::string file = prefix + (eps ? Eps(TwoImages(), 40) : TwoImages());
    std::unique_ptr<TTIFFGraphic> g =
        eps ? std::make_unique<TEPSGraphic>() : std::make_unique<TTIFFGraphic>();
    TMemoryStream s(file);
    s.SetPosition(int64_t(prefix.size()));
    // Each image in turn, then back to the first, on the one stream.
    for (const Case& c : {cases[0], cases[1], cases[2], cases[0]}) {
      SCOPED_TRACE(std::string(eps ? "EPS, " : "TIFF, ") + c.name);
      EXPECT_EQ(g->ReadImageProperties(s, c.index), c.found);
      EXPECT_EQ(s.Position(), int64_t(prefix.size()));
      if (c.found) {
        EXPECT_EQ(g->ImageProperties().Width, c.width);
      }
    }
    SCOPED_TRACE(eps ? "EPS" : "TIFF");
    QImage image;
    ASSERT_NO_THROW(g->LoadFromStream(s));
    image = g->Image();
    ASSERT_EQ(image.width(), 2);
    EXPECT_EQ(image.pixel(1, 0), qRgb(0x20, 0x20, 0x20));
  }
  // Files the properties read refuses, by returning false or on a value beyond the stream.
  std::string cut = listPastTheEnd.substr(0, listPastTheEnd.size() - 4);
  std::string badVersion = TwoImages();
  badVersion[2] = 43;
  for (const auto& [name, file] :
       {std::pair<std::string, std::string>{"not a TIFF", "GIF89a and more"},
        {"version 43", badVersion},
        {"width 0", Tiff(false, Basic(0, 1, 1, 8, 1), {"\x01"})},
        {"a list beyond the stream", cut},
        {"a directory beyond the stream", TwoImages().substr(0, 20)}}) {
    for (bool eps : {false, true}) {
      SCOPED_TRACE(name + (eps ? ", EPS" : ""));
      const std::string bytes = prefix + (eps ? Eps(file) : file);
      std::unique_ptr<TTIFFGraphic> g =
          eps ? std::make_unique<TEPSGraphic>() : std::make_unique<TTIFFGraphic>();
      TMemoryStream s(bytes);
      s.SetPosition(int64_t(prefix.size()));
      bool found = true;
      EXPECT_NO_THROW(found = g->ReadImageProperties(s, 0));
      EXPECT_FALSE(found);
      EXPECT_EQ(s.Position(), int64_t(prefix.size()));
    }
  }
  // An EPS header that is not one, and a preview offset into the header.
  for (const std::string& bad :
       {"\xC5\xD0\xD3\xC7" + Eps(TwoImages()).substr(4), Eps(TwoImages()).replace(20, 1, "\x0A")}) {
    TEPSGraphic g;
    TMemoryStream s(bad);
    EXPECT_FALSE(g.ReadImageProperties(s, 0));
    EXPECT_EQ(s.Position(), 0);
  }
}

TEST(TiffPixels, LayoutsAndCompressions) {
  struct Row {
    const char* name;
    bool mm;
    std::vector<Tag> tags;
    std::vector<std::string> strips;
    std::vector<QRgb> expected;  // the first row's pixels
    TPixelFormat format;
  };
  const std::string rgb = "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0";  // 2 x 2
  std::vector<Tag> twoStrips = Basic(2, 2, 3, 8, 2);
  twoStrips.push_back({278, SHORT, {1}});
  std::vector<Tag> palette = Basic(2, 1, 1, 4, 3);
  std::vector<uint32_t> map(48, 0);
  map[1] = 0x1234;       // red of entry 1
  map[16 + 1] = 0xFF00;  // green of entry 1
  map[32 + 2] = 0xABCD;  // blue of entry 2
  palette.push_back({320, SHORT, map});
  std::vector<Tag> deflate = Basic(3, 1, 3, 8, 2, 8);
  deflate.push_back({317, SHORT, {2}});
  std::vector<Tag> deflate16 = Basic(2, 1, 1, 16, 1, 8);
  deflate16.push_back({317, SHORT, {2}});
  std::vector<Tag> reversed = Basic(8, 1, 1, 1, 1);
  reversed.push_back({266, SHORT, {2}});
  std::vector<Tag> rgba = Basic(1, 1, 4, 8, 2);
  rgba.push_back({338, SHORT, {2}});
  std::vector<Tag> planar = Basic(2, 1, 3, 8, 2);
  planar.push_back({284, SHORT, {2}});
  Row rows[] = {
      {"rgb",
       false,
       Basic(2, 2, 3, 8, 2),
       {rgb},
       {qRgb(0x10, 0x20, 0x30), qRgb(0x40, 0x50, 0x60)},
       pf24bit},
      {"rgb in strips of one row, MM",
       true,
       twoStrips,
       {rgb.substr(0, 6), rgb.substr(6)},
       {qRgb(0x10, 0x20, 0x30), qRgb(0x40, 0x50, 0x60)},
       pf24bit},
      {"min-is-white grey",
       false,
       Basic(2, 1, 1, 8, 0),
       {std::string("\x00\xFF", 2)},
       {qRgb(255, 255, 255), qRgb(0, 0, 0)},
       pf8bit},
      {"palette with a 16-bit colour map",
       false,
       palette,
       {"\x12"},
       {qRgb(0x12, 0xFF, 0), qRgb(0, 0, 0xAB)},
       pf4bit},
      {"16-bit grey, MM",
       true,
       Basic(2, 1, 1, 16, 1),
       {"\xAB\xCD\x01\x02"},
       {qRgb(0xAB, 0xAB, 0xAB), qRgb(1, 1, 1)},
       pf8bit},
      {"PackBits",
       false,
       Basic(3, 1, 1, 8, 1, 32773),
       {"\x80\xFE\x11\x80"},
       {qRgb(0x11, 0x11, 0x11), qRgb(0x11, 0x11, 0x11)},
       pf8bit},
      {"deflate, predictor 2",
       false,
       deflate,
       {Deflated("\x10\x20\x30\x01\x01\x01\xFF\x00\x10")},
       {qRgb(0x10, 0x20, 0x30), qRgb(0x11, 0x21, 0x31)},
       pf24bit},
      {"deflate, predictor 2, 16 bits",
       false,
       deflate16,
       {Deflated("\x40\x40\x01\x01")},
       {qRgb(0x40, 0x40, 0x40), qRgb(0x41, 0x41, 0x41)},
       pf8bit},
      {"fill order 2", false, reversed, {"\x01"}, {qRgb(255, 255, 255), qRgb(0, 0, 0)}, pf1bit},
      {"rgb with alpha",
       false,
       rgba,
       {"\x10\x20\x30\x80"},
       {qRgba(0x10, 0x20, 0x30, 0x80)},
       pf32bit},
      {"separate planes",
       false,
       planar,
       {"\x10\x11", "\x20\x21", "\x30\x31"},
       {qRgb(0x10, 0x20, 0x30), qRgb(0x11, 0x21, 0x31)},
       pf24bit},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTIFFGraphic g;
    QImage image;
    ASSERT_NO_THROW(image = LoadTiff(Tiff(r.mm, r.tags, r.strips), &g));
    EXPECT_EQ(g.PixelFormat(), r.format);
    for (size_t x = 0; x < r.expected.size(); ++x)
      EXPECT_EQ(image.pixel(int(x), 0), r.expected[x]) << x;
  }
}

// Uncompressed strips without byte counts take their sizes from the rows, in one strip or
// several; a strip the stream does not hold whole is still a short file.
TEST(TiffPixels, UncompressedStripsWithoutByteCounts) {
  const std::string rgb = "\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0";  // 2 x 2
  std::vector<Tag> one = Basic(2, 2, 3, 8, 2);
  one.push_back({279, LONG, {}});
  std::vector<Tag> two = one;
  two.push_back({278, SHORT, {1}});
  for (bool mm : {false, true}) {
    SCOPED_TRACE(mm);
    for (const std::string& file :
         {Tiff(mm, one, {rgb}), Tiff(mm, two, {rgb.substr(0, 6), rgb.substr(6)})}) {
      ASSERT_EQ(file.find(std::string(mm ? "\x01\x17" : "\x17\x01", 2)), std::string::npos);
      QImage image;
      ASSERT_NO_THROW(image = LoadTiff(file));
      EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
      EXPECT_EQ(image.pixel(1, 1), qRgb(0xA0, 0xB0, 0xC0));
    }
    // The strip's last byte is missing.
    std::vector<Tag> cut = one;
    cut.push_back({273, LONG, {uint32_t(Tiff(mm, one, {rgb}).size()) - 11}});
    EXPECT_EQ(Message([&] { LoadTiff(Tiff(mm, cut, {rgb})); }),
              "Stream read error in TIF/TIFF file.");
  }
}

TEST(TiffPixels, SubsampledYCbCrInBothByteOrders) {
  // Units of h x v luma samples, then Cb and Cr. The second unit's Cr of 255 adds 178 to red.
  struct Row {
    uint32_t h, v;
    std::string data;
    int width, height;
  } rows[] = {
      {2, 1, std::string("\x10\x20\x80\x80\x30\x40\x80\xFF", 8), 4, 1},
      {2, 2, std::string("\x10\x20\x50\x60\x80\x80\x30\x40\x20\x21\x80\xFF", 12), 4, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.v);
    QImage images[2];
    for (bool mm : {false, true}) {
      std::vector<Tag> tags = Basic(uint32_t(r.width), uint32_t(r.height), 3, 8, 6);
      tags.push_back({530, SHORT, {r.h, r.v}});
      ASSERT_NO_THROW(images[mm] = LoadTiff(Tiff(mm, tags, {r.data})));
    }
    EXPECT_EQ(images[0], images[1]);
    const QImage& image = images[0];
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x10, 0x10));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0x20, 0x20, 0x20));
    EXPECT_EQ(qRed(image.pixel(2, 0)), 0x30 + 178);
    EXPECT_EQ(qBlue(image.pixel(3, 0)), 0x40);
    if (r.v == 2) {
      EXPECT_EQ(image.pixel(1, 1), qRgb(0x60, 0x60, 0x60));
      EXPECT_EQ(qRed(image.pixel(3, 1)), 0x21 + 178);
    }
  }
}

// Units of subsampled YCbCr differenced as libtiff writes them: in pieces of a unit row divided
// by the vertical subsampling, three samples apart.
std::string DifferencedUnits(std::string units, uint32_t unitRowBytes, uint32_t v) {
  const size_t piece = unitRowBytes / v;
  for (size_t at = 0; at < units.size(); at += piece) {
    const size_t n = std::min(piece, units.size() - at);
    for (size_t i = n; i-- > 3;) units[at + i] = char(units[at + i] - units[at + i - 3]);
  }
  return units;
}

struct SubsampledCase {
  uint32_t w, h, sh, sv;
};
constexpr SubsampledCase kSubsampledCases[] = {{4, 4, 2, 2}, {5, 3, 2, 1}, {64, 64, 2, 2},
                                               {7, 5, 4, 2}, {1, 1, 4, 4}, {3, 7, 4, 4}};

std::string SubsampledUnits(const SubsampledCase& c) {
  const uint32_t units = (c.w + c.sh - 1) / c.sh, unitRows = (c.h + c.sv - 1) / c.sv;
  std::string data(size_t(units) * unitRows * (c.sh * c.sv + 2), '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 37 + 11);
  return data;
}

std::vector<Tag> SubsampledTags(const SubsampledCase& c, uint32_t compression) {
  std::vector<Tag> tags = Basic(c.w, c.h, 3, 8, 6, compression);
  tags.push_back({530, SHORT, {c.sh, c.sv}});
  if (compression == 8) tags.push_back({317, SHORT, {2}});
  return tags;
}

TEST(TiffPixels, SubsampledYCbCrWithHorizontalDifferencing) {
  for (const SubsampledCase& c : kSubsampledCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.sh) +
                 "x" + std::to_string(c.sv));
    const std::string units = SubsampledUnits(c);
    const uint32_t unitRowBytes = (c.w + c.sh - 1) / c.sh * (c.sh * c.sv + 2);
    const std::string plain = Tiff(false, SubsampledTags(c, 1), {units});
    const std::string predicted =
        Tiff(false, SubsampledTags(c, 8), {Deflated(DifferencedUnits(units, unitRowBytes, c.sv))});
    QImage expected, image;
    ASSERT_NO_THROW(expected = LoadTiff(plain));
    ASSERT_NO_THROW(image = LoadTiff(predicted));
    EXPECT_EQ(image, expected);
    // The EPS reader hands its preview to the same code.
    std::string eps = "\xC5\xD0\xD3\xC6" + std::string(16, '\0');
    for (uint32_t v : {30u, uint32_t(predicted.size())}) Put(eps, v, 4, false);
    eps += "\xFF\xFF" + predicted;
    TEPSGraphic g;
    TMemoryStream s(eps);
    ASSERT_NO_THROW(g.LoadFromStream(s));
    EXPECT_EQ(g.Image(), expected);
  }
}

TEST(TiffPixels, FaxAndThunderScanStrips) {
  // Width 8, min-is-white. "1000 11 1000" is white 3, black 2, white 3; "10011" a white row.
  // Group 3 in two dimensions: V0 three times repeats the row above; VR1, V0, V0 moves the
  // black run's start one to the right.
  const std::string row = "1000 11 1000", white = "10011", eol = "000000000001";
  struct Row {
    const char* name;
    uint32_t compression, options;
    std::string strip;
    std::vector<std::string> rows;
  } rows[] = {
      {"fax run-length", 2, 0, Bits(white + "000" + row), {"WWWWWWWW", "WWWBBWWW"}},
      {"fax run-length, word-aligned",
       32771,
       0,
       Bits(white + "00000000000" + row),
       {"WWWWWWWW", "WWWBBWWW"}},
      {"group 3, one dimension", 3, 0, Bits(eol + row + eol + white), {"WWWBBWWW", "WWWWWWWW"}},
      {"group 3, two dimensions",
       3,
       1,
       Bits(eol + "1" + row + eol + "0" + "1 1 1" + eol + "0" + "011 1 1"),
       {"WWWBBWWW", "WWWBBWWW", "WWWWBWWW"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<Tag> tags = Basic(8, uint32_t(r.rows.size()), 1, 1, 0, r.compression);
    tags.push_back({292, LONG, {r.options}});
    QImage image;
    ASSERT_NO_THROW(image = LoadTiff(Tiff(false, tags, {r.strip})));
    for (size_t y = 0; y < r.rows.size(); ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(qRed(image.pixel(x, int(y))), r.rows[y][size_t(x)] == 'B' ? 0 : 255)
            << x << "," << y;
  }
  // A strip of nothing but zero bits ends without a row decoded (and without a hang).
  std::vector<Tag> empty = Basic(8, 4, 1, 1, 0, 3);
  EXPECT_NO_THROW(LoadTiff(Tiff(false, empty, {std::string(64, '\0')})));

  // ThunderScan, 4-bit grey: a raw 5, deltas +1 and -1 (and a skip), a run of one.
  QImage thunder = LoadTiff(Tiff(false, Basic(4, 1, 1, 4, 1, 32809), {"\xC5\x5E\x01"}));
  const int grey[] = {5, 6, 5, 5};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(qRed(thunder.pixel(x, 0)), grey[x] * 17) << x;
}

TEST(TiffPixels, JpegStrips) {
  // Our JPEG writer's stream as the strip of a YCbCr file: the colours come back within the
  // losses of JPEG.
  TBitmap solid;
  solid.SetPixelFormat(pf24bit);
  solid.SetSize(16, 8);
  solid.Canvas()->Brush.Color = TColor(0x3080C0);  // red C0, green 80, blue 30
  solid.Canvas()->FillRect({0, 0, 16, 8});
  TJPEGImage jpeg;
  jpeg.Assign(&solid);
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  std::vector<Tag> tags = Basic(16, 8, 3, 8, 6, 7);
  QImage image;
  ASSERT_NO_THROW(image = LoadTiff(Tiff(false, tags, {std::string(stream.View())})));
  const QRgb p = image.pixel(5, 5);
  EXPECT_NEAR(qRed(p), 0xC0, 4);
  EXPECT_NEAR(qGreen(p), 0x80, 4);
  EXPECT_NEAR(qBlue(p), 0x30, 4);
}

TEST(TiffErrors, DamagedAndRefusedFilesWithTheirTexts) {
  const std::string invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";
  const std::string readError = "Stream read error in TIF/TIFF file.";
  std::vector<Tag> lzw = Basic(1, 1, 1, 8, 1, 5);
  std::vector<Tag> tiled = Basic(1, 1, 1, 8, 1);
  tiled.push_back({322, SHORT, {16}});
  tiled.push_back({323, SHORT, {16}});
  std::vector<Tag> past = Basic(1, 1, 1, 8, 1);
  past.push_back({273, LONG, {100000}});
  std::vector<Tag> uneven = Basic(1, 2, 1, 8, 1);
  uneven.push_back({278, SHORT, {1}});
  uneven.push_back({279, LONG, {1}});
  uneven.push_back({273, LONG, {8, 9}});
  std::vector<Tag> shortMap = Basic(1, 1, 1, 8, 3);
  shortMap.push_back({320, SHORT, std::vector<uint32_t>(3 * 255, 0)});
  std::vector<Tag> predictor = Basic(2, 1, 1, 4, 1, 8);
  predictor.push_back({317, SHORT, {2}});
  std::vector<Tag> noSubsampling = Basic(4, 2, 3, 8, 6);
  noSubsampling.push_back({530, SHORT, {0, 1}});
  std::string manyEntries = Tiff(false, Basic(1, 1, 1, 8, 1), {"\x01"});
  manyEntries[manyEntries.size() - 8 * 12 - 4 - 2] = char(0xFF);  // the entry count
  struct Row {
    const char* name;
    std::string file;
    std::string message;
    bool foundBeforeTheBitmapChanged = true;
  } rows[] = {
      {"not a TIFF", "GIF89a and more", invalid},
      {"width 0", Tiff(false, Basic(0, 1, 1, 8, 1), {"\x01"}), invalid},
      {"LZW", Tiff(false, lzw, {"\x01"}),
       "Cannot load image. The compression scheme is LZW not supported for TIF/TIFF files."},
      {"group 4", Tiff(false, Basic(1, 1, 1, 1, 0, 4), {"\x01"}),
       "Cannot load image. The compression scheme is fax group 4 not supported for TIF/TIFF "
       "files."},
      {"tiled", Tiff(false, tiled, {"\x01"}),
       "Cannot load image. Tiled images are not supported for TIF/TIFF files."},
      {"strip offset past the end", Tiff(false, past, {"\x01"}), readError},
      {"offsets and counts differ in number", Tiff(false, uneven, {"\x01"}), readError},
      {"colour map too short", Tiff(false, shortMap, {"\x01"}),
       "Cannot load image. Palette in TIF/TIFF file is invalid."},
      {"predictor on 4-bit samples", Tiff(false, predictor, {Deflated("\x01")}),
       "Cannot load image. Horizontal differencing of 4-bit samples is not supported for TIF/TIFF "
       "files."},
      {"entries beyond the stream", manyEntries, readError},
      {"grey JPEG with three samples", Tiff(false, Basic(4, 2, 3, 8, 1, 7), {""}),
       "Cannot load image. 3 samples per pixel with JPEG are not supported for TIF/TIFF files."},
      {"RGB JPEG with four samples", Tiff(false, Basic(4, 2, 4, 8, 2, 7), {""}),
       "Cannot load image. 4 samples per pixel with JPEG are not supported for TIF/TIFF files."},
      {"YCbCr subsampled by 0", Tiff(false, noSubsampling, {std::string(12, '\x80')}),
       "Cannot load image. This colour format (Subsampling value is invalid. Allowed are 1, 2 and "
       "4.) is not supported for TIF/TIFF files."},
      {"damaged deflate data", Tiff(false, Basic(1, 1, 1, 8, 1, 8), {"\x78\x9C\xFF\xFF"}), invalid,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTIFFGraphic g;
    g.SetSize(3, 3);
    EXPECT_EQ(Message([&] { LoadTiff(r.file, &g); }), r.message);
    EXPECT_EQ(g.Width(), r.foundBeforeTheBitmapChanged ? 3 : 1);
  }
}

TEST(TiffProgress, ReportsEachPercentAndTheEnd) {
  TTIFFGraphic g;
  std::vector<int> percents;
  std::string text;
  g.OnProgress = TProgressEvent::FromCallable(
      [&](TObject*, TProgressStage stage, uint8_t percent, const std::string& message) {
        if (stage == psRunning) percents.push_back(percent);
        if (stage == psEnding) percents.push_back(-int(percent));
        text = message;
      });
  LoadTiff(Tiff(false, Basic(1, 4, 1, 8, 1), {"\x01\x02\x03\x04"}), &g);
  EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, -100}));
  EXPECT_EQ(text, "Transfering...");
}

TEST(EpsPreview, HeaderChecksAndThePreview) {
  const std::string tiff = Tiff(false, Basic(2, 1, 1, 8, 1), {std::string("\x00\xFF", 2)});
  auto eps = [&](uint32_t offset, const std::string& magic = "\xC5\xD0\xD3\xC6") {
    std::string h = magic;
    auto le32 = [](uint32_t v) {
      std::string out;
      Put(out, v, 4, false);
      return out;
    };
    h += le32(0) + le32(0) + le32(0) + le32(0) + le32(offset) + le32(uint32_t(tiff.size())) +
         "\xFF\xFF";
    h.resize(std::max<size_t>(offset, 30), '%');
    return h + tiff;
  };
  TEPSGraphic g;
  TMemoryStream good(eps(64));
  EXPECT_TRUE(g.CanLoad(good));
  g.LoadFromStream(good);
  EXPECT_EQ(g.Width(), 2);
  EXPECT_EQ(g.Image().pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(Message([&] {
              TMemoryStream s(eps(64, "\xC5\xD0\xD3\xC7"));
              g.LoadFromStream(s);
            }),
            "Cannot load image. Invalid or unexpected EPS image format.");
  // A preview right after the header is one both ways.
  TMemoryStream adjoining(eps(30));
  EXPECT_TRUE(g.CanLoad(adjoining));
  g.LoadFromStream(adjoining);
  EXPECT_EQ(g.Image().pixel(1, 0), qRgb(255, 255, 255));
  TMemoryStream back(eps(10));
  EXPECT_FALSE(g.CanLoad(back));
  EXPECT_EQ(Message([&] { g.LoadFromStream(back); }),
            "Cannot load image. Invalid or unexpected EPS image format.");
}

// Files that libtiff's tools make from a known picture read to its pixels. The tools are part of
// the test set-up: without them the test fails.
TEST(TiffCrossCheck, FilesOfLibtiffsTools) {
  ASSERT_EQ(std::system("command -v tiffcp >/dev/null 2>&1"), 0)
      << "tiffcp is missing: install the Debian package libtiff-tools";
  const std::string dir = ::testing::TempDir() + "kv_tiffcp_";
  auto write = [](const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  auto load = [](const std::string& path) {
    TTIFFGraphic g;
    g.LoadFromFile(path);
    return g.Image().convertToFormat(QImage::Format_RGB32);
  };
  // A colour picture (smooth, so that JPEG keeps it close) and a bilevel one.
  const int w = 37, h = 21;
  std::string rgb, bits;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb += {char(x * 6), char(y * 12), char(128 + x - y)};
  for (int y = 0; y < h; ++y)
    for (int b = 0; b < (w + 7) / 8; ++b)
      bits += char(((y * 7 + b * 13) % 5 == 0) ? 0xF0 : (y % 3 ? 0x0F : 0x00));
  write(dir + "rgb.tif", Tiff(false, Basic(w, h, 3, 8, 2), {rgb}));
  write(dir + "bw.tif", Tiff(false, Basic(w, h, 1, 1, 0), {bits}));
  const QImage colour = load(dir + "rgb.tif"), bilevel = load(dir + "bw.tif");
  struct {
    const char* options;
    const char* source;
    int tolerance;
  } rows[] = {{"-c none -B", "rgb", 0},     {"-c packbits", "rgb", 0},    {"-c zip:p2", "rgb", 0},
              {"-c zip -r 5 -B", "rgb", 0}, {"-c jpeg", "rgb", 12},       {"-c g3", "bw", 0},
              {"-c g3:2d", "bw", 0},        {"-c g3:2d:fill -B", "bw", 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.options);
    const std::string out = dir + "out.tif";
    ASSERT_EQ(std::system(("tiffcp " + std::string(r.options) + " " + dir + r.source + ".tif " +
                           out + " 2>/dev/null")
                              .c_str()),
              0);
    QImage image;
    ASSERT_NO_THROW(image = load(out));
    const QImage& expected = std::string(r.source) == "rgb" ? colour : bilevel;
    ASSERT_EQ(image.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, r.tolerance);
  }
  // Kinds we refuse, with their texts.
  for (const auto& [options, text] :
       {std::pair<std::string, std::string>{"-c lzw", "The compression scheme is LZW"},
        {"-c g4", "The compression scheme is fax group 4"},
        {"-t", "Tiled images are"}}) {
    const std::string out = dir + "refused.tif";
    ASSERT_EQ(
        std::system(("tiffcp " + options + " " + dir + "bw.tif " + out + " 2>/dev/null").c_str()),
        0);
    EXPECT_EQ(Message([&] { load(out); }),
              "Cannot load image. " + text + " not supported for TIF/TIFF files.");
  }
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string ReadBytes(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | (b >> i & 1));
  return r;
}

// Fax pictures of either photometric value read as libtiff reads them. Fax data codes white
// runs the same way whatever the photometric value, which only tells what a 0 bit shows. The
// group 3 files come from libtiff's tools (one and two dimensions, end-of-line codes plain and
// byte-aligned, either fill order); the run-length kinds, which the tools do not write, are
// strips made of their codes. libtiff's reading of each is tiff2rgba's RGB file; a word-aligned
// strip is held to libtiff's reading of its byte-aligned twin, since libtiff loses the rows of
// one whenever its look-ahead has taken a byte of the next word. libtiff's tools are part of the
// test set-up.
TEST(TiffCrossCheck, FaxOfEitherPhotometricAsLibtiffReadsIt) {
  ASSERT_EQ(std::system("command -v tiffcp >/dev/null 2>&1 && "
                        "command -v tiff2rgba >/dev/null 2>&1"),
            0)
      << "tiffcp or tiff2rgba is missing: install the Debian package libtiff-tools";
  const std::string dir = ::testing::TempDir() + "kv_fax_";
  struct Case {
    std::string name;
    std::string file;
    std::string libtiffReads;  // the file whose reading by libtiff ours must match
  };
  std::vector<Case> cases;
  // Pictures as min-is-white bits (1 is black); a min-is-black file holds them inverted.
  std::string marks;
  const int marksWidth = 37, marksHeight = 21;
  for (int y = 0; y < marksHeight; ++y)
    for (int b = 0; b < (marksWidth + 7) / 8; ++b)
      marks += char(((y * 7 + b * 13) % 5 == 0) ? 0xF0 : (y % 3 ? 0x0F : 0x3C));
  const struct {
    const char* name;
    uint32_t w, h;
    std::string bits;
  } pictures[] = {{"black 4, white 4", 8, 1, "\xF0"}, {"marks", marksWidth, marksHeight, marks}};
  for (uint32_t photometric : {0u, 1u}) {
    const std::string ph = photometric == 0 ? "min-is-white" : "min-is-black";
    for (const auto& picture : pictures) {
      std::string bits = picture.bits;
      if (photometric == 1)
        for (char& c : bits) c = char(~c);
      const std::string source = dir + "source.tif", out = dir + "tools.tif";
      WriteBytes(source, Tiff(false, Basic(picture.w, picture.h, 1, 1, photometric), {bits}));
      for (const char* coding : {"g3", "g3:2d", "g3:fill", "g3:2d:fill"})
        for (const char* fill : {"msb2lsb", "lsb2msb"}) {
          const std::string options = std::string("-c ") + coding + " -f " + fill;
          ASSERT_EQ(std::system(
                        ("tiffcp " + options + " " + source + " " + out + " 2>/dev/null").c_str()),
                    0)
              << options;
          const std::string file = ReadBytes(out);
          cases.push_back({ph + ", " + picture.name + ", " + options, file, file});
        }
    }
    // Width 8: white 3, black 2, white 3; all white; black 4, white 4 (a white run of 0 first).
    const std::vector<std::string> rows = {"1000 11 1000", "10011", "00110101 011 1011"};
    for (bool lsbFirst : {false, true}) {
      std::string twin;
      for (uint32_t compression : {2u, 32771u}) {
        std::string text;
        const size_t align = compression == 2 ? 8 : 16;
        for (std::string row : rows) {
          std::erase(row, ' ');
          row.resize((row.size() + align - 1) / align * align, '0');
          text += row;
        }
        std::string strip = Bits(text);
        std::vector<Tag> tags = Basic(8, uint32_t(rows.size()), 1, 1, photometric, compression);
        if (lsbFirst) {
          for (char& c : strip) c = char(Reversed(uint8_t(c)));
          tags.push_back({266, SHORT, {2}});
        }
        const std::string file = Tiff(false, tags, {strip});
        if (compression == 2) twin = file;
        cases.push_back({ph + ", compression " + std::to_string(compression) +
                             (lsbFirst ? ", fill order 2" : ""),
                         file, twin});
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fax = dir + "fax.tif", rgb = dir + "rgb.tif";
    WriteBytes(fax, c.libtiffReads);
    std::remove(rgb.c_str());
    ASSERT_EQ(std::system(("tiff2rgba -c none -n " + fax + " " + rgb + " 2>/dev/null").c_str()), 0);
    QImage ours, libtiffs;
    ASSERT_NO_THROW(ours = LoadTiff(c.file).convertToFormat(QImage::Format_RGB32));
    ASSERT_NO_THROW(libtiffs = LoadTiff(ReadBytes(rgb)).convertToFormat(QImage::Format_RGB32));
    ASSERT_EQ(ours.size(), libtiffs.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
      for (int x = 0; x < ours.width(); ++x) differing += ours.pixel(x, y) != libtiffs.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// The strips of subsampled YCbCr with a predictor, as libtiff undoes the differencing, are the
// units our test writer differenced. libtiff's tools are part of the test set-up.
TEST(TiffCrossCheck, SubsampledPredictorAsLibtiffReadsIt) {
  ASSERT_EQ(std::system("command -v tiffinfo >/dev/null 2>&1"), 0)
      << "tiffinfo is missing: install the Debian package libtiff-tools";
  const std::string path = ::testing::TempDir() + "kv_ycbcr_predictor.tif";
  for (const SubsampledCase& c : kSubsampledCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::string units = SubsampledUnits(c);
    const uint32_t unitRowBytes = (c.w + c.sh - 1) / c.sh * (c.sh * c.sv + 2);
    // libtiff refuses pieces that are not whole pixels of three samples.
    if (unitRowBytes % c.sv != 0 || unitRowBytes / c.sv % 3 != 0) continue;
    const std::string file =
        Tiff(false, SubsampledTags(c, 8), {Deflated(DifferencedUnits(units, unitRowBytes, c.sv))});
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    FILE* dump = popen(("tiffinfo -d " + path + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;) text.append(buffer, n);
    pclose(dump);
    // The hexadecimal bytes after "Strip 0:".
    const size_t at = text.find("Strip 0:");
    ASSERT_NE(at, std::string::npos);
    std::string strip;
    std::istringstream hex(text.substr(at + 8));
    for (std::string word; hex >> word && word.size() == 2;)
      strip.push_back(char(std::stoi(word, nullptr, 16)));
    EXPECT_EQ(strip, units);
  }
}

TEST(TiffRegistry, OpensThroughThePicture) {
  RegisterImagingFormats();
  const std::string path = ::testing::TempDir() + "kv_strip.TIF";
  const std::string bytes = Tiff(true, Basic(2, 1, 3, 8, 2), {"\x01\x02\x03\x04\x05\x06"});
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  TPicture picture;
  picture.LoadFromFile(path);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TTIFFGraphic");
  EXPECT_EQ(picture.Bitmap()->Image().pixel(1, 0), qRgb(4, 5, 6));
}

}  // namespace
}  // namespace kv::imaging
