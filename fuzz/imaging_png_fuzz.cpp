// Reads arbitrary bytes as a PNG image. A damaged file must raise one of the image's errors and
// leave the image empty; a good one is saved and must load back to the same pixels, and its
// header chunks alone must read to the same size and transparency.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/png/PngDocument.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::imaging::TPngDocument;
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TPngDocument image;
  try {
    image.LoadFromStream(in);
  } catch (const kv::Exception&) {
    if (image.Header() != nullptr) __builtin_trap();
    return 0;
  }
  if (image.Header()->Argb.size() != size_t(image.Width()) * size_t(image.Height()))
    __builtin_trap();
  kv::TMemoryStream out;
  image.SaveToStream(out);
  out.SetPosition(0);
  TPngDocument again;
  again.LoadFromStream(out);
  if (again.Header()->Argb != image.Header()->Argb) __builtin_trap();
  kv::TMemoryStream head(std::string(reinterpret_cast<const char*>(data), size));
  TPngDocument header;
  header.LoadHeaderFromStream(head);
  if (header.Width() != image.Width() || header.Height() != image.Height() ||
      header.HasAlpha() != image.HasAlpha() || !header.Header()->Argb.empty())
    __builtin_trap();
  return 0;
}
