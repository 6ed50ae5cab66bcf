// Icon files.
#include "imaging/formats/IconReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/png/PngDocument.h"
#include "platform/BmpReader.h"
#include "platform/Streams.h"

namespace kv::imaging {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

[[noreturn]] void BadIcon(const char* why) {
  throw EInvalidGraphic(std::string("Icon image is not valid: ") + why);
}

TPixelBuffer DecodeEntry(const std::string& entry) {
  if (entry.size() >= 8 && entry.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    TMemoryStream s(entry);
    TPngDocument png;
    png.LoadFromStream(s);
    const TChunkIHDR* h = png.Header();
    TPixelBuffer image(int(h->Width), int(h->Height), pf32bit);
    for (uint32_t y = 0; y < h->Height; ++y)
      std::memcpy(image.ScanLine(int(y)), h->Argb.data() + size_t(y) * h->Width,
                  size_t(h->Width) * 4);
    return image;
  }
  // A device-independent bitmap whose height counts the colour rows and the mask rows.
  if (entry.size() < 40) BadIcon("entry too short");
  const uint32_t headerSize = Le32(entry, 0);
  if (headerSize < 40 || headerSize > entry.size()) BadIcon("bad entry header");
  const int64_t width = int32_t(Le32(entry, 4));
  const int64_t doubled = int32_t(Le32(entry, 8));
  const uint16_t bpp = Le16(entry, 14);
  const uint32_t colorsUsed = Le32(entry, 32);
  if (width <= 0 || doubled <= 1 || bpp == 0 || bpp > 32) BadIcon("bad entry size");
  const int64_t height = doubled / 2;
  const uint64_t palette = bpp <= 8 ? uint64_t(colorsUsed == 0 ? 1u << bpp : colorsUsed) * 4 : 0;
  std::string file(14, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutLe32(file, 2, uint32_t(std::min<uint64_t>(14 + entry.size(), UINT32_MAX)));
  PutLe32(file, 10, uint32_t(std::min<uint64_t>(14 + headerSize + palette, UINT32_MAX)));
  std::string dib = entry;
  PutLe32(dib, 8, uint32_t(int32_t(height)));
  file += dib;
  TMemoryStream s(file);
  TBmpImage bmp = ReadBmp(s);
  // The same words as pixels with alpha: the opaque ones read 255 there already.
  TPixelBuffer image(bmp.Pixels.Width(), bmp.Pixels.Height(), pf32bit);
  std::memcpy(image.Bits(), bmp.Pixels.Bits(), image.SizeInBytes());
  if (bmp.Alpha) return image;
  // The AND mask: a set bit is a transparent pixel. An icon without one is opaque.
  const uint64_t xorBytes = ((uint64_t(width) * bpp + 31) / 32) * 4 * uint64_t(height);
  const uint64_t maskRow = ((uint64_t(width) + 31) / 32) * 4;
  const uint64_t maskAt = headerSize + palette + xorBytes;
  if (maskAt + maskRow * uint64_t(height) > entry.size()) return image;
  for (int64_t y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const uint8_t*>(entry.data()) + maskAt + maskRow * uint64_t(y);
    auto* dst = reinterpret_cast<uint32_t*>(image.ScanLine(int(height - 1 - y)));
    for (int64_t x = 0; x < width; ++x)
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
  }
  return image;
}

}  // namespace

TPixelBuffer DecodeIcon(const std::string& bytes) {
  if (bytes.size() < 6 || Le16(bytes, 0) != 0 || (Le16(bytes, 2) != 1 && Le16(bytes, 2) != 2))
    BadIcon("no icon header");
  const uint16_t count = Le16(bytes, 4);
  if (count == 0 || 6 + uint64_t(count) * 16 > bytes.size()) BadIcon("directory too short");
  // The largest image, and of two equal ones the deeper.
  size_t best = 0;
  uint64_t bestKey = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 6 + i * 16;
    const uint64_t w = uint8_t(bytes[at]) == 0 ? 256 : uint8_t(bytes[at]);
    const uint64_t h = uint8_t(bytes[at + 1]) == 0 ? 256 : uint8_t(bytes[at + 1]);
    const uint64_t key = (w * h) << 8 | std::min<uint16_t>(Le16(bytes, at + 6), 255);
    if (key > bestKey) {
      bestKey = key;
      best = i;
    }
  }
  const size_t at = 6 + best * 16;
  const uint64_t size = Le32(bytes, at + 8), offset = Le32(bytes, at + 12);
  if (offset > bytes.size() || size > bytes.size() - offset) BadIcon("entry outside the file");
  return DecodeEntry(bytes.substr(size_t(offset), size_t(size)));
}

}  // namespace kv::imaging
