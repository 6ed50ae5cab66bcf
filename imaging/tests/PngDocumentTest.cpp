// The PNG image: the chunk layer's errors and rules, decoding against libpng, saving.
#include <gtest/gtest.h>

#include <typeinfo>

#include "imaging/formats/PngReader.h"
#include "imaging/png/PngDocument.h"
#include "imaging/tests/LargestAllocation.h"
#include "imaging/tests/PngTestFiles.h"

namespace kv::imaging {
namespace {

using namespace testing;

std::string Filtered(uint32_t w, uint32_t h, size_t rowBytes, uint8_t fill = 0x40) {
  std::string raw;
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back('\0');
    raw.append(rowBytes, char(fill));
  }
  (void)w;
  return raw;
}

// A 2 x 2 RGBA file, built from its parts so each row of the table can change one of them.
std::string SmallPng(const std::string& ihdr = IhdrData(2, 2, 8, 6), const std::string& extra = "",
                     const std::string& idat = Deflate(Filtered(2, 2, 8))) {
  return kPngSignature + PngChunk("IHDR", ihdr) + extra + PngChunk("IDAT", idat) +
         PngChunk("IEND", "");
}

std::vector<uint32_t> Argb(const TPngDocument& p) {
  return {p.Header()->Argb.begin(), p.Header()->Argb.end()};
}

TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream s;
  s.WriteString(bytes);
  s.SetPosition(0);
  return s;
}

std::string Saved(const TPngDocument& p) {
  TMemoryStream s;
  p.SaveToStream(s);
  s.SetPosition(0);
  return s.ReadRest();
}

void Load(TPngDocument& p, const std::string& bytes) {
  TMemoryStream s = StreamOf(bytes);
  p.LoadFromStream(s);
}

