// Reads arbitrary bytes as an icon file (BMP and PNG entries). A damaged file must raise the
// picture error; a good one gives 32-bit pixels whose every row can be read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "imaging/formats/IconReader.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TPixelBuffer pixels;
  try {
    pixels = kv::imaging::DecodeIcon(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const kv::Exception&) {
    return 0;
  }
  KV_FUZZ_CHECK(!pixels.Empty() && pixels.PixelFormat() == kv::pf32bit);
  volatile uint8_t last = pixels.ScanLine(pixels.Height() - 1)[pixels.ScanLineSize() - 1];
  (void)last;
  return 0;
}
