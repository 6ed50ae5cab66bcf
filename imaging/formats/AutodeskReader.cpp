// The Autodesk reader.
#include "imaging/formats/AutodeskReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

bool TAutodeskReader::CanLoad(TStream& stream) {
  // Needs 32 header bytes: the 16-bit field at offset 0 must be 0x9119, byte 10 must be 8 and byte
  // 11 must be 0; a shorter stream is rejected.
  const std::string h = Peek(stream, 32);
  return h.size() == 32 && LoadU16LE(Bytes(h)) == 0x9119 && h[10] == 8 && h[11] == 0;
}

bool TAutodeskReader::ReadImageProperties(TStream& stream, uint32_t index) {
  // Properties are reset first, so a failed call leaves none behind.
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 32);
  TImageProperties& p = imageProperties_;
  // Width and height are 16-bit fields at offsets 2 and 4, so at most 65535; a zero side fails.
  p.Width = LoadU16LE(Bytes(h) + 2);
  p.Height = LoadU16LE(Bytes(h) + 4);
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ctNone;
  return p.Width > 0 && p.Height > 0;
}

void TAutodeskReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  // Skips the 32 header bytes already checked by ReadImageProperties.
  in.Bytes(32);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  // 256 palette entries of three bytes follow the header.
  const std::string map = in.Bytes(768);
  auto palette = std::make_shared<TLogPalette>();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = Bytes(map) + 3 * i;
    // Six bits a value: above 63 the value does not fit a byte once multiplied by 4.
    if (e[0] > 63 || e[1] > 63 || e[2] > 63) BadPalette(kFormatName);
    // Each value is scaled by 4, so 63 gives 252; the fourth byte is 0.
    palette->Entries.push_back({uint8_t(e[0] * 4), uint8_t(e[1] * 4), uint8_t(e[2] * 4), 0});
  }
  // One byte per pixel, each an index into the palette.
  pixels.Recycle(int(w), int(height), pf8bit);
  pixels.SetPalette(palette);
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are w bytes with no padding, top row first.
    const std::string row = in.Bytes(w);
    std::memcpy(pixels.ScanLine(int(y)), row.data(), w);
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
