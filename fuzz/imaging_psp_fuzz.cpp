// Reads arbitrary bytes with the paint-program (PSP) reader. A damaged file must raise the picture
// error (never a crash, a hang or a read out of bounds); a good one is looked at through its image.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/RasterGraphics.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::imaging::TPSPGraphic graphic;
  graphic.CanLoad(in);
  if (in.Position() != 0) __builtin_trap();
  graphic.ReadImageProperties(in, size > 0 ? data[0] % 4 : 0);
  if (in.Position() != 0) __builtin_trap();
  try {
    graphic.LoadFromStream(in);
  } catch (const kv::EInvalidGraphic&) {
    return 0;
  }
  if (graphic.Empty()) __builtin_trap();
  const QImage& image = graphic.Image();
  if (image.width() != graphic.Width() || image.height() != graphic.Height()) __builtin_trap();
  return 0;
}
