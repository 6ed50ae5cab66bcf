// Alias/Wavefront RLA files: 8-bit grey or red, green and blue channels with an optional matte,
// each run-length coded per scan line, the bottom line first. Other channel depths are refused.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TRLAReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "RLA";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
