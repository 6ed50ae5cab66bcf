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
  return h.size() > 6 && Le16(Bytes(h)) > 0 && Le16(Bytes(h) + 2) > 0;
}

bool TCUTReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  // The header alone is enough here: a file that ends after it lacks its rows and is read as
  // cut short.
  const std::string h = Peek(stream, 6);
  if (index != 0 || h.size() < 6 || Le16(Bytes(h)) == 0 || Le16(Bytes(h) + 2) == 0) return false;
  TImageProperties& p = imageProperties_;
  p.Width = Le16(Bytes(h));
  p.Height = Le16(Bytes(h) + 2);
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ctRLE;
  return true;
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
    // A 40-byte header ("AH", the largest index and the largest red, green and blue), then
    // entries of three 16-bit values that never straddle a 512-byte block.
    TByteReader in(pal, FormatRules(kFormatName));
    const std::string h = in.Bytes(40);
    const uint8_t* b = Bytes(h);
    const uint32_t last = Le16(b + 12), maxR = Le16(b + 14), maxG = Le16(b + 16),
                   maxB = Le16(b + 18);
    if (h[0] != 'A' || h[1] != 'H' || last > 255 || maxR == 0 || maxG == 0 || maxB == 0)
      BadPalette(kFormatName);
    const std::string body = in.Rest();
    auto table = std::make_shared<TLogPalette>();
    size_t at = 0;
    for (uint32_t i = 0; i <= last; ++i) {
      if ((40 + at) % 512 > 512 - 6) at += 512 - (40 + at) % 512;
      if (at + 6 > body.size()) BadPalette(kFormatName);
      const uint8_t* e = Bytes(body) + at;
      at += 6;
      const uint32_t r = Le16(e), g = Le16(e + 2), bl = Le16(e + 4);
      if (r > maxR || g > maxG || bl > maxB) BadPalette(kFormatName);
      table->Entries.push_back(
          {uint8_t(r * 255 / maxR), uint8_t(g * 255 / maxG), uint8_t(bl * 255 / maxB), 0});
    }
    filePalette_ = table;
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
