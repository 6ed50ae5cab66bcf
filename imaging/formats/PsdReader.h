// Photoshop files: the merged image of the bitmap, grey, indexed, duotone, RGB (with alpha) and
// CMYK modes at 1, 8 or 16 bits a sample (of 16, the high byte), raw or PackBits. Other modes and
// compressions are refused.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPSDReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "PSD";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
