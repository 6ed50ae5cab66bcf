// Reads arbitrary bytes as one BMP file: either the reader's error, or an image within the
// pixel limit with the position inside the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/BmpReader.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    kv::TBmpImage bmp = kv::ReadBmp(in);
    if (std::uint64_t(bmp.Pixels.Width()) * std::uint64_t(bmp.Pixels.Height()) > kv::kBmpMaxPixels)
      std::abort();
    if (bmp.Pixels.PixelFormat() != (bmp.Alpha ? kv::pf32bit : kv::pfDevice)) std::abort();
    if (in.Position() > std::int64_t(size)) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
