// Reads arbitrary bytes as an icon file (BMP and PNG entries). A damaged file must raise the
// picture error and leave the icon as it was; a good one is drawn into a small image.
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/FrameworkGraphics.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::imaging::TIcon icon;
  try {
    icon.LoadFromStream(in);
  } catch (const kv::Exception&) {
    if (!icon.Empty()) __builtin_trap();
    return 0;
  }
  QImage target(16, 16, QImage::Format_ARGB32);
  target.fill(0u);
  QPainter painter(&target);
  icon.Draw(painter, QRect(0, 0, 16, 16));
  return 0;
}
