// Reads arbitrary bytes as one BMP file: either the reader's error, or an image within the
// pixel limit with the position inside the stream. An uncompressed file that reads must read to
// the same picture when its rows are stored the other way up (the height's sign flipped and the
// rows reversed), with and without alpha.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/BmpReader.h"
#include "platform/ByteReader.h"
#include "platform/ByteWriter.h"
#include "platform/Streams.h"

namespace {

// A 16- or 32-bit little-endian number of a header.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  return bytes == 2 ? kv::LoadU16LE(&b[at]) : kv::LoadU32LE(&b[at]);
}

void PutLe(std::string& b, size_t at, uint32_t v, int bytes) {
  if (bytes == 2)
    kv::StoreU16LE(&b[at], uint16_t(v));
  else
    kv::StoreU32LE(&b[at], v);
}

// The file stored the other way up, or nothing when it is run-length coded or its rows cannot
// be found from its headers alone.
std::optional<std::string> Flipped(const std::string& file) {
  if (file.size() < 26) return std::nullopt;
  const uint32_t offBits = Le(file, 10, 4), headerSize = Le(file, 14, 4);
  const bool core = headerSize == 12;
  if (!core && file.size() < 34) return std::nullopt;
  const int64_t width = core ? Le(file, 18, 2) : int32_t(Le(file, 18, 4));
  const int64_t height = core ? int16_t(Le(file, 20, 2)) : int32_t(Le(file, 22, 4));
  const uint32_t bpp = Le(file, core ? 24 : 28, 2);
  const uint32_t compression = core ? 0 : Le(file, 30, 4);
  // A core header's 16-bit height of -32768 has no positive twin.
  if (compression == 1 || compression == 2 || width <= 0 || height == 0 ||
      (core && height == -32768))
    return std::nullopt;
  const uint64_t rows = uint64_t(height < 0 ? -height : height);
  const uint64_t rowBytes = (uint64_t(width) * bpp + 31) / 32 * 4;
  if (offBits + rowBytes * rows > file.size()) return std::nullopt;
  std::string flipped = file;
  if (core)
    PutLe(flipped, 20, uint32_t(-height), 2);
  else
    PutLe(flipped, 22, uint32_t(-height), 4);
  for (uint64_t r = 0; r < rows; ++r)
    std::memcpy(flipped.data() + offBits + r * rowBytes,
                file.data() + offBits + (rows - 1 - r) * rowBytes, size_t(rowBytes));
  return flipped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  kv::TStringStream in(file);
  kv::TBmpImage bmp;
  try {
    bmp = kv::ReadBmp(in);
  } catch (const std::exception&) {
    return 0;
  }
  KV_FUZZ_CHECK(std::uint64_t(bmp.Pixels.Width()) * std::uint64_t(bmp.Pixels.Height()) <=
                kv::kBmpMaxPixels);
  KV_FUZZ_CHECK(bmp.Pixels.PixelFormat() == (bmp.Alpha ? kv::pf32bit : kv::pfDevice));
  KV_FUZZ_CHECK(in.Position() <= std::int64_t(size));

  const std::optional<std::string> flipped = Flipped(file);
  if (!flipped) return 0;
  kv::TStringStream twinIn(*flipped);
  kv::TBmpImage twin;
  try {
    twin = kv::ReadBmp(twinIn);
  } catch (const std::exception&) {
    KV_FUZZ_CHECK(!"the file stored the other way up fails to read");
  }
  KV_FUZZ_CHECK(twin.Alpha == bmp.Alpha);
  KV_FUZZ_CHECK(twin.Pixels.Width() == bmp.Pixels.Width() &&
                twin.Pixels.Height() == bmp.Pixels.Height());
  for (int y = 0; y < bmp.Pixels.Height(); ++y)
    KV_FUZZ_CHECK(std::memcmp(twin.Pixels.ScanLine(y), bmp.Pixels.ScanLine(y),
                              size_t(bmp.Pixels.Width()) * 4) == 0);
  return 0;
}
