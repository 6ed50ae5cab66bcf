// Reads arbitrary bytes as an EPS file. A damaged file must raise the picture error (never a crash,
// a hang or a read out of bounds); a good one is looked at through its image and its rows.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/TiffGraphic.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::imaging::TEPSGraphic graphic;
  graphic.CanLoad(in);
  if (in.Position() != 0) __builtin_trap();
  try {
    graphic.LoadFromStream(in);
  } catch (const kv::EInvalidGraphic&) {
    return 0;
  }
  if (graphic.Empty()) __builtin_trap();
  const QImage& image = graphic.Image();
  if (image.width() != graphic.Width() || image.height() != graphic.Height()) __builtin_trap();
  volatile uint8_t sink = graphic.ScanLine(graphic.Height() - 1)[0];
  (void)sink;
  return 0;
}
