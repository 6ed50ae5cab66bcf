// The PNG and TIFF readers and the PNG writer over a stream that fails at its Nth read or write,
// for every N a whole load or save makes: each failure ends in a clear error, a failed PNG load
// leaves the pixels as they were, and a failed save leaves the old file whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "imaging/formats/PngReader.h"
#include "imaging/formats/TiffReader.h"
#include "imaging/png/PngDocument.h"
#include "imaging/tests/PngTestFiles.h"
#include "imaging/tests/TiffTestFiles.h"
#include "platform/AtomicFile.h"
#include "platform/tests/FaultStream.h"

namespace kv::imaging {
namespace {

constexpr TFaultStream::TFault kFaults[] = {TFaultStream::fkRaise, TFaultStream::fkShort};

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = char(rng());
  return out;
}

// The file's chunks again, its image data cut into `pieces` IDAT chunks.
std::string SplitIdat(const std::string& file, size_t pieces) {
  using testing::PngChunk;
  std::string before, data, after;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t size = LoadU32BE(file.data() + at);
    const std::string type = file.substr(at + 4, 4), body = file.substr(at + 8, size);
    if (type == "IDAT")
      data += body;
    else
      (data.empty() ? before : after) += PngChunk(type, body);
    at += size + 12;
  }
  std::string idats;
  const size_t step = (data.size() + pieces - 1) / pieces;
  for (size_t at = 0; at < data.size(); at += step)
    idats += PngChunk("IDAT", data.substr(at, step));
  return testing::kPngSignature + before + idats + after;
}

// A 4-bit palette picture with a tRNS, text, gamma and skipped chunks and its data in three
// IDAT chunks; an interlaced 16-bit RGB one with a transparent colour, written by libpng, its
// data cut in two.
std::vector<std::string> PngFiles() {
  using namespace testing;
  const RawImage palette = RandomImage(16, 6, 3, 4, 0, 7, true);
  std::string raw;
  for (const auto& row : palette.rows) raw += '\0' + std::string(row.begin(), row.end());
  const std::string ancillary =
      PngChunk("gAMA", BE32(45455)) + PngChunk("cHRM", std::string(32, '\1')) +
      PngChunk("tEXt", std::string("Title\0Arm", 9)) +
      PngChunk("zTXt", std::string("Comment\0\0", 9) + Deflate("hello, world"));
  const std::string first = kPngSignature + PngChunk("IHDR", IhdrData(16, 6, 4, 3)) + ancillary +
                            PngChunk("PLTE", palette.plte) + PngChunk("tRNS", palette.trns) +
                            PngChunk("IDAT", Deflate(raw)) + PngChunk("IEND", "");
  const std::string second = WriteWithLibpng(RandomImage(9, 7, 2, 16, 1, 8, true));
  return {SplitIdat(first, 3), SplitIdat(second, 2)};
}

TEST(StreamFaults, PngReadFailingAtAnyPointRaisesAndKeepsThePixels) {
  for (const std::string& file : PngFiles()) {
    TMemoryStream whole(file);
    TFaultStream counting(whole, 0);
    TPixelBuffer clean;
    TPNGReader().Decode(counting, clean);
    ASSERT_GT(clean.Width(), 0);
    ASSERT_EQ(clean.PixelFormat(), pf32bit);  // tRNS makes alpha
    ASSERT_GT(counting.Calls(), 12);

    for (const TFaultStream::TFault fault : kFaults) {
      for (std::int64_t n = 1; n <= counting.Calls(); ++n) {
        SCOPED_TRACE(::testing::Message() << "fault " << fault << " at read " << n);
        TMemoryStream in(file);
        TFaultStream failing(in, n, fault);
        TPixelBuffer pixels(3, 2, pf24bit);
        std::memset(pixels.ScanLine(0), 0x5A, pixels.ScanLineSize());
        std::string message;
        try {
          TPNGReader().Decode(failing, pixels);
          ADD_FAILURE() << "loaded";
        } catch (const EReadError& e) {
          EXPECT_EQ(fault, TFaultStream::fkRaise);
          message = e.what();
          EXPECT_EQ(message, kInjectedReadError);
        } catch (const EPngUnexpectedEnd& e) {
          EXPECT_EQ(fault, TFaultStream::fkShort);
          message = e.what();
        } catch (const EPNGInvalidFileHeader& e) {
          // The signature came short.
          EXPECT_EQ(fault, TFaultStream::fkShort);
          EXPECT_EQ(n, 1);
          message = e.what();
        } catch (const Exception& e) {
          ADD_FAILURE() << "unexpected error: " << e.what();
        }
        EXPECT_NE(message, "");
        EXPECT_TRUE(failing.Failed());
        ASSERT_EQ(pixels.Width(), 3);
        ASSERT_EQ(pixels.Height(), 2);
        EXPECT_EQ(pixels.PixelFormat(), pf24bit);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels.ScanLine(0)), 9),
                  std::string(9, '\x5A'));
      }
    }
  }
}

