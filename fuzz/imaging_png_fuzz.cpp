// Reads arbitrary bytes as a PNG picture. A damaged file must raise one of the picture's errors
// and leave the picture empty; a good one is drawn into a small image, saved, and must load
// back to the same pixels.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/png/PngPicture.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kv::imaging::TPngPicture;
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TPngPicture picture;
  try {
    picture.LoadFromStream(in);
  } catch (const kv::Exception&) {
    if (picture.Header() != nullptr) __builtin_trap();
    return 0;
  }
  QImage target(16, 16, QImage::Format_ARGB32);
  target.fill(0xFF102030u);
  {
    QPainter painter(&target);
    picture.Draw(painter, QRect(2, 2, 12, 12));
  }
  kv::TMemoryStream out;
  picture.SaveToStream(out);
  out.SetPosition(0);
  TPngPicture again;
  again.LoadFromStream(out);
  if (again.Header()->Argb != picture.Header()->Argb) __builtin_trap();
  return 0;
}
