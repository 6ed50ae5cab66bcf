// The further raster readers on files from the tests' own small writers, and the Targa writer.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "imaging/formats/Decoders.h"
#include "imaging/qt/ImagingFormats.h"
#include "imaging/qt/RasterGraphics.h"
#include "imaging/tests/ErrorMessage.h"
#include "imaging/tests/LargestAllocation.h"
#include "platform/ByteWriter.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {
namespace {

using namespace std::string_literals;

std::string Le16(uint32_t v) {
  TByteWriter w;
  w.U16LE(uint16_t(v));
  return w.Take();
}
std::string Be16(uint32_t v) {
  TByteWriter w;
  w.U16BE(uint16_t(v));
  return w.Take();
}
std::string Be32(uint32_t v) {
  TByteWriter w;
  w.U32BE(v);
  return w.Take();
}

template <class G>
QImage Load(G& g, const std::string& bytes) {
  TMemoryStream s(bytes);
  g.LoadFromStream(s);
  return g.Image();
}

std::string Targa(uint8_t type, uint8_t size, uint32_t w, uint32_t h, uint8_t descriptor,
                  const std::string& body, const std::string& map = "", uint8_t mapDepth = 24) {
  const uint32_t entries = map.empty() ? 0 : uint32_t(map.size() / ((mapDepth + 7) / 8));
  std::string out{char(0), char(map.empty() ? 0 : 1), char(type)};
  out += Le16(0) + Le16(entries) + char(map.empty() ? 0 : mapDepth) + Le16(0) + Le16(0) + Le16(w) +
         Le16(h) + char(size) + char(descriptor);
  return out + map + body;
}

std::string Pcx(uint8_t first, uint8_t bits, uint8_t planes, uint32_t w, uint32_t h,
                uint32_t bytesPerLine, bool rle, const std::string& body) {
  std::string out(128, '\0');
  out[0] = char(first);
  out[1] = 5;
  out[2] = char(rle ? 1 : 0);
  out[3] = char(bits);
  out.replace(8, 4, Le16(w - 1) + Le16(h - 1));
  out.replace(12, 4, Le16(72) + Le16(96));
  out[65] = char(planes);
  out.replace(66, 2, Le16(bytesPerLine));
  return out + body;
}

std::string Sgi(uint8_t storage, uint32_t w, uint32_t h, uint32_t z, const std::string& body) {
  std::string out =
      Be16(474) + char(storage) + char(1) + Be16(z == 1 ? 2 : 3) + Be16(w) + Be16(h) + Be16(z);
  out.resize(512, '\0');
  return out + body;
}

std::string Psd(uint32_t channels, uint32_t w, uint32_t h, uint32_t mode, uint32_t compression,
                const std::string& body, const std::string& modeData = "") {
  return "8BPS" + Be16(1) + std::string(6, '\0') + Be16(channels) + Be32(h) + Be32(w) + Be16(8) +
         Be16(mode) + Be32(uint32_t(modeData.size())) + modeData + Be32(0) + Be32(0) +
         Be16(compression) + body;
}

std::string Autodesk(uint32_t w, uint32_t h, const std::string& palette, const std::string& body) {
  std::string out = Le16(0x9119) + Le16(w) + Le16(h) + Le16(0) + Le16(0) + char(8) + char(0);
  out.resize(32, '\0');
  return out + palette + body;
}

std::string Pcd(uint8_t rotation, bool overview = false) {
  std::string out(6144, '\0');
  if (overview)
    out.replace(0, 7, "PCD_OPA");
  else
    out.replace(2048, 7, "PCD_IPI");
  out[3586] = char(rotation);
  return out;
}

std::string Rla(uint32_t w, uint32_t h, uint32_t channels, uint32_t mattes,
                const std::vector<std::string>& rows) {
  std::string out(740, '\0');
  out.replace(8, 8, Be16(0) + Be16(w - 1) + Be16(0) + Be16(h - 1));
  out.replace(20, 4, Be16(channels) + Be16(mattes));
  out.replace(580, 3, "rgb");
  out.replace(658, 2, Be16(8));
  std::string table, data;
  const uint32_t first = 740 + 4 * h;
  for (const std::string& r : rows) {
    table += Be32(first + uint32_t(data.size()));
    data += r;
  }
  return out + table + data;
}

// One RLA channel of a row: its length, then run-length data.
std::string RlaChannel(const std::string& packed) { return Be16(uint32_t(packed.size())) + packed; }

TEST(RasterHeaders, PropertiesOfEachKind) {
  // A 16-bit Targa reads as RGB with 5 bits per sample.
  TTargaGraphic targa;
  TMemoryStream t(Targa(2, 16, 1, 1, 0, Le16(0x7C00)));
  EXPECT_TRUE(targa.CanLoad(t));
  ASSERT_TRUE(targa.ReadImageProperties(t, 0));
  EXPECT_EQ(targa.ImageProperties().ColorScheme, csRGB);
  EXPECT_EQ(targa.ImageProperties().BitsPerSample, 5);
  EXPECT_EQ(Load(targa, t.View().data() ? std::string(t.View()) : "").pixel(0, 0), qRgb(255, 0, 0));

  // PCX: a first byte of 205 is taken by the properties (not by CanLoad).
  TPCXGraphic pcx;
  TMemoryStream p(Pcx(205, 8, 1, 2, 1, 2, false, "\x01\x02"));
  EXPECT_FALSE(pcx.CanLoad(p));
  EXPECT_TRUE(pcx.ReadImageProperties(p, 0));
  EXPECT_EQ(pcx.ImageProperties().Width, 2u);
  EXPECT_FLOAT_EQ(pcx.ImageProperties().YResolution, 96);

  // SGI with one channel is indexed.
  TSGIGraphic sgi;
  TMemoryStream s(Sgi(0, 2, 1, 1, "\x10\x20"));
  EXPECT_TRUE(sgi.CanLoad(s));
  ASSERT_TRUE(sgi.ReadImageProperties(s, 0));
  EXPECT_EQ(sgi.ImageProperties().ColorScheme, csIndexed);

  // Photo-CD: sizes by resolution index and rotation; an overview file is 192 x 128.
  TPCDGraphic pcd;
  struct {
    std::string file;
    uint32_t index, w, h, compression;
  } pcdRows[] = {{Pcd(1) + "x", 2, 512, 768, ctNone},
                 {Pcd(0) + "x", 0, 192, 128, ctNone},
                 {Pcd(2) + "x", 4, 3072, 2048, ctPCDHuffmann},
                 {Pcd(1, true) + "x", 2, 128, 192, ctNone}};
  for (const auto& r : pcdRows) {
    TMemoryStream f(r.file);
    EXPECT_TRUE(pcd.CanLoad(f));
    ASSERT_TRUE(pcd.ReadImageProperties(f, r.index));
    EXPECT_EQ(pcd.ImageProperties().Width, r.w);
    EXPECT_EQ(pcd.ImageProperties().Height, r.h);
    EXPECT_EQ(pcd.ImageProperties().Compression, r.compression);
  }
}

TEST(RasterPixels, EachReadersBody) {
  // Autodesk: six-bit palette values times 4.
  std::string palette(768, '\0');
  palette[3] = 63;
  palette[4] = 1;
  palette[5] = 32;
  TAutodeskGraphic autodesk;
  EXPECT_EQ(Load(autodesk, Autodesk(2, 1, palette, "\x01\x00"s)).pixel(0, 0), qRgb(252, 4, 128));
  palette[5] = 64;
  EXPECT_EQ(Message([&] { Load(autodesk, Autodesk(2, 1, palette, "\x01\x00"s)); }),
            "Cannot load image. Palette in Autodesk file is invalid.");

  // Targa: indexed through its map, run-length 24 bits bottom-up.
  TTargaGraphic targa;
  EXPECT_EQ(Load(targa, Targa(1, 8, 2, 1, 0, "\x01\x00"s, "\x00\x00\x00\x30\x20\x10"s)).pixel(0, 0),
            qRgb(0x10, 0x20, 0x30));
  const QImage rle =
      Load(targa, Targa(10, 24, 3, 2, 0, "\x81\x01\x02\x03\x00\x04\x05\x06\x82\x07\x08\x09"s));
  EXPECT_EQ(rle.pixel(0, 1), qRgb(3, 2, 1));  // the first stored row is the bottom one
  EXPECT_EQ(rle.pixel(2, 1), qRgb(6, 5, 4));
  EXPECT_EQ(rle.pixel(2, 0), qRgb(9, 8, 7));
  // True colour of 8-bit pixels: one sample a pixel, a grey level without a colour map (raw and
  // run-length), an index with one.
  for (const std::string& file : {Targa(2, 8, 4, 1, 0, "\x00\x40\x80\x80"s),
                                  Targa(10, 8, 4, 1, 0, "\x00\x00\x00\x40\x81\x80"s)}) {
    const QImage eight = Load(targa, file);
    EXPECT_EQ(targa.PixelFormat(), pf8bit);
    const int levels[] = {0, 0x40, 0x80, 0x80};
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(eight.pixel(x, 0), qRgb(levels[x], levels[x], levels[x])) << x;
  }
  EXPECT_EQ(Load(targa, Targa(2, 8, 2, 1, 0, "\x00\x01"s, "\x00\x00\x00\x30\x20\x10"s)).pixel(1, 0),
            qRgb(0x10, 0x20, 0x30));

  // PCX: 256 colours with the palette trailer, run-length; 24 bits in three planes.
  TPCXGraphic pcx;
  std::string trailer = "\x0C" + std::string(768, '\0');
  trailer[1 + 3 * 2] = char(0xAA);
  EXPECT_EQ(Load(pcx, Pcx(10, 8, 1, 3, 1, 4, true, "\xC3\x02\x00"s + trailer)).pixel(2, 0),
            qRgb(0xAA, 0, 0));
  EXPECT_EQ(Load(pcx, Pcx(10, 8, 3, 1, 1, 2, false, "\x10\x00\x20\x00\x30\x00"s)).pixel(0, 0),
            qRgb(0x10, 0x20, 0x30));
  // 16 colours in four bit planes.
  std::string ega = Pcx(10, 1, 4, 2, 1, 2, false, std::string("\x80\0\0\0\0\0\x40\0", 8));
  ega.replace(16 + 3 * 1, 3, "\x11\x22\x33");
  ega.replace(16 + 3 * 8, 3, "\x44\x55\x66");
  const QImage planes = Load(pcx, ega);
  EXPECT_EQ(planes.pixel(0, 0), qRgb(0x11, 0x22, 0x33));
  EXPECT_EQ(planes.pixel(1, 0), qRgb(0x44, 0x55, 0x66));

  // SGI: three channels run-length, rows bottom-up.
  TSGIGraphic sgi;
  std::string tables, data;
  const std::string rows[] = {"\x02\x11\x00"s, "\x02\x22\x00"s, "\x02\x33\x00"s};
  for (int i = 0; i < 3; ++i) tables += Be32(512 + 24 + 3 * uint32_t(i));
  for (int i = 0; i < 3; ++i) tables += Be32(3);
  for (const std::string& r : rows) data += r;
  EXPECT_EQ(Load(sgi, Sgi(1, 2, 1, 3, tables + data)).pixel(1, 0), qRgb(0x11, 0x22, 0x33));

  // Photoshop: RGB raw and PackBits; grey; 16 bits take the high byte.
  TPSDGraphic psd;
  EXPECT_EQ(Load(psd, Psd(3, 2, 1, 3, 0, "\x10\x11\x20\x21\x30\x31")).pixel(1, 0),
            qRgb(0x11, 0x21, 0x31));
  const std::string packed = Be16(2) + Be16(2) + Be16(2) + "\xFF\x40" + "\xFF\x50" + "\xFF\x60";
  EXPECT_EQ(Load(psd, Psd(3, 2, 1, 3, 1, packed)).pixel(1, 0), qRgb(0x40, 0x50, 0x60));

  // RLA: RGB and matte channels, runs and literals.
  TRLAGraphic rla;
  const std::string row = RlaChannel("\x01\x10") + RlaChannel("\xFE\x20\x21") +
                          RlaChannel("\x01\x30") + RlaChannel("\x01\x80");
  const QImage rlaImage = Load(rla, Rla(2, 1, 3, 1, {row}));
  EXPECT_EQ(rlaImage.pixel(1, 0), qRgba(0x10, 0x21, 0x30, 0x80));

  // CUT: each row's length, then runs; without a palette file the indexes are greys.
  TCUTGraphic cut;
  const QImage cutImage = Load(cut, Le16(3) + Le16(1) + Le16(0) + Le16(4) + "\x83\x40\x00"s);
  EXPECT_EQ(cutImage.pixel(2, 0), qRgb(0x40, 0x40, 0x40));
}

// A second picture of the same size into the same picture object reuses its rows' memory, and
// starts from black rows: the bit planes of one picture are not laid over those of the last.
TEST(RasterPixels, ASecondPictureOfTheSameSizeStartsFromBlackRows) {
  std::string ega = Pcx(10, 1, 4, 2, 1, 2, false, std::string("\xC0\0\xC0\0\xC0\0\xC0\0", 8));
  ega.replace(16 + 3 * 15, 3, "\x11\x22\x33");
  TPCXGraphic pcx;
  EXPECT_EQ(Load(pcx, ega).pixel(1, 0), qRgb(0x11, 0x22, 0x33));
  const uint8_t* rows = std::as_const(pcx).ScanLine(0);
  std::string blank = ega;
  blank.replace(128, 8, std::string(8, '\0'));
  EXPECT_EQ(Load(pcx, blank).pixel(1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(std::as_const(pcx).ScanLine(0), rows);
  // A file refused before its rows leaves the picture as it was.
  EXPECT_EQ(Message([&] { Load(pcx, blank.substr(0, 100)); }),
            "Cannot load image. Invalid or unexpected PCX or SCR image format.");
  EXPECT_EQ(pcx.Width(), 2);
  EXPECT_EQ(pcx.PixelFormat(), pf4bit);
  EXPECT_EQ(pcx.Image().pixel(0, 0), qRgb(0, 0, 0));
}

TEST(RasterPixels, PortableMapsWithComments) {
  struct Row {
    const char* name;
    std::string file;
    QRgb first, second;
  } rows[] = {
      {"P1", "P1 # a comment\n2 1\n10", qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {"P2", "P2\n2 1 # size\n100\n0 100", qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {"P3", "P3 1 1 255 10 20 30 ", qRgb(10, 20, 30), 0},
      {"P4", "P4\n#c\n9 1\n\x80\x80", qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {"P5, two bytes a sample", std::string("P5 2 1 65535\n\xFF\xFF\x00\x00", 17),
       qRgb(255, 255, 255), qRgb(0, 0, 0)},
      {"P6", "P6 1 1 255\n\x01\x02\x03", qRgb(1, 2, 3), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TPPMGraphic ppm;
    QImage image;
    ASSERT_NO_THROW(image = Load(ppm, r.file));
    EXPECT_EQ(image.pixel(0, 0), r.first);
    if (r.second) {
      EXPECT_EQ(image.pixel(1, 0), r.second);
    }
  }
}

TEST(RasterErrors, ShortFilesAndBadHeaders) {
  std::string palette(768, '\0');
  struct Row {
    std::function<std::string(const std::string&)> load;
    std::string file;
    std::string message;
  };
  auto with = [](auto* kind) {
    return [](const std::string& bytes) {
      std::remove_pointer_t<decltype(kind)> graphic;
      return Message([&] { Load(graphic, bytes); });
    };
  };
  Row rows[] = {
      {with((TTargaGraphic*)nullptr), Targa(2, 24, 4, 4, 0, "\x01\x02\x03"),
       "Stream read error in Targa file."},
      {with((TTargaGraphic*)nullptr), Targa(4, 24, 4, 4, 0, "\x01\x02\x03"),
       "Cannot load image. Invalid or unexpected Targa image format."},
      {with((TPCXGraphic*)nullptr), Pcx(10, 8, 1, 4, 4, 4, false, "\x01"),
       "Stream read error in PCX file."},
      {with((TPCXGraphic*)nullptr), std::string(130, 'x'),
       "Cannot load image. Invalid or unexpected PCX or SCR image format."},
      {with((TSGIGraphic*)nullptr), Sgi(0, 4, 4, 3, "\x01"),
       "Stream read error in sgi, bw or rgb(a) file."},
      {with((TAutodeskGraphic*)nullptr), Autodesk(4, 4, palette, "\x01"),
       "Stream read error in Autodesk file."},
      {with((TPCDGraphic*)nullptr), Pcd(0) + "x", "Stream read error in PCD file."},
      {with((TPPMGraphic*)nullptr), "P6 4 4 255\n\x01\x02", "Stream read error in PPM file."},
      {with((TPPMGraphic*)nullptr), "P6 4",
       "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format."},
      {with((TCUTGraphic*)nullptr), Le16(2) + Le16(3) + Le16(0) + Le16(2) + "\x82\x01\x00"s,
       "Stream read error in CUT file."},
      {with((TRLAGraphic*)nullptr), Rla(2, 2, 3, 0, {"x"}).substr(0, 745),
       "Stream read error in RLA file."},
      {with((TPSDGraphic*)nullptr), Psd(3, 4, 4, 3, 0, "\x01\x02"),
       "Stream read error in PSD file."},
      {with((TPSDGraphic*)nullptr), "8BPX" + std::string(30, '\0'),
       "Cannot load image. Invalid or unexpected PSD image format."},
  };
  for (Row& r : rows) EXPECT_EQ(r.load(r.file), r.message) << r.message;
}

// PCX runs: a run packet for repeats and for bytes that look like a packet header.
std::string PcxRle(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (i + run < raw.size() && run < 63 && raw[i + run] == raw[i]) ++run;
    if (run > 1 || uint8_t(raw[i]) >= 0xC0) out += char(0xC0 | run);
    out += raw[i];
    i += run;
  }
  return out;
}

std::string TargaRle(int depth, const std::string& pixels) {
  TTargaRLEDecoder encoder(depth);
  const int64_t count = int64_t(pixels.size()) / encoder.PixelBytes();
  std::string out(size_t(encoder.MaxEncodedSize(count)), '\0');
  out.resize(size_t(encoder.Encode(reinterpret_cast<const uint8_t*>(pixels.data()),
                                   reinterpret_cast<uint8_t*>(out.data()), count)));
  return out;
}

// A small picture with runs and single pixels: sample c (0..3) of pixel (x, y).
constexpr int kCutW = 9, kCutH = 4;
uint8_t Sample(int x, int y, int c) {
  return uint8_t(x < 4 ? 7 + c : (x * 37 + y * 11 + c * 50) & 0xFF);
}

struct TCutCase {
  const char* name;  // also the format's name in the read error
  std::function<std::unique_ptr<TBitmap>()> make;
  std::string file;
  size_t pixelsAt;  // where the pixel data begins
  size_t keptEnd;   // cuts from here on still load (the file's size when none does)
  QImage expected;
  // A cut here leaves a whole file of a plainer kind: the pixels without their colour table.
  size_t plainAt = std::string::npos;
};

std::vector<TCutCase> RunLengthFiles() {
  std::vector<TCutCase> cases;
  QImage rgb(kCutW, kCutH, QImage::Format_RGB32), grey(kCutW, kCutH, QImage::Format_RGB32);
  for (int y = 0; y < kCutH; ++y)
    for (int x = 0; x < kCutW; ++x) {
      rgb.setPixel(x, y, qRgb(Sample(x, y, 0), Sample(x, y, 1), Sample(x, y, 2)));
      grey.setPixel(x, y, qRgb(Sample(x, y, 0), Sample(x, y, 0), Sample(x, y, 0)));
    }
  auto targa = [] { return std::make_unique<TTargaGraphic>(); };
  auto pcx = [] { return std::make_unique<TPCXGraphic>(); };

  // Targa, 24 bits, rows from the bottom.
  std::string bgr;
  for (int y = kCutH - 1; y >= 0; --y)
    for (int x = 0; x < kCutW; ++x)
      bgr += {char(Sample(x, y, 2)), char(Sample(x, y, 1)), char(Sample(x, y, 0))};
  std::string file = Targa(10, 24, kCutW, kCutH, 0, TargaRle(24, bgr));
  cases.push_back({"Targa", targa, file, 18, file.size(), rgb});

  // Targa, 32 bits with alpha, rows from the top: as our writer saves it.
  TTargaGraphic written;
  written.SetPixelFormat(pf32bit);
  written.SetSize(kCutW, kCutH);
  for (int y = 0; y < kCutH; ++y)
    for (int x = 0; x < kCutW; ++x)
      std::memcpy(written.ScanLine(y) + 4 * x,
                  std::string{char(Sample(x, y, 2)), char(Sample(x, y, 1)), char(Sample(x, y, 0)),
                              char(Sample(x, y, 3))}
                      .data(),
                  4);
  TMemoryStream saved;
  written.SaveToStream(saved);
  file = std::string(saved.View());
  cases.push_back({"Targa", targa, file, 18, file.size(), written.Image()});

  // Targa, 8-bit grey.
  std::string levels;
  for (int y = kCutH - 1; y >= 0; --y)
    for (int x = 0; x < kCutW; ++x) levels += char(Sample(x, y, 0));
  file = Targa(11, 8, kCutW, kCutH, 0, TargaRle(8, levels));
  cases.push_back({"Targa", targa, file, 18, file.size(), grey});

  // PCX, 256 colours (lines padded to 10 bytes) and the colour table after the pixels.
  std::string lines, table = "\x0C";
  for (int y = 0; y < kCutH; ++y) {
    for (int x = 0; x < kCutW; ++x) lines += char(Sample(x, y, 0));
    lines += '\0';
  }
  QImage coloured(kCutW, kCutH, QImage::Format_RGB32);
  for (int i = 0; i < 256; ++i) table += {char(i), char(255 - i), char(i / 2)};
  for (int y = 0; y < kCutH; ++y)
    for (int x = 0; x < kCutW; ++x) {
      const int i = Sample(x, y, 0);
      coloured.setPixel(x, y, qRgb(i, 255 - i, i / 2));
    }
  const std::string packed = PcxRle(lines);
  file = Pcx(10, 8, 1, kCutW, kCutH, 10, true, packed + table);
  cases.push_back({"PCX", pcx, file, 128, file.size(), coloured, 128 + packed.size()});

  // PCX, 24 bits in three planes.
  std::string planes;
  for (int y = 0; y < kCutH; ++y)
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < kCutW; ++x) planes += char(Sample(x, y, c));
      planes += '\0';
    }
  file = Pcx(10, 8, 3, kCutW, kCutH, 10, true, PcxRle(planes));
  cases.push_back({"PCX", pcx, file, 128, file.size(), rgb});

  // CUT: every row full, closed by its 0 byte; only that last byte may go missing.
  file = Le16(kCutW) + Le16(kCutH) + Le16(0);
  for (int y = 0; y < kCutH; ++y) {
    std::string row = "\x84"s + char(Sample(0, y, 0)) + char(kCutW - 4);
    for (int x = 4; x < kCutW; ++x) row += char(Sample(x, y, 0));
    row += '\0';
    file += Le16(uint32_t(row.size())) + row;
  }
  cases.push_back(
      {"CUT", [] { return std::make_unique<TCUTGraphic>(); }, file, 6, file.size() - 1, grey});
  return cases;
}

// Run-length files cut anywhere in their pixel data raise the read error instead of loading
// with black rows; the whole files read to their pictures.
TEST(RasterErrors, RunLengthFilesCutShortRaiseTheReadError) {
  int kind = 0;
  for (const TCutCase& c : RunLengthFiles()) {
    SCOPED_TRACE(testing::Message() << c.name << " file " << kind++);
    std::unique_ptr<TBitmap> whole = c.make();
    ASSERT_EQ(Message([&] { Load(*whole, c.file); }), "(no error)");
    EXPECT_EQ(whole->Image(), c.expected);
    const std::string message = "Stream read error in "s + c.name + " file.";
    for (size_t cut = c.pixelsAt; cut < c.file.size(); ++cut) {
      std::unique_ptr<TBitmap> part = c.make();
      const std::string got = Message([&] { Load(*part, c.file.substr(0, cut)); });
      if (cut == c.plainAt) {
        EXPECT_EQ(got, "(no error)");
      } else if (cut >= c.keptEnd) {
        EXPECT_EQ(got, "(no error)") << "cut at " << cut;
        EXPECT_EQ(part->Image(), c.expected);
      } else {
        EXPECT_EQ(got, message) << "cut at " << cut;
      }
    }
  }
}

// Run-length data that cannot fill the picture it claims is refused before the picture's memory
// is taken: 22 bytes of Targa or 130 of PCX claiming 8192 x 8192 cost no more than their size.
// Data that just fills the picture (runs of the longest length) still reads.
TEST(RasterErrors, RunLengthClaimsBeyondTheirDataTakeNoMemory) {
  // Two runs of 128 pixels; a run of 63 bytes.
  QImage image;
  TTargaGraphic targa;
  ASSERT_NO_THROW(image = Load(targa, Targa(10, 32, 256, 1, 0x28,
                                            "\xFF\x01\x02\x03\x04"s + "\xFF\x05\x06\x07\x08"s)));
  EXPECT_EQ(image.pixel(255, 0), qRgba(7, 6, 5, 8));
  TPCXGraphic pcx;
  ASSERT_NO_THROW(image = Load(pcx, Pcx(10, 8, 1, 63, 1, 63, true, "\xFF\x09"s)));
  EXPECT_EQ(image.width(), 63);
  // A Photoshop row of 128 filled by one two-byte run.
  TPSDGraphic psd;
  ASSERT_NO_THROW(image = Load(psd, Psd(1, 128, 1, 1, 1, Be16(2) + "\x81\x07"s)));
  EXPECT_EQ(image.pixel(127, 0), qRgb(7, 7, 7));

  struct Row {
    const char* name;
    std::function<std::unique_ptr<TBitmap>()> make;
    std::string file;
  } rows[] = {
      {"Targa", [] { return std::make_unique<TTargaGraphic>(); },
       Targa(10, 32, 8192, 8192, 0, "\xFF\x01\x02\x03"s)},
      {"Targa", [] { return std::make_unique<TTargaGraphic>(); },
       Targa(10, 32, 256, 1, 0x28, "\xFF\x01\x02\x03\x04\xFF\x05\x06\x07"s)},
      {"PCX", [] { return std::make_unique<TPCXGraphic>(); },
       Pcx(10, 8, 3, 8192, 8192, 8192, true, "\xFF\x01"s)},
      {"PCX", [] { return std::make_unique<TPCXGraphic>(); },
       Pcx(10, 8, 1, 64, 1, 64, true, "\xFF\x09"s)},
      // 48 KB of row counts claiming 8192 x 8192 RGB, with no data; rows that cannot be filled
      // by their data; row counts beyond the file.
      {"PSD", [] { return std::make_unique<TPSDGraphic>(); },
       Psd(3, 8192, 8192, 3, 1, std::string(8192 * 3 * 2, '\0'))},
      {"PSD", [] { return std::make_unique<TPSDGraphic>(); },
       Psd(1, 129, 1, 1, 1, Be16(2) + "\x81\x07"s)},
      {"PSD", [] { return std::make_unique<TPSDGraphic>(); },
       Psd(3, 64, 1, 3, 1, Be16(2) + Be16(2) + Be16(2) + "\xC1\x01"s)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " of " + std::to_string(r.file.size()) + " bytes");
    std::unique_ptr<TBitmap> g = r.make();
    std::string message;
    const size_t largest =
        allocations::LargestAllocation([&] { message = Message([&] { Load(*g, r.file); }); });
    EXPECT_EQ(message, "Stream read error in "s + r.name + " file.");
    if (allocations::AllocationsWatched()) {
      EXPECT_LT(largest, size_t(1) << 20);
    }
  }
}

TEST(TargaWriter, SavedFilesReadBackToTheSamePixels) {
  for (TPixelFormat format : {pf8bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(int(format));
    TTargaGraphic picture;
    picture.SetPixelFormat(format);
    picture.SetSize(130, 3);  // rows longer than one packet
    for (int y = 0; y < 3; ++y) {
      uint8_t* row = picture.ScanLine(y);
      const int bytes = format == pf8bit ? 1 : format == pf24bit ? 3 : 4;
      for (int x = 0; x < 130 * bytes; ++x) row[x] = uint8_t(x < 200 ? 7 : (x * 31 + y) & 0xFF);
    }
    TMemoryStream file;
    picture.SaveToStream(file);
    file.SetPosition(0);
    TTargaGraphic again;
    again.LoadFromStream(file);
    EXPECT_EQ(again.PixelFormat(), format);
    EXPECT_EQ(again.Image(), picture.Image());
  }
}

// netpbm's files of a known picture read to its pixels, and netpbm's Targa reader reads ours to
// the same pixels. The tools are part of the test set-up: without them the test fails.
TEST(RasterCrossCheck, NetpbmFilesAndOurTarga) {
  ASSERT_EQ(
      std::system("command -v pamtotga >/dev/null 2>&1 && command -v tgatoppm >/dev/null 2>&1"), 0)
      << "netpbm's tools (pamtotga, tgatoppm) are missing: install the Debian package netpbm";
  RegisterImagingFormats();
  const int w = 7, h = 3;
  std::string ppm = "P6 7 3 255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ppm += {char(x * 30), char(y * 80), char((x + y) * 20)};
  const std::string dir = ::testing::TempDir() + "kv_netpbm_";
  auto write = [](const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  write(dir + "source.ppm", ppm);
  TPicture reference;
  reference.LoadFromFile(dir + "source.ppm");
  const QImage expected = reference.Bitmap()->Image().convertToFormat(QImage::Format_RGB32);
  struct {
    const char* command;
    const char* output;
  } tools[] = {{"pamtotga", "a.tga"},
               {"ppmtopcx", "a.pcx"},
               {"ppmtopcx -24bit", "b.pcx"},
               {"pnmtosgi", "a.sgi"}};
  for (const auto& t : tools) {
    SCOPED_TRACE(t.command);
    const std::string out = dir + t.output;
    ASSERT_EQ(
        std::system(
            (std::string(t.command) + " " + dir + "source.ppm > " + out + " 2>/dev/null").c_str()),
        0);
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(out));
    EXPECT_EQ(picture.Bitmap()->Image().convertToFormat(QImage::Format_RGB32), expected);
  }
  // Our Targa file through their reader.
  TTargaGraphic ours;
  ours.Assign(reference.Bitmap());
  ours.SaveToFile(dir + "ours.tga");
  ASSERT_EQ(std::system(("tgatoppm " + dir + "ours.tga > " + dir + "back.ppm 2>/dev/null").c_str()),
            0);
  TPicture back;
  back.LoadFromFile(dir + "back.ppm");
  EXPECT_EQ(back.Bitmap()->Image().convertToFormat(QImage::Format_RGB32), expected);
}

TEST(RasterRegistry, EachKindOpensThroughThePicture) {
  RegisterImagingFormats();
  std::string palette(768, '\0');
  const std::string pcd = [] {
    // The base image: per pair of rows, two luma rows and the half-width chroma rows, here
    // all neutral (156 and 137).
    std::string f = Pcd(0);
    f.resize(0x30000, '\0');
    const std::string pair = std::string(2 * 768, char(0x80)) + std::string(384, char(156)) +
                             std::string(384, char(137));
    for (int i = 0; i < 256; ++i) f += pair;
    return f;
  }();
  struct {
    const char* name;
    std::string bytes;
    const char* className;
  } files[] = {
      {"a.tga", Targa(2, 24, 1, 1, 0, "\x01\x02\x03"), "TTargaGraphic"},
      {"a.pcx", Pcx(10, 8, 3, 1, 1, 2, false, "\x10\x00\x20\x00\x30\x00"s), "TPCXGraphic"},
      {"a.rgb", Sgi(0, 1, 1, 3, "\x01\x02\x03"), "TSGIGraphic"},
      {"a.cel", Autodesk(1, 1, palette, "\x00"s), "TAutodeskGraphic"},
      {"a.pcd", pcd, "TPCDGraphic"},
      {"a.pgm", "P2 1 1 9 9", "TPPMGraphic"},
      {"a.cut", Le16(1) + Le16(1) + Le16(0) + Le16(3) + "\x81\x09\x00"s, "TCUTGraphic"},
      {"a.rla",
       Rla(1, 1, 3, 0,
           {RlaChannel("\x00\x01"s) + RlaChannel("\x00\x02"s) + RlaChannel("\x00\x03"s)}),
       "TRLAGraphic"},
      {"a.psd", Psd(3, 1, 1, 3, 0, "\x01\x02\x03"), "TPSDGraphic"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = ::testing::TempDir() + "kv_raster_" + f.name;
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    std::fclose(out);
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile(path));
    EXPECT_EQ(picture.Graphic()->ClassName(), f.className);
    EXPECT_FALSE(picture.Graphic()->Empty());
  }
  // The Photo-CD base image: neutral chroma gives a grey.
  TPicture picture;
  picture.LoadFromFile(::testing::TempDir() + "kv_raster_a.pcd");
  EXPECT_EQ(picture.Width(), 768);
  const QRgb grey = picture.Bitmap()->Image().pixel(10, 10);
  EXPECT_NEAR(qRed(grey), qGreen(grey), 2);
  EXPECT_NEAR(qBlue(grey), qGreen(grey), 2);
}

}  // namespace
}  // namespace kv::imaging
