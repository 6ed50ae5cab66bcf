// Reads arbitrary bytes as a PNG image. A damaged file must raise one of the image's errors and
// leave the image empty; a good one is saved and must load back to the same pixels, and its
// header chunks alone must read to the same size and transparency. The rows decoded one at a
// time (the image library's road, which holds no copy of the picture) must be the same pixels,
// and a damaged file must raise the same error there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "imaging/png/PngDocument.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

// The pixels of the rows handed out one at a time, or the error that stopped them.
struct TRows {
  std::vector<uint32_t> Argb;
  const std::type_info* Error = nullptr;
  std::string Message;
};

TRows DecodeRows(const uint8_t* data, size_t size) {
  TRows rows;
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::imaging::TPngDocument chunks;
  size_t width = 0;
  try {
    chunks.DecodeRowsFromStream(
        in,
        [&](const kv::imaging::TPngDocument& image) {
          width = size_t(image.Width());
          rows.Argb.assign(width * size_t(image.Height()), 0);
        },
        [&](uint32_t y, uint32_t x0, uint32_t dx, uint32_t count, const uint32_t* argb) {
          for (uint32_t i = 0; i < count; ++i) rows.Argb[y * width + x0 + size_t(i) * dx] = argb[i];
        });
  } catch (const kv::Exception& e) {
    rows.Error = &typeid(e);
    rows.Message = e.Message();
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::imaging::TPngDocument;
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TPngDocument image;
  const TRows rows = DecodeRows(data, size);
  try {
    image.LoadFromStream(in);
  } catch (const kv::Exception& e) {
    if (image.Header() != nullptr) __builtin_trap();
    if (rows.Error == nullptr || *rows.Error != typeid(e) || rows.Message != e.Message())
      __builtin_trap();
    return 0;
  }
  if (image.Header()->Argb.size() != size_t(image.Width()) * size_t(image.Height()))
    __builtin_trap();
  if (rows.Error != nullptr ||
      !std::equal(rows.Argb.begin(), rows.Argb.end(), image.Header()->Argb.begin(),
                  image.Header()->Argb.end()))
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
