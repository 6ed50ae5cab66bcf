// The image library's PNG reader: every PNG the PNG image reads (PngDocument.h), decoded into
// 24-bit pixels, or 32-bit ones with alpha when some pixel may be less than opaque.
#pragma once

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPNGReader : public TImageReader {
 public:
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  // A damaged file raises the PNG image's error and leaves the pixels as they were.
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
