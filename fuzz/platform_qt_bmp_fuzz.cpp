// Reads arbitrary bytes as one BMP file: either the reader's error, or an image within the
// pixel limit with the position inside the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Streams.h"
#include "platform/qt/PictureBmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    kv::TBmpImage bmp = kv::ReadBmp(in);
    if (std::uint64_t(bmp.Image.width()) * std::uint64_t(bmp.Image.height()) > kv::kBmpMaxPixels)
      std::abort();
    if (in.Position() > std::int64_t(size)) std::abort();
  } catch (const std::exception&) {
  }
  return 0;
}
