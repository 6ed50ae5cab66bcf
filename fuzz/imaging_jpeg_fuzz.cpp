// Reads arbitrary bytes as a JPEG picture through libjpeg. Its errors must come back as the
// picture error, leaving the picture as it was; a good picture is saved and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/FrameworkGraphics.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::imaging::TJPEGImage jpeg;
  try {
    jpeg.LoadFromStream(in);
  } catch (const kv::EInvalidGraphic&) {
    if (!jpeg.Empty()) __builtin_trap();
    return 0;
  }
  kv::TMemoryStream out;
  jpeg.SaveToStream(out);
  out.SetPosition(0);
  kv::imaging::TJPEGImage again;
  again.LoadFromStream(out);
  if (again.Width() != jpeg.Width() || again.Height() != jpeg.Height()) __builtin_trap();
  return 0;
}
