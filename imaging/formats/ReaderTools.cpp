// What the image readers share.
#include "imaging/formats/ReaderTools.h"

#include <algorithm>

namespace kv::imaging::reading {

// Raisers of each format's messages, a stream peek that keeps the position, grey palettes, per-row
// progress and the size check that readers run before allocating pixels.
void Invalid(const char* format) { throw EInvalidGraphic(InvalidFormatMessage(format)); }
void ReadError(const char* format) { throw EInvalidGraphic(StreamReadMessage(format)); }
void BadPalette(const char* format) { throw EInvalidGraphic(InvalidPaletteMessage(format)); }
void NotSupported(const std::string& what, const char* format) {
  throw EInvalidGraphic(NotSupportedMessage(what, format));
}

void RaiseReadError(TByteFault, const void* format) { ReadError(static_cast<const char*>(format)); }

// Clamps n to what remains after the position (zero when nothing remains or n is negative), keeps
// only as many bytes as Read returns, then puts the position back.
std::string Peek(TStream& stream, int64_t n) {
  const int64_t at = stream.Position();
  std::string out(size_t(std::max<int64_t>(0, std::min(n, stream.Size() - at))), '\0');
  if (!out.empty())
    out.resize(size_t(std::max<int64_t>(0, stream.Read(out.data(), int64_t(out.size())))));
  stream.SetPosition(at);
  return out;
}

HPALETTE GreyPalette(int entries, bool inverted) {
  auto p = std::make_shared<TLogPalette>();
  for (int i = 0; i < entries; ++i) {
    // Spreads the entries evenly over 0 to 255: with 16 entries, entry 1 is 1 x 255 / 15 = 17; the
    // max keeps a single entry from dividing by zero, and that entry comes out as 0.
    const uint8_t v = uint8_t((inverted ? entries - 1 - i : i) * 255 / std::max(entries - 1, 1));
    p->Entries.push_back({v, v, v, 0});
  }
  return p;
}

TRowProgress::TRowProgress(TImageReader& reader, uint32_t height)
    : reader_(reader), height_(std::max<uint32_t>(height, 1)) {
  reader_.Progress(psStarting, 0, kProgressText);
}

void TRowProgress::Row(uint32_t row) {
  // Height 300, row 3 gives 1; the last row gives 99, so only End reports 100.
  const uint8_t p = uint8_t(uint64_t(row) * 100 / height_);
  if (p != last_) reader_.Progress(psRunning, last_ = p, kProgressText);
}

void CheckSize(uint64_t width, uint64_t height, const char* format) {
  if (width == 0 || height == 0) Invalid(format);
  if (width * height > kMaxImagePixels)
    NotSupported("Images of more than " + std::to_string(kMaxImagePixels) + " pixels are", format);
}

}  // namespace kv::imaging::reading