TEST(StreamFaults, PngWriteFailingAtAnyPointLeavesTheOldFileWhole) {
  // The palette file, and a picture of random pixels whose data fill several IDAT chunks.
  TPngDocument small, large;
  {
    TMemoryStream in(PngFiles()[0]);
    small.LoadFromStream(in);
    const std::string argb = RandomBytes(200 * 200 * 4, 9);
    large.AssignArgb(reinterpret_cast<const uint32_t*>(argb.data()), 200, 200, true);
  }
  const std::string file = ::testing::TempDir() + "kv_png_write_fault.png";
  SaveFileAtomically(file, "old picture");
  for (const TPngDocument* png : {&small, &large}) {
    TStringStream whole;
    TFaultStream counting(whole, 0);
    png->SaveToStream(counting);
    const std::string bytes = whole.DataString();
    ASSERT_GT(counting.Calls(), 5);
    {
      TMemoryStream back(bytes);
      TPngDocument again;
      again.LoadFromStream(back);
      ASSERT_EQ(again.Header()->Argb, png->Header()->Argb);
    }
    for (const TFaultStream::TFault fault : kFaults)
      ExpectFailedSavesKeepTheFile(file, counting.Calls(), fault, "old picture",
                                   [&](TStream& out) { png->SaveToStream(out); });
  }
  std::remove(file.c_str());
}

// PackBits: each row's first half as one run, the rest as literal bytes.
std::string PackBits(const std::string& raw, size_t rowBytes) {
  std::string out;
  for (size_t at = 0; at < raw.size(); at += rowBytes) {
    const size_t run = rowBytes / 2, literal = rowBytes - run;
    out += char(1 - int(run));
    out += raw[at];
    out += char(literal - 1);
    out += raw.substr(at + run, literal);
  }
  return out;
}

TEST(StreamFaults, TiffReadFailingAtAnyPointRaisesAClearError) {
  using namespace tifftest;
  const uint32_t w = 6, h = 7;
  struct Case {
    const char* name;
    std::string file;
    size_t strips;
  };
  std::vector<Case> cases;
  {
    // Uncompressed RGB in strips of two rows, with its resolution as rationals.
    std::vector<Tag> tags = Basic(w, h, 3, 8, 2);
    tags.push_back({278, SHORT, {2}});
    tags.push_back({282, RATIONAL, {300, 1}});
    tags.push_back({283, RATIONAL, {150, 2}});
    std::vector<std::string> strips;
    for (uint32_t row = 0; row < h; row += 2)
      strips.push_back(RandomBytes(size_t(w) * 3 * std::min(2u, h - row), row));
    cases.push_back({"uncompressed strips", Tiff(false, tags, strips), strips.size()});
  }
  {
    // Deflated planar RGB with horizontal differencing, big-endian, three strips a plane.
    std::vector<Tag> tags = Basic(w, h, 3, 8, 2, 8);
    tags.push_back({278, SHORT, {3}});
    tags.push_back({284, SHORT, {2}});
    tags.push_back({317, SHORT, {2}});
    std::vector<std::string> strips;
    for (int plane = 0; plane < 3; ++plane)
      for (uint32_t row = 0; row < h; row += 3)
        strips.push_back(Deflated(RandomBytes(size_t(w) * std::min(3u, h - row), plane + row)));
    cases.push_back({"deflate, planar", Tiff(true, tags, strips), strips.size()});
  }
  {
    // An 8-bit palette picture in PackBits strips of four rows.
    std::vector<Tag> tags = Basic(w, h, 1, 8, 3, 32773);
    tags.push_back({278, LONG, {4}});
    Tag map{320, SHORT, {}};
    for (uint32_t i = 0; i < 3 * 256; ++i) map.values.push_back(i * 85);
    tags.push_back(map);
    std::vector<std::string> strips;
    for (uint32_t row = 0; row < h; row += 4)
      strips.push_back(PackBits(RandomBytes(size_t(w) * std::min(4u, h - row), row), w));
    cases.push_back({"packbits, palette", Tiff(false, tags, strips), strips.size()});
  }

  const std::string shortText = StreamReadMessage(TTIFFReader::kFormatName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream whole(c.file);
    TFaultStream counting(whole, 0);
    TPixelBuffer clean;
    TTIFFReader().Decode(counting, clean);
    ASSERT_EQ(clean.Width(), int(w));
    ASSERT_EQ(clean.Height(), int(h));
    ASSERT_GT(counting.Calls(), std::int64_t(c.strips));

    for (const TFaultStream::TFault fault : kFaults) {
      for (std::int64_t n = 1; n <= counting.Calls(); ++n) {
        SCOPED_TRACE(::testing::Message() << "fault " << fault << " at read " << n);
        TMemoryStream in(c.file);
        TFaultStream failing(in, n, fault);
        TPixelBuffer pixels;
        try {
          TTIFFReader().Decode(failing, pixels);
          ADD_FAILURE() << "loaded";
        } catch (const EReadError& e) {
          EXPECT_EQ(fault, TFaultStream::fkRaise);
          EXPECT_EQ(std::string(e.what()), kInjectedReadError);
        } catch (const EInvalidGraphic& e) {
          EXPECT_EQ(fault, TFaultStream::fkShort);
          EXPECT_EQ(std::string(e.what()), shortText);
        } catch (const Exception& e) {
          ADD_FAILURE() << "unexpected error: " << e.what();
        }
        EXPECT_TRUE(failing.Failed());
      }
    }
  }
}

}  // namespace
}  // namespace kv::imaging
