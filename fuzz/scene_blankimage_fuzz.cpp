// Reads arbitrary bytes as a blank / float-data image file: either a conversion error, or sizes
// of at least 1 that give a bitmap or a clear size error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scene/GLTexture.h"
#include "scene/GLUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/tmp/kv_blankimage_fuzz_" + std::to_string(::getpid());
  kv::scene::SaveStringToFile(file, std::string(reinterpret_cast<const char*>(data), size));
  kv::scene::TGLFloatDataImage image(nullptr);
  try {
    image.LoadFromFile(file);
  } catch (const kv::Exception&) {
    return 0;
  }
  if (image.Width() < 1 || image.Height() < 1) std::abort();
  try {
    kv::scene::TGLBitmap32* b = image.GetBitmap32(GL_TEXTURE_2D);
    if (b->Width() < image.Width() || b->Height() != image.Height()) std::abort();
  } catch (const kv::scene::EGLBitmapSize&) {
  }
  return 0;
}
