// Reads arbitrary bytes as the "Data" property of a 32-bit pixel map. A damaged record must raise
// the read error and leave the map as it was; a good one must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/bitmap32/Bmp32_Map.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kv::TMemoryStream in(bytes);
  kv::imaging::TCustomBitmap32 bitmap;
  try {
    bitmap.ReadData(in);
  } catch (const kv::Exception&) {
    if (!bitmap.Empty()) __builtin_trap();
    return 0;
  }
  kv::TMemoryStream out;
  bitmap.WriteData(out);
  if (bytes.compare(0, out.View().size(), out.View()) != 0) __builtin_trap();
  return 0;
}
