// The Dr. Halo CUT reader.
#include "imaging/formats/CutReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"
#include "platform/Paths.h"

namespace kv::imaging {

using namespace reading;

bool TCUTReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 7);
  return h.size() > 6 && LoadU16LE(h.data()) > 0 && LoadU16LE(h.data() + 2) > 0;
}

bool TCUTReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  // The header alone is enough here: a file that ends after it lacks its rows and is read as
  // cut short.
  const std::string h = Peek(stream, 6);
  if (index != 0 || h.size() < 6) return false;
  TByteReader header(h.data(), h.size());
  const uint32_t width = header.U16LE(), height = header.U16LE();
  if (width == 0 || height == 0) return false;
  TImageProperties& p = imageProperties_;
  p.Width = width;
  p.Height = height;
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ctRLE;
  return true;
}

namespace {

// The palette file: blocks of 512 bytes, the first led by a 40-byte header ("AH", then at 12 the
// largest index and the largest red, green and blue), then entries of three 16-bit values
// (little-endian) that never straddle two blocks: an entry that would is put at the start of
// the next block. 256 entries end in the fourth block.
constexpr uint64_t kPaletteBlock = 512;
constexpr uint64_t kPaletteHeader = 40;
constexpr uint64_t kPaletteEntry = 6;
constexpr uint64_t kPaletteMostBytes = 4 * kPaletteBlock;

}  // namespace

HPALETTE TCUTReader::ReadPalette(TStream& stream) {
  const TByteRules rules = FormatRules(kFormatName);
  // No more than the largest palette is read, however long the file.
  TByteReader in(stream, rules);
  const std::string file = in.Bytes(std::min(in.Left(), kPaletteMostBytes));
  TByteReader header(file.data(), file.size(), rules);
  header.Require(kPaletteHeader);
  const bool marked = header.Bytes(2) == "AH";
  header.Seek(12);
  const uint32_t last = header.U16LE(), maxR = header.U16LE(), maxG = header.U16LE(),
                 maxB = header.U16LE();
  if (!marked || last > 255 || maxR == 0 || maxG == 0 || maxB == 0) BadPalette(kFormatName);
  auto table = std::make_shared<TLogPalette>();
  uint32_t i = 0;
  for (uint64_t at = 0; i <= last; at += kPaletteBlock) {
    if (at >= file.size()) BadPalette(kFormatName);
    TByteReader block(file.data() + at, size_t(std::min(kPaletteBlock, file.size() - at)), rules);
    if (at == 0) block.Skip(kPaletteHeader);
    for (; i <= last && block.Left() >= kPaletteEntry; ++i) {
      const uint32_t r = block.U16LE(), g = block.U16LE(), b = block.U16LE();
      if (r > maxR || g > maxG || b > maxB) BadPalette(kFormatName);
      table->Entries.push_back(
          {uint8_t(r * 255 / maxR), uint8_t(g * 255 / maxG), uint8_t(b * 255 / maxB), 0});
    }
    // A block that ends before a whole entry, and the file with it, holds too few entries.
    if (i <= last && file.size() - at < kPaletteBlock) BadPalette(kFormatName);
  }
  return table;
}

void TCUTReader::DecodeFile(const std::string& fileName, TPixelBuffer& pixels) {
  // The palette file beside the picture, found as the file names of data files are.
  filePalette_ = nullptr;
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("/\\");
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? fileName
                               : fileName.substr(0, dot);
  const std::string palName = ResolveFileNameCase(stem + ".pal");
  if (FileExists(palName)) {
    TFileStream pal(palName, FileMode::OpenRead);
    filePalette_ = ReadPalette(pal);
  }
  try {
    TImageReader::DecodeFile(fileName, pixels);
  } catch (...) {
    filePalette_ = nullptr;
    throw;
  }
  filePalette_ = nullptr;
}

void TCUTReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  in.Bytes(6);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const std::string packed = in.Rest();
  pixels.Reset(int(w), int(height), pf8bit);
  pixels.SetPalette(filePalette_ ? filePalette_ : GreyPalette(256));
  const uint8_t* src = Bytes(packed);
  const uint8_t* end = src + packed.size();
  TRowProgress progress(*this, height);
  TCUTRLEDecoder decoder;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* const row = pixels.ScanLine(int(y));
    uint8_t* dst = row;
    decoder.Decode(src, dst, end - src, w);
    // A row that its closing 0 byte ends early keeps black pixels; a row that the input ends
    // before it is full was cut short.
    if (dst != row + w && !decoder.RowEnded()) ReadError(kFormatName);
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
