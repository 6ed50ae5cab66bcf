// Reads arbitrary bytes as a BMP file into a bitmap. A damaged file must raise the picture
// error and leave the bitmap as it was; a good one writes back and reads again to the same
// pixels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::TBitmap bitmap;
  bitmap.SetSize(1, 1);
  try {
    bitmap.LoadFromStream(in);
  } catch (const kv::EInvalidGraphic&) {
    if (bitmap.Width() != 1 || bitmap.Height() != 1) __builtin_trap();
    return 0;
  }
  if (in.Position() > int64_t(size)) __builtin_trap();
  // A few bytes of run-length data may declare millions of pixels, legitimately; writing those
  // back would only spend the run's time.
  if (int64_t(bitmap.Width()) * bitmap.Height() > (1 << 20)) return 0;
  kv::TMemoryStream out;
  bitmap.SaveToStream(out);
  out.SetPosition(0);
  kv::TBitmap again;
  again.LoadFromStream(out);
  if (again.Image() != bitmap.Image()) __builtin_trap();
  return 0;
}
