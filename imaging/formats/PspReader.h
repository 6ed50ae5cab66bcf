// The paint program's layered files (major versions 3 and up): the visible raster layers are
// laid over one another by their transparency masks and opacity (every blend mode counts as
// normal). A palette or grey image of one whole, opaque, unmasked layer keeps its indexes in
// pixels of its depth; any other comes out as 24 bits, or 32 when some pixel is not opaque.
// Depths other than 1, 4, 8 and 24 bits and compressions other than none, run-length and LZ77
// are refused.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPSPReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "PSP";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
