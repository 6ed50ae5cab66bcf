// SGI image files: one to four channels of 8 or 16 bits (of 16, the high byte is kept), raw or
// run-length row by row, the bottom row first. More than four channels are refused.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TSGIReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "sgi, bw or rgb(a)";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