// The pixels of the image library's reader, which decodes rows straight into its buffer, as
// ARGB words.
std::vector<uint32_t> ReaderArgb(const std::string& bytes, bool opaqueAs24 = false) {
  TMemoryStream s = StreamOf(bytes);
  const TPixelBuffer pixels = ReadPngPixels(s, opaqueAs24);
  std::vector<uint32_t> argb;
  for (int y = 0; y < pixels.Height(); ++y) {
    const uint8_t* row = pixels.ScanLine(y);
    for (int x = 0; x < pixels.Width(); ++x)
      argb.push_back(pixels.PixelFormat() == pf32bit
                         ? LoadU32LE(row + 4 * x)
                         : 0xFF000000u | uint32_t(row[3 * x + 2]) << 16 |
                               uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
  }
  return argb;
}

TEST(PngChunks, DamagedFilesRaiseTheirExceptionWithItsText) {
  const std::string good = SmallPng();
  std::string badCrc = good;
  badCrc[8 + 8 + 5] ^= 1;  // a byte of IHDR's data
  const size_t idatAt = good.find("IDAT") - 4;
  struct Row {
    const char* name;
    std::string bytes;
    const std::type_info& kind;
    std::string text;
  } rows[] = {
      {"bad signature", "\x89PNG\r\n\x1a\x0b" + good.substr(8), typeid(EPNGInvalidFileHeader),
       png_text::kInvalidFileHeader},
      {"signature alone", kPngSignature, typeid(EPngUnexpectedEnd), png_text::kUnexpectedEnd},
      {"first chunk not IHDR", kPngSignature + PngChunk("gAMA", BE32(45455)) + good.substr(8),
       typeid(EPNGIHDRNotFirst), png_text::kIHDRNotFirst},
      {"12-byte IHDR", SmallPng(IhdrData(2, 2, 8, 6).substr(0, 12)), typeid(EPngInvalidIHDR),
       png_text::kInvalidIHDR},
      {"compression 1", SmallPng(IhdrData(2, 2, 8, 6, 1)), typeid(EPNGUnknownCompression),
       png_text::kUnknownCompression},
      {"interlace 2", SmallPng(IhdrData(2, 2, 8, 6, 0, 0, 2)), typeid(EPNGUnknownInterlace),
       png_text::kUnknownInterlace},
      {"filter method 1", SmallPng(IhdrData(2, 2, 8, 6, 0, 1)), typeid(EPngInvalidIHDR),
       png_text::kInvalidIHDR},
      {"width 0", SmallPng(IhdrData(0, 2, 8, 6)), typeid(EPngInvalidIHDR), png_text::kInvalidIHDR},
      {"depth 4 for RGB", SmallPng(IhdrData(2, 2, 4, 2)), typeid(EPngInvalidIHDR),
       png_text::kInvalidIHDR},
      {"width 65536", SmallPng(IhdrData(65536, 1, 8, 6)), typeid(EPNGSizeExceeds),
       png_text::kSizeExceeds},
      {"beyond the pixel cap", SmallPng(IhdrData(65535, 65535, 16, 6)), typeid(EPNGOutMemory),
       png_text::kOutMemory},
      {"changed CRC byte", badCrc, typeid(EPngInvalidCRC), png_text::kInvalidCRC},
      {"no IDAT", kPngSignature + PngChunk("IHDR", IhdrData(2, 2, 8, 6)) + PngChunk("IEND", ""),
       typeid(EPNGNoImageData), png_text::kNoImageData},
      {"truncated inside a type", good.substr(0, idatAt + 6), typeid(EPngUnexpectedEnd),
       png_text::kUnexpectedEnd},
      {"truncated inside data", good.substr(0, idatAt + 10), typeid(EPngUnexpectedEnd),
       png_text::kUnexpectedEnd},
      {"truncated inside a CRC", good.substr(0, good.size() - 2), typeid(EPngUnexpectedEnd),
       png_text::kUnexpectedEnd},
      {"truncated inside a length", good.substr(0, idatAt + 2), typeid(EPngUnexpectedEnd),
       png_text::kUnexpectedEnd},
      {"length above 2^31 - 1", good.substr(0, idatAt) + "\x80\0\0\0IDAT" + good.substr(idatAt + 8),
       typeid(EPngUnexpectedEnd), png_text::kUnexpectedEnd},
      {"critical ABCD", SmallPng(IhdrData(2, 2, 8, 6), PngChunk("ABCD", "x")),
       typeid(EPNGUnknownCriticalChunk), png_text::kUnknownCriticalChunk},
      {"one row of two", SmallPng(IhdrData(2, 2, 8, 6), "", Deflate(Filtered(2, 1, 8))),
       typeid(EPNGMissingMultipleIDAT), png_text::kMissingMultipleIDAT},
      {"stream cut short",
       SmallPng(IhdrData(2, 2, 8, 6), "", Deflate(Filtered(2, 2, 8)).substr(0, 6)),
       typeid(EPNGMissingMultipleIDAT), png_text::kMissingMultipleIDAT},
      {"filter type 5", SmallPng(IhdrData(2, 2, 8, 6), "", Deflate(std::string(18, '\x05'))),
       typeid(EPNGZLIBError), std::string(png_text::kZlibError) + "invalid filter type"},
      {"palette image without PLTE", SmallPng(IhdrData(2, 2, 8, 3), "", Deflate(Filtered(2, 2, 2))),
       typeid(EPNGInvalidPalette), png_text::kInvalidPalette},
      {"five entries for 2 bits",
       SmallPng(IhdrData(2, 2, 2, 3), PngChunk("PLTE", std::string(15, 'a')),
                Deflate(Filtered(2, 2, 1))),
       typeid(EPNGInvalidPalette), png_text::kInvalidPalette},
      {"PLTE of 4 bytes",
       SmallPng(IhdrData(2, 2, 8, 3), PngChunk("PLTE", "abcd"), Deflate(Filtered(2, 2, 2))),
       typeid(EPNGInvalidPalette), png_text::kInvalidPalette},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TPngDocument p;
    try {
      Load(p, row.bytes);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), row.kind);
      EXPECT_EQ(e.Message(), row.text);
    }
    EXPECT_EQ(p.Header(), nullptr);
    // The reader that decodes rows straight into its buffer raises the same, and the pixels it
    // was given stay as they were.
    TPixelBuffer pixels(1, 1, pf24bit);
    pixels.Fill(0x5A);
    TMemoryStream s = StreamOf(row.bytes);
    try {
      TPNGReader().Decode(s, pixels);
      ADD_FAILURE() << "no exception from the reader";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), row.kind);
      EXPECT_EQ(e.Message(), row.text);
    }
    EXPECT_EQ(pixels.Width(), 1);
    EXPECT_EQ(pixels.PixelFormat(), pf24bit);
    EXPECT_EQ(pixels.ScanLine(0)[0], 0x5A);
  }

  // zlib's own message follows the fixed text.
  TPngDocument p;
  try {
    Load(p, SmallPng(IhdrData(2, 2, 8, 6), "", "\x78\x9c\xff\xff\xff"));
    ADD_FAILURE() << "no exception";
  } catch (const EPNGZLIBError& e) {
    EXPECT_EQ(e.Message().rfind(png_text::kZlibError, 0), 0u);
    EXPECT_GT(e.Message().size(), std::string(png_text::kZlibError).size());
  }
}

