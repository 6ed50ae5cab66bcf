// The paint program's layered files, from a small writer of their blocks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <functional>

#include "imaging/qt/ImagingFormats.h"
#include "imaging/qt/RasterGraphics.h"
#include "imaging/tests/ErrorMessage.h"
#include "platform/ByteWriter.h"
#include "platform/qt/Picture.h"

namespace kv::imaging {
namespace {

using namespace std::string_literals;

// Two little-endian bytes; values above 16 bits lose their high bits in the cast.
std::string Le16(uint32_t v) {
  TByteWriter w;
  w.U16LE(uint16_t(v));
  return w.Take();
}
std::string Le32(uint32_t v) {
  TByteWriter w;
  w.U32LE(v);
  return w.Take();
}

// zlib's compress writes into a buffer of compressBound size, then the string is cut to the size
// compress reports back.
std::string Deflate(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  out.resize(size);
  return out;
}

// Writes files of major version 4 (records led by their lengths) or 3 (fixed records, blocks
// with the length of their own data).
struct PspWriter {
  uint32_t major = 4;
  uint32_t compression = 0;  // 0 none, 1 run-length, 2 LZ77

  // Layout: the mark "~BK" and a NUL, kept because of the s suffix, then the kind in 16 bits;
  // major 3 adds the own data's length; then the length of own plus inner, then both. With major
  // 4, Bank(layers) is a 10-byte head and the layers.
  std::string Block(uint32_t kind, const std::string& own, const std::string& inner = "") const {
    std::string out = "~BK\0"s + Le16(kind);
    if (major == 3) out += Le32(uint32_t(own.size()));
    return out + Le32(uint32_t(own.size() + inner.size())) + own + inner;
  }
  // Newer records lead with their length, counting its own 4 bytes: 10 bytes of fields give
  // Le32(14) and 14 bytes in all.
  std::string Record(const std::string& fields) const {
    return major == 3 ? fields : Le32(uint32_t(fields.size() + 4)) + fields;
  }
  // The signature text padded with zeros to 32 bytes, then the major and a minor version of 0: 36
  // bytes, so the attributes block starts at offset 36.
  std::string Header() const {
    std::string out = "Paint Shop Pro Image File\n\x1a"s;
    out.resize(32, '\0');
    return out + Le16(major) + Le16(0);
  }
  std::string Attributes(int32_t w, int32_t h, uint32_t depth, bool grey = false, double dpi = 72,
                         uint8_t metric = 1) const {
    // The resolution is written as the double's raw eight bytes, the low 32 bits first.
    uint64_t bits;
    std::memcpy(&bits, &dpi, 8);
    // Width, height, the resolution, the metric byte, compression and depth lead; fixed values
    // follow, with the grey flag as one byte among them.
    std::string f = Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le32(uint32_t(bits)) +
                    Le32(uint32_t(bits >> 32)) + char(metric) + Le16(compression) + Le16(depth) +
                    Le16(1) + Le32(0) + char(grey) + Le32(0) + Le32(0) + Le16(1);
    if (major > 3) f += Le32(1);  // what the file holds, a field of the newer records
    return Block(0, Record(f));
  }
  std::string Palette(const std::vector<uint32_t>& rgb) const {
    std::string entries;
    for (uint32_t c : rgb) entries += Le32(c & 0x00FFFFFF);  // B, G, R, 0
    // Only the entry count sits in a record; the four-byte entries follow it within the block's
    // own data.
    return Block(2, Record(Le32(uint32_t(rgb.size()))) + entries);
  }
  // A channel of unpacked rows, packed as the file says.
  std::string Channel(uint16_t bitmap, uint16_t channel, const std::string& rows) const {
    std::string packed = rows;
    if (compression == 2) packed = Deflate(rows);
    // Run-length packets: a count byte then that many literal bytes, at most 100 each; 8 bytes of
    // rows become "\x08" and the 8 bytes.
    if (compression == 1) {
      packed.clear();
      for (size_t i = 0; i < rows.size(); i += 100)
        packed += char(std::min<size_t>(100, rows.size() - i)) + rows.substr(i, 100);
    }
    // The record gives the packed and unpacked sizes, the bitmap number (0 for colour, 1 for a
    // mask) and the channel; the packed bytes are the inner data.
    return Block(5,
                 Record(Le32(uint32_t(packed.size())) + Le32(uint32_t(rows.size())) + Le16(bitmap) +
                        Le16(channel)),
                 packed);
  }
  std::string Layer(int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const std::string& channels, uint8_t opacity = 255, uint8_t flags = 1) const {
    const std::string rect =
        Le32(uint32_t(left)) + Le32(uint32_t(top)) + Le32(uint32_t(right)) + Le32(uint32_t(bottom));
    // The rectangle is written twice, then the opacity and flags bytes (flags 0 hides the layer),
    // then 40 zero bytes.
    const std::string fields =
        char(1) + rect + rect + char(opacity) + char(0) + char(flags) + std::string(40, '\0');
    // Major 3 uses a fixed 256-byte name and a bare tail of two 16-bit values; newer majors put a
    // 5-byte name in one record and that tail in a second.
    if (major == 3) return Block(4, std::string(256, 'n') + fields + Le16(1) + Le16(3), channels);
    return Block(4, Record(Le16(5) + "layer" + fields) + Record(Le16(1) + Le16(3)), channels);
  }
  std::string Bank(const std::string& layers) const { return Block(3, "", layers); }
};

// Loads from an in-memory stream and returns the resulting image, so tests read pixels straight
// off the result.
template <class G>
QImage Load(G& g, const std::string& bytes) {
  TMemoryStream s(bytes);
  g.LoadFromStream(s);
  return g.Image();
}

// A 3 x 2 RGB picture, rows padded to 4 bytes: red, green and blue planes.
std::string RgbFile(const PspWriter& w) {
  // Three samples a row plus one pad byte: row 0 holds 0x10 0x20 0x30, row 1 holds 0x40 0x50 0x60,
  // so (1, 1) is (0x50, 0x51, 0x52).
  const std::string r = "\x10\x20\x30\x00\x40\x50\x60\x00"s,
                    g = "\x11\x21\x31\x00\x41\x51\x61\x00"s,
                    b = "\x12\x22\x32\x00\x42\x52\x62\x00"s;
  // The unrelated kind 1 block between the attributes and the bank has to be skipped by the
  // reader.
  return w.Header() + w.Attributes(3, 2, 24) + w.Block(1, "creator") +
         w.Bank(w.Layer(0, 0, 3, 2, w.Channel(0, 1, r) + w.Channel(0, 2, g) + w.Channel(0, 3, b)));
}

TEST(PspGraphic, RgbLayerInEveryCompressionAndBothLayouts) {
  // Major 6 takes the same layout as 4, since the writer only singles out 3.
  for (uint32_t major : {3u, 4u, 6u}) {
    for (uint32_t compression : {0u, 1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "major " << major << " compression " << compression);
      const PspWriter w{major, compression};
      TPSPGraphic psp;
      const QImage image = Load(psp, RgbFile(w));
      ASSERT_EQ(image.size(), QSize(3, 2));
      EXPECT_EQ(psp.PixelFormat(), pf24bit);
      EXPECT_EQ(image.pixel(0, 0), qRgb(0x10, 0x11, 0x12));
      EXPECT_EQ(image.pixel(2, 0), qRgb(0x30, 0x31, 0x32));
      EXPECT_EQ(image.pixel(1, 1), qRgb(0x50, 0x51, 0x52));
    }
  }
}

TEST(PspGraphic, PropertiesAndCanLoad) {
  PspWriter w;
  w.compression = 2;
  // Grey at 8 bits with a resolution of 100 and metric byte 2: 100 per centimetre reads as 254 per
  // inch.
  const std::string file = w.Header() + w.Attributes(300, 200, 8, true, 100, 2) + w.Bank("");
  TMemoryStream s(file);
  s.SetPosition(0);
  TPSPGraphic psp;
  EXPECT_TRUE(psp.CanLoad(s));
  ASSERT_TRUE(psp.ReadImageProperties(s, 0));
  // Reading properties must leave the stream where it was, so a later load starts at the header.
  EXPECT_EQ(s.Position(), 0);
  const TImageProperties& p = psp.ImageProperties();
  EXPECT_EQ(p.Width, 300u);
  EXPECT_EQ(p.Height, 200u);
  EXPECT_EQ(p.ColorScheme, csG);
  EXPECT_EQ(p.BitsPerPixel, 8);
  EXPECT_EQ(p.Compression, ctLZ77);
  EXPECT_FLOAT_EQ(p.XResolution, 254);  // per centimetre counted per inch
  // The file holds only image 0, so index 1 is refused.
  EXPECT_FALSE(psp.ReadImageProperties(s, 1));
  // Only the last signature character differs.
  TMemoryStream other("Paint Shop Pro Image Fil_" + std::string(20, '\0'));
  EXPECT_FALSE(psp.CanLoad(other));
}

TEST(PspGraphic, IndexedLayersKeepTheirIndexes) {
  const PspWriter w;
  // 8 bits with the file's palette; 4 and 1 bits packed from the highest bits, rows padded.
  TPSPGraphic psp;
  // Index 1 takes the second palette entry and index 0 the first; the row is padded to 4 bytes.
  QImage image = Load(psp, w.Header() + w.Attributes(2, 1, 8) + w.Palette({0x102030, 0x405060}) +
                               w.Bank(w.Layer(0, 0, 2, 1, w.Channel(0, 0, "\x01\x00\x00\x00"s))));
  EXPECT_EQ(psp.PixelFormat(), pf8bit);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0x40, 0x50, 0x60));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0x10, 0x20, 0x30));

  // 0x21 gives index 2 (green) to pixel 0 from the high nibble and index 1 (red) to pixel 1; the
  // second byte's high nibble gives index 0, black.
  image = Load(psp, w.Header() + w.Attributes(3, 1, 4) + w.Palette({0, 0xFF0000, 0x00FF00}) +
                        w.Bank(w.Layer(0, 0, 3, 1, w.Channel(0, 0, "\x21\x00"s))));
  EXPECT_EQ(psp.PixelFormat(), pf4bit);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0xFF, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0xFF, 0, 0));
  EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));

  // A grey file without a palette block takes the greys.
  image = Load(psp, w.Header() + w.Attributes(9, 1, 1, true) +
                        w.Bank(w.Layer(0, 0, 9, 1, w.Channel(0, 0, "\x40\x80"s))));
  EXPECT_EQ(psp.PixelFormat(), pf1bit);
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(8, 0), qRgb(255, 255, 255));
}

