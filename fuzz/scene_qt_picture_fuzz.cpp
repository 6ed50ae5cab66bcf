// Decodes arbitrary bytes as a bitmap file and assigns it to the RGBA buffer: either the
// picture layer's error, or a buffer of the bitmap's height and a width rounded up to 4.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Streams.h"
#include "platform/qt/Bitmap.h"
#include "scene/qt/GLPictureBridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::scene::InstallGLPictureBridge();
  kv::TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::TBitmap bitmap;
  try {
    bitmap.LoadFromStream(in);
  } catch (const std::exception&) {
    return 0;
  }
  for (bool reverse : {false, true}) {
    kv::scene::TGLBitmap32 b;
    b.VerticalReverseOnAssign = reverse;
    try {
      b.Assign(&bitmap);
    } catch (const kv::scene::EGLBitmapSize&) {
      continue;
    }
    if (b.Height() != bitmap.Height() || b.Width() != ((bitmap.Width() + 3) & ~3)) std::abort();
    if (!b.IsEmpty()) b.SetAlphaFromIntensity();
  }
  return 0;
}