// The rows of a zlib stream left open: flushed to a byte, with no final block and no checksum.
std::string DeflateUnfinished(const std::string& raw) {
  z_stream z{};
  deflateInit(&z, 6);
  std::string out(compressBound(uLong(raw.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(PngChunks, ImageDataBeyondTheRowsIsNotLookedAt) {
  // Once the rows the header asks for are there, what follows in the data does not matter: more
  // rows, a stream never closed, bytes after the stream.
  const std::string rows = Filtered(2, 2, 8, 0x7F);
  const struct {
    const char* name;
    std::string idat;
  } cases[] = {
      {"a row more", Deflate(Filtered(2, 3, 8, 0x7F))},
      {"stream left open", DeflateUnfinished(rows)},
      {"bytes after the stream", Deflate(rows) + "tail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPngDocument p;
    Load(p, SmallPng(IhdrData(2, 2, 8, 6), "", c.idat));
    EXPECT_EQ(Argb(p), std::vector<uint32_t>(4, 0x7F7F7F7Fu));
  }
}

TEST(PngChunks, SizeLimitAndAFailedLoadKeepsThePicture) {
  TPngDocument p;
  Load(p, SmallPng(IhdrData(65535, 1, 8, 0), "", Deflate(Filtered(65535, 1, 65535))));
  EXPECT_EQ(p.Width(), 65535);
  EXPECT_EQ(p.Height(), 1);

  Load(p, SmallPng());
  const std::string before = Saved(p);
  EXPECT_THROW(Load(p, SmallPng(IhdrData(2, 2, 8, 6), "", Deflate(Filtered(2, 1, 8)))),
               EPNGMissingMultipleIDAT);
  EXPECT_EQ(Saved(p), before);
  EXPECT_EQ(p.Width(), 2);
  EXPECT_EQ(Argb(p), std::vector<uint32_t>(4, 0x40404040u));

  // A picture of the same size takes the place of the pixels, and a failed one leaves them.
  Load(p, SmallPng(IhdrData(2, 2, 8, 6), "", Deflate(Filtered(2, 2, 8, 0x21))));
  EXPECT_EQ(Argb(p), std::vector<uint32_t>(4, 0x21212121u));
  EXPECT_THROW(Load(p, SmallPng(IhdrData(2, 2, 8, 6), "", std::string("\x78\x9c\xff\xff\xff"))),
               EPNGZLIBError);
  EXPECT_EQ(Argb(p), std::vector<uint32_t>(4, 0x21212121u));
}

TEST(PngChunks, ChunkListRules) {
  // Three IDATs: one list entry, every row decoded.
  const std::string z = Deflate(Filtered(2, 2, 8, 0x7F));
  const std::string three = kPngSignature + PngChunk("IHDR", IhdrData(2, 2, 8, 6)) +
                            PngChunk("cHRM", std::string(32, '\1')) +
                            PngChunk("abCd", std::string("\0\1raw", 5)) +
                            PngChunk("IDAT", z.substr(0, 3)) + PngChunk("IDAT", z.substr(3, 4)) +
                            PngChunk("IDAT", z.substr(7)) + PngChunk("IEND", "");
  TPngDocument p;
  Load(p, three);
  std::vector<std::string> types;
  for (uint32_t i = 0; i < p.Chunks().Count(); ++i)
    types.push_back(p.Chunks().Chunk(i)->GetChunkName());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "abCd", "IDAT", "IEND"}));
  for (uint32_t c : Argb(p)) EXPECT_EQ(c, 0x7F7F7F7Fu);

  // cHRM is gone after a save; abCd is written back byte for byte, in its place.
  const std::string saved = Saved(p);
  EXPECT_EQ(saved.find("cHRM"), std::string::npos);
  const std::string abcd = PngChunk("abCd", std::string("\0\1raw", 5));
  const size_t at = saved.find(abcd);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, saved.find("IDAT"));
  TPngDocument again;
  Load(again, saved);
  EXPECT_EQ(Argb(again), Argb(p));
}

TEST(PngChunks, FieldChunksAndTheirSave) {
  std::string ztxtData = std::string("Comment\0\0", 9) + Deflate("hello, world");
  const std::string file =
      SmallPng(IhdrData(2, 2, 8, 6),
               PngChunk("gAMA", BE32(45455)) + PngChunk("pHYs", BE32(2835) + BE32(2836) + '\1') +
                   PngChunk("tIME", std::string("\x07\xEA\x0C\x0A\x11\x0B\x2C", 7)) +
                   PngChunk("tEXt", std::string("Title\0Arm", 9)) + PngChunk("zTXt", ztxtData));
  TPngDocument p;
  Load(p, file);
  auto* time = p.Chunks().FindChunk<TChunktIME>();
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->Year, 2026);
  EXPECT_EQ(time->Month, 12);
  EXPECT_EQ(time->Second, 44);
  EXPECT_EQ(p.Chunks().FindChunk<TChunkgAMA>()->Gamma, 45455u);
  EXPECT_EQ(p.Chunks().FindChunk<TChunkpHYs>()->PPUnitY, 2836u);
  auto* text = dynamic_cast<TChunktEXt*>(p.Chunks().FindChunkOfClass("TChunktEXt"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Keyword, "Title");
  EXPECT_EQ(text->Text, "Arm");
  auto* ztxt = p.Chunks().FindChunk<TChunkzTXt>();
  EXPECT_EQ(ztxt->Text, "hello, world");

  TPngDocument again;
  Load(again, Saved(p));
  EXPECT_EQ(again.Chunks().FindChunk<TChunktIME>()->Year, 2026);
  EXPECT_EQ(again.Chunks().FindChunk<TChunkzTXt>()->Text, "hello, world");
  EXPECT_EQ(again.Chunks().Count(), p.Chunks().Count());

  // A chunk of one class cannot take a header's place.
  TChunkIHDR header(&p);
  EXPECT_THROW(header.Assign(time), EPngError);
  try {
    header.Assign(time);
  } catch (const EPngError& e) {
    EXPECT_EQ(e.Message(), png_text::kChunksNotCompatible);
  }
}

// The text a picture carries is capped in total: from the first text chunk that would pass the
// cap, every text chunk is dropped (and the file's 2,000 such chunks in 2 MB read at the cost of
// the cap, not of 2 GB). Past kPngMaxChunks chunks, the rest are dropped but for the first of
// each registered type, which may decide the pixels.
TEST(PngChunks, TextAndChunkCountAreCapped) {
  const std::string megabyte = Deflate(std::string(kPngMaxText, 'a'));
  std::string texts;
  const int chunks = 8;
  for (int i = 0; i < chunks; ++i)
    texts += PngChunk("zTXt", "Comment" + std::string(2, '\0') + megabyte);
  texts += PngChunk("tEXt", std::string("Title\0Arm", 9));
  TPngDocument p;
  Load(p, SmallPng(IhdrData(2, 2, 8, 6), texts));
  size_t total = 0, kept = 0;
  for (uint32_t i = 0; i < p.Chunks().Count(); ++i)
    if (auto* t = dynamic_cast<const TChunktEXt*>(p.Chunks().Chunk(i))) {
      EXPECT_EQ(t->ClassName(), "TChunkzTXt");  // the small tEXt after the cap is dropped too
      EXPECT_EQ(t->Text.size(), kPngMaxText);
      total += t->Keyword.size() + t->Text.size();
      ++kept;
    }
  EXPECT_EQ(kept, kPngMaxTextTotal / (kPngMaxText + 7));
  EXPECT_LE(total, kPngMaxTextTotal);
  EXPECT_EQ(Argb(p).size(), 4u);
  TPngDocument again;
  Load(again, Saved(p));
  EXPECT_EQ(again.Chunks().Count(), p.Chunks().Count());

  // Tiny chunks past the count: text and unknown ones dropped, the first tRNS kept (it makes
  // the grey picture's black transparent).
  std::string many;
  for (uint32_t i = 0; i < kPngMaxChunks; ++i)
    many += i % 2 ? PngChunk("tEXt", std::string("k\0", 2)) : PngChunk("abCd", "x");
  many += PngChunk("tRNS", std::string(2, '\0')) + PngChunk("tRNS", std::string("\0\x40", 2));
  TPngDocument grey;
  Load(grey, SmallPng(IhdrData(2, 1, 8, 0), many, Deflate(std::string("\0\0\x40", 3))));
  // The header and what fills the list, then the first tRNS, the data and the end.
  EXPECT_EQ(grey.Chunks().Count(), kPngMaxChunks + 3);
  EXPECT_EQ(grey.Chunks().Chunk(kPngMaxChunks)->GetChunkName(), "tRNS");
  EXPECT_EQ(Argb(grey), (std::vector<uint32_t>{0x00000000u, 0xFF404040u}));
}

// A file's properties come from the chunks before its image data: damaged data does not hide
// them, and the pixels are not decoded for them.
TEST(PngReader, PropertiesReadOnlyTheHeaderChunks) {
  const std::string file =
      SmallPng(IhdrData(3, 2, 8, 3, 0, 0, 1),
               PngChunk("PLTE", std::string(6, '\x11')) + PngChunk("tRNS", std::string(1, '\0')) +
                   PngChunk("gAMA", BE32(45455)) + PngChunk("pHYs", BE32(3780) + BE32(3779) + '\1'),
               "damaged image data");
  TPNGReader reader;
  TMemoryStream s = StreamOf(file);
  ASSERT_TRUE(reader.ReadImageProperties(s, 0));
  EXPECT_EQ(s.Position(), 0);
  const TImageProperties& props = reader.ImageProperties();
  EXPECT_EQ(props.Width, 3u);
  EXPECT_EQ(props.Height, 2u);
  EXPECT_EQ(props.ColorScheme, csIndexed);
  EXPECT_EQ(props.BitsPerPixel, 8);
  EXPECT_TRUE(props.Interlaced);
  EXPECT_TRUE(props.HasAlpha);
  EXPECT_FLOAT_EQ(props.FileGamma, 0.45455f);
  EXPECT_FLOAT_EQ(props.YResolution, 3779.0f);
  EXPECT_FALSE(reader.ReadImageProperties(s, 1));
  TPixelBuffer pixels;
  EXPECT_THROW(reader.Decode(s, pixels), EPNGZLIBError);
  // What the header chunks themselves get wrong still counts.
  for (const std::string& bad :
       {SmallPng(IhdrData(3, 2, 8, 3)), SmallPng(IhdrData(2, 2, 7, 6)),
        kPngSignature + PngChunk("IHDR", IhdrData(2, 2, 8, 6)) + PngChunk("IEND", "")}) {
    TMemoryStream b = StreamOf(bad);
    EXPECT_FALSE(reader.ReadImageProperties(b, 0));
  }
}

// A chunk reads through its own range of the file, its data and its CRC: a chunk that would read
// past them (here into the chunk after it) is stopped with an error, whatever the file holds
// beyond it, and the reading of the file goes on after the chunk.
TEST(PngChunks, AChunkCannotReadPastItsOwnLength) {
  // Asks for its data, its CRC and four bytes more.
  class TGreedyChunk : public TChunk {
   public:
    using TChunk::TChunk;
    bool LoadFromStream(TByteReader& stream, const std::string& type, uint32_t size) override {
      data_ = stream.Bytes(uint64_t(size) + 8);
      return true;
    }
  };
  const std::string file = SmallPng(IhdrData(2, 2, 8, 6), PngChunk("grEd", "abcd"));
  const size_t at = file.find("grEd") - 4;
  struct Case {
    const char* name;
    bool greedy;
    std::string result;
  } cases[] = {{"a chunk reading its own data", false, "abcd"},
               {"a chunk reading past it", true, std::string(messages::kStreamRead)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s = StreamOf(file);
    TByteReader in(s);
    in.Seek(at);
    const uint32_t size = in.U32BE();
    TByteReader chunk = in.Sub(uint64_t(size) + 8);
    const std::string type = chunk.Bytes(4);
    std::unique_ptr<TChunk> reader =
        c.greedy ? std::make_unique<TGreedyChunk>(nullptr) : std::make_unique<TChunk>(nullptr);
    std::string result;
    try {
      reader->LoadFromStream(chunk, type, size);
      result = reader->Data();
    } catch (const EReadError& e) {
      result = e.Message();
    }
    EXPECT_EQ(result, c.result);
    // The file's reading goes on at the next chunk.
    in.Skip(4);  // its length
    EXPECT_EQ(in.Bytes(4), "IDAT");
  }
}

// The image library's reader holds a picture once: its rows are decoded straight into the buffer
// it hands back, and its image data is read from the stream as the rows need it, so that beside
// that buffer only a few rows and the inflater's state are held, however little the data
// compresses. (The PNG image itself keeps two stores by design: the samples as stored, to write
// them back, and the pixels it draws.)
TEST(PngReader, ReadingAPictureHoldsItsPixelsOnce) {
  if (!allocations::AllocationsWatched()) GTEST_SKIP() << "allocations are not watched here";
  for (const int interlace : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << "interlace " << interlace);
    // Noise: the file is about as large as the pixels.
    const std::string file = WriteWithLibpng(RandomImage(512, 512, 6, 8, interlace, 3, false));
    const size_t pixelBytes = size_t(512) * 512 * 4;
    ASSERT_GT(file.size(), pixelBytes / 2);
    TMemoryStream s = StreamOf(file);
    TPixelBuffer pixels;
    const size_t peak = allocations::PeakHeldBytes([&] { TPNGReader().Decode(s, pixels); });
    ASSERT_EQ(pixels.Width(), 512);
    EXPECT_LT(peak, pixelBytes + (size_t(256) << 10))
        << peak << " bytes held at once for " << pixelBytes << " bytes of pixels and a file of "
        << file.size();
  }
}

// The reader takes the picture's store with its first row: a file claiming 8192 x 8192 pixels
// whose data cannot make one row is refused without it.
TEST(PngReader, DataThatCannotMakeARowTakesNoPictureMemory) {
  const std::string file = SmallPng(IhdrData(8192, 8192, 8, 6), "", Deflate(std::string(64, '\0')));
  TMemoryStream s = StreamOf(file);
  TPixelBuffer pixels;
  std::string message;
  const size_t largest = allocations::LargestAllocation([&] {
    try {
      TPNGReader().Decode(s, pixels);
    } catch (const EPNGMissingMultipleIDAT& e) {
      message = e.Message();
    }
  });
  EXPECT_EQ(message, png_text::kMissingMultipleIDAT);
  EXPECT_TRUE(pixels.Empty());
  if (allocations::AllocationsWatched()) {
    EXPECT_LT(largest, size_t(1) << 20);
  }
}

TEST(PngChunks, PointerListKeepsTheLastMatchOut) {
  int a = 0, b = 0;
  TPNGPointerList list(nullptr);
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  EXPECT_EQ(list.Remove(&a), &a);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Item(0), &a);
  EXPECT_EQ(list.Item(1), &b);
  EXPECT_EQ(list.Item(2), nullptr);
  list.SetCount(5);
  EXPECT_EQ(list.Item(4), nullptr);
}

