// The body of the image readers' fuzz targets: arbitrary bytes go through a reader's header
// check, its properties and its decoding of the same stream. A damaged file must raise the
// picture error (never a crash, a hang or a read out of bounds) and leave the pixels either
// untouched or whole; the header check and the properties read keep the stream's position,
// whatever they find, and a good file fills pixels within the size limit whose every row can be
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "imaging/formats/ImageReader.h"
#include "platform/PixelBuffer.h"
#include "platform/Streams.h"

namespace kv::imaging::fuzz {

template <class Reader>
int FuzzImageReader(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  Reader reader;
  reader.CanLoad(in);
  KV_FUZZ_CHECK(in.Position() == 0);
  // The properties of an image the first byte picks, then decoding the same stream.
  reader.ReadImageProperties(in, size > 0 ? data[0] % 4 : 0);
  KV_FUZZ_CHECK(in.Position() == 0);
  kv::TPixelBuffer pixels;
  bool decoded = true;
  try {
    reader.Decode(in, pixels);
  } catch (const kv::EInvalidGraphic&) {
    decoded = false;
  }
  if (decoded) KV_FUZZ_CHECK(!pixels.Empty());
  if (pixels.Empty()) return 0;
  KV_FUZZ_CHECK(uint64_t(pixels.Width()) * uint64_t(pixels.Height()) <=
                kv::imaging::kMaxImagePixels);
  volatile uint8_t last = pixels.ScanLine(pixels.Height() - 1)[pixels.ScanLineSize() - 1];
  (void)last;
  return 0;
}

}  // namespace kv::imaging::fuzz