TEST(PspGraphic, LayersLaidOverOneAnother) {
  const PspWriter w;
  auto plane = [](uint32_t n, char v) { return std::string(n, v); };
  auto rgb = [&](uint32_t n, char r, char g, char b) {
    return w.Channel(0, 1, plane(n, r)) + w.Channel(0, 2, plane(n, g)) +
           w.Channel(0, 3, plane(n, b));
  };
  // A 4 x 4 white background; a red 2 x 2 layer at (3, 3) half outside the canvas at half
  // opacity; a hidden blue layer; a green 1 x 4 layer at column 0 with a mask: opaque, clear,
  // half, clear.
  const std::string layers =
      w.Layer(0, 0, 4, 4, rgb(16, '\xFF', '\xFF', '\xFF')) +
      w.Layer(3, 3, 5, 5, rgb(4, '\xFF', 0, 0), 128) +
      w.Layer(0, 0, 4, 4, rgb(16, 0, 0, '\xFF'), 255, 0) +
      w.Layer(0, 0, 1, 4, rgb(4, 0, '\xFF', 0) + w.Channel(1, 0, "\xFF\x00\x80\x00"s));
  TPSPGraphic psp;
  const QImage image = Load(psp, w.Header() + w.Attributes(4, 4, 24) + w.Bank(layers));
  EXPECT_EQ(psp.PixelFormat(), pf24bit);
  // Half red over white: green and blue become 255 - 128 = 127, while red stays 255.
  EXPECT_EQ(image.pixel(3, 3), qRgb(255, 127, 127));
  EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(255, 255, 255));
  // Mask 0x80 over white gives the same 127 mix in red and blue.
  EXPECT_EQ(image.pixel(0, 2), qRgb(127, 255, 127));

  // Without a background the mask becomes the picture's alpha.
  const QImage alpha = Load(
      psp, w.Header() + w.Attributes(1, 2, 24) +
               w.Bank(w.Layer(0, 0, 1, 2, rgb(2, 0, 0, '\xFF') + w.Channel(1, 0, "\xFF\x40"s))));
  // Here the mask turns the format into 32 bits, with 0x40 as the alpha of (0, 1).
  EXPECT_EQ(psp.PixelFormat(), pf32bit);
  EXPECT_EQ(alpha.pixel(0, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(qAlpha(alpha.pixel(0, 1)), 0x40);
  EXPECT_EQ(qBlue(alpha.pixel(0, 1)), 255);
}

TEST(PspGraphic, DamagedFilesRaiseAndKeepTheBitmap) {
  PspWriter w;
  const std::string head = w.Header();
  const std::string good = RgbFile(w);
  std::string markless = good;
  // The search starts after the attributes block's mark at offset 36, so it hits the creator
  // block's mark.
  markless[good.find("~BK", 40)] = 'X';
  std::string overlong =
      head + w.Attributes(1, 1, 24) + w.Bank(w.Layer(0, 0, 1, 1, w.Channel(0, 1, "\x01"s)));
  // Counting back from the one data byte, 12 bytes of row length, bitmap and channel are skipped,
  // which lands on the packed length.
  overlong.replace(overlong.size() - 1 - 12, 4, Le32(99));  // compressed length past the block
  std::string badZlib = good;                               // raw rows said to be zlib data
  const std::string lzAttributes = PspWriter{4, 2}.Attributes(3, 2, 24);
  // The same attributes but with compression 2, the same size, so the raw rows that follow are
  // taken as zlib data.
  badZlib.replace(36, lzAttributes.size(), lzAttributes);
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"wrong signature", "Paint Shop Pro Image Fil_" + std::string(40, '\0'),
       "Cannot load image. Invalid or unexpected PSP image format."},
      {"cut short", good.substr(0, good.size() - 5), "Stream read error in PSP file."},
      {"a channel past its block", overlong, "Stream read error in PSP file."},
      {"a block without its mark", markless,
       "Cannot load image. Invalid or unexpected PSP image format."},
      {"damaged zlib data", badZlib, "Cannot load image. Invalid or unexpected PSP image format."},
      {"no layer", head + w.Attributes(1, 1, 24) + w.Bank(""),
       "Cannot load image. Invalid or unexpected PSP image format."},
      {"rows shorter than the width",
       head + w.Attributes(4, 1, 24) +
           w.Bank(w.Layer(0, 0, 4, 1,
                          w.Channel(0, 1, "ab") + w.Channel(0, 2, "ab") + w.Channel(0, 3, "ab"))),
       "Cannot load image. Invalid or unexpected PSP image format."},
      {"palette image without a palette",
       head + w.Attributes(1, 1, 8) + w.Bank(w.Layer(0, 0, 1, 1, w.Channel(0, 0, "\x00"s))),
       "Cannot load image. Palette in PSP file is invalid."},
      {"palette of 300 entries",
       head + w.Attributes(1, 1, 8) + w.Palette(std::vector<uint32_t>(300)),
       "Cannot load image. Palette in PSP file is invalid."},
      {"16 bits", head + w.Attributes(1, 1, 16),
       "Cannot load image. 16-bit images are not supported for PSP files."},
      {"compression 3",
       [] {
         // Compression 3 is outside the writer's own 0 to 2.
         PspWriter j{4, 3};
         return j.Header() + j.Attributes(1, 1, 24);
       }(),
       "Cannot load image. The compression scheme is 3 not supported for PSP files."},
      {"zero width", head + w.Attributes(0, 1, 24),
       "Cannot load image. Invalid or unexpected PSP image format."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPSPGraphic psp;
    // Each case first loads a good file, so the failed load can be checked for leaving the earlier
    // pixels alone.
    Load(psp, RgbFile(w));
    // Message runs the load, and its text must match the expected message whole.
    EXPECT_EQ(Message([&] { Load(psp, c.bytes); }), c.message);
    EXPECT_EQ(psp.Image().pixel(1, 1), qRgb(0x50, 0x51, 0x52));
  }
}

TEST(PspGraphic, OpensThroughThePicture) {
  // Registration comes before TPicture loads, so the picture can pick TPSPGraphic for this file.
  RegisterImagingFormats();
  const std::string path = ::testing::TempDir() + "kv_psp_a.psp";
  const std::string bytes = RgbFile(PspWriter{});
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  TPicture picture;
  ASSERT_NO_THROW(picture.LoadFromFile(path));
  // The picture must have chosen the PSP reader and must show the first pixel of the RGB file.
  EXPECT_EQ(picture.Graphic()->ClassName(), "TPSPGraphic");
  EXPECT_EQ(picture.Bitmap()->Image().pixel(0, 0), qRgb(0x10, 0x11, 0x12));
}

}  // namespace
}  // namespace kv::imaging