// Every colour type and depth, interlaced or not, with and without tRNS, in files written by
// libpng: our pixels are libpng's. Our own file of the same picture decodes the same in both.
TEST(PngDecoder, EveryFormatMatchesLibpngBothWays) {
  const struct {
    int type;
    std::vector<int> depths;
  } formats[] = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  uint32_t seed = 1;
  for (const auto& f : formats)
    for (int depth : f.depths)
      for (int interlace : {0, 1})
        for (bool trns : {false, true}) {
          if (trns && (f.type == 4 || f.type == 6)) continue;
          SCOPED_TRACE(::testing::Message() << "type " << f.type << " depth " << depth
                                            << " interlace " << interlace << " tRNS " << trns);
          // Odd sizes leave partial bytes and empty Adam7 passes.
          const RawImage img =
              RandomImage(13 + seed % 5, 7 + seed % 3, f.type, depth, interlace, seed, trns);
          ++seed;
          const std::string file = WriteWithLibpng(img);
          const ReferenceImage reference = ReadWithReferenceDecoder(file);
          TPngDocument p;
          Load(p, file);
          ASSERT_EQ(Argb(p), reference.argb);
          EXPECT_EQ(p.HasAlpha(), trns || f.type == 4 || f.type == 6);
          // The reader's rows, decoded one at a time into its own buffer, in 32 bits and (for
          // an opaque picture) in 24.
          EXPECT_EQ(ReaderArgb(file), reference.argb);
          EXPECT_EQ(ReaderArgb(file, true), reference.argb);

          const std::string ours = Saved(p);
          const ReferenceImage back = ReadWithReferenceDecoder(ours);
          EXPECT_EQ(back.warnings, 0);
          EXPECT_EQ(back.argb, reference.argb);
          TPngDocument again;
          Load(again, ours);
          EXPECT_EQ(Argb(again), reference.argb);
          EXPECT_EQ(again.InterlaceMethod(), interlace);
          // Two-bit samples are stored as four-bit ones.
          EXPECT_EQ(again.Header()->BitDepth, depth == 2 ? 4 : depth);
        }
}

TEST(PngDecoder, IndexBeyondThePaletteIsOpaqueBlack) {
  std::string raw;
  raw += '\0';
  raw += '\x01';
  raw += '\x05';
  TPngDocument p;
  Load(p,
       SmallPng(IhdrData(2, 1, 8, 3), PngChunk("PLTE", "\x10\x20\x30\x40\x50\x60"), Deflate(raw)));
  EXPECT_EQ(Argb(p), (std::vector<uint32_t>{0xFF405060u, 0xFF000000u}));
}

}  // namespace
}  // namespace kv::imaging
