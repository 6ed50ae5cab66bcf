// Icon files.
#include "imaging/formats/IconReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/PngReader.h"
#include "platform/BmpReader.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Streams.h"

namespace kv::imaging {

namespace {

[[noreturn]] void BadIcon(const char* why) {
  throw EInvalidGraphic(std::string("Icon image is not valid: ") + why);
}
[[noreturn]] void RaiseBadIcon(TByteFault, const void* why) {
  BadIcon(static_cast<const char*>(why));
}
// A reader of icon bytes whose faults say `why`.
constexpr TByteRules IconRules(const char* why) { return {&RaiseBadIcon, why}; }

// The file header (reserved, type, count), a directory entry, and the least of an entry's
// bitmap header.
constexpr uint64_t kIconHeaderSize = 6;
constexpr uint64_t kIconEntrySize = 16;
constexpr uint64_t kEntryHeaderSize = 40;

TPixelBuffer DecodeEntry(const std::string& entry) {
  if (entry.size() >= 8 && entry.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    TMemoryStream s(entry);
    return ReadPngPixels(s, false);
  }
  // A device-independent bitmap whose height counts the colour rows and the mask rows.
  TByteReader in(entry.data(), entry.size(), IconRules("entry too short"));
  in.Require(kEntryHeaderSize);
  const uint32_t headerSize = in.U32LE();
  if (headerSize < kEntryHeaderSize || headerSize > entry.size()) BadIcon("bad entry header");
  const int64_t width = in.I32LE();
  const int64_t doubled = in.I32LE();
  in.Skip(2);  // planes
  const uint16_t bpp = in.U16LE();
  in.Seek(32);
  const uint32_t colorsUsed = in.U32LE();
  if (width <= 0 || doubled <= 1 || bpp == 0 || bpp > 32) BadIcon("bad entry size");
  const int64_t height = doubled / 2;
  const uint64_t palette = bpp <= 8 ? uint64_t(colorsUsed == 0 ? 1u << bpp : colorsUsed) * 4 : 0;
  // The entry as a bitmap file: a file header before it, and the height of its colour rows.
  TByteWriter file;
  file.Raw("BM");
  file.U32LE(uint32_t(std::min<uint64_t>(14 + entry.size(), UINT32_MAX)));
  file.U32LE(0);  // reserved
  file.U32LE(uint32_t(std::min<uint64_t>(14 + headerSize + palette, UINT32_MAX)));
  const size_t dibAt = file.Size();
  file.Raw(entry);
  file.I32LEAt(dibAt + 8, int32_t(height));
  TMemoryStream s(file.Bytes());
  TBmpImage bmp = ReadBmp(s);
  // The same words as pixels with alpha: the opaque ones read 255 there already.
  TPixelBuffer image(bmp.Pixels.Width(), bmp.Pixels.Height(), pf32bit);
  std::memcpy(image.Bits(), bmp.Pixels.Bits(), image.SizeInBytes());
  if (bmp.Alpha) return image;
  // The AND mask: a set bit is a transparent pixel. An icon without one is opaque.
  const uint64_t xorBytes = ((uint64_t(width) * bpp + 31) / 32) * 4 * uint64_t(height);
  const uint64_t maskRow = ((uint64_t(width) + 31) / 32) * 4;
  const uint64_t maskAt = headerSize + palette + xorBytes;
  if (maskAt > entry.size()) return image;
  in.Seek(maskAt);
  if (!in.Fits(uint64_t(height), maskRow)) return image;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = in.View(maskRow);
    auto* dst = reinterpret_cast<uint32_t*>(image.ScanLine(int(height - 1 - y)));
    for (int64_t x = 0; x < width; ++x)
      if ((row[x >> 3] >> (7 - (x & 7))) & 1) dst[x] = 0;
  }
  return image;
}

}  // namespace

TPixelBuffer DecodeIcon(const std::string& bytes) {
  TByteReader in(bytes.data(), bytes.size(), IconRules("no icon header"));
  in.Require(kIconHeaderSize);
  const uint16_t reserved = in.U16LE(), type = in.U16LE(), count = in.U16LE();
  if (reserved != 0 || (type != 1 && type != 2)) BadIcon("no icon header");
  if (count == 0 || !in.Fits(count, kIconEntrySize)) BadIcon("directory too short");
  // The largest image, and of two equal ones the deeper.
  uint64_t bestKey = 0, size = 0, offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = in.View(kIconEntrySize);
    const uint64_t w = e[0] == 0 ? 256 : e[0];
    const uint64_t h = e[1] == 0 ? 256 : e[1];
    const uint64_t key = (w * h) << 8 | std::min<uint16_t>(LoadU16LE(e + 6), 255);
    if (key > bestKey) {
      bestKey = key;
      size = LoadU32LE(e + 8);
      offset = LoadU32LE(e + 12);
    }
  }
  if (offset > bytes.size() || size > bytes.size() - offset) BadIcon("entry outside the file");
  in.Seek(offset);
  return DecodeEntry(in.Bytes(size));
}

}  // namespace kv::imaging
