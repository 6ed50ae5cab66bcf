// Autodesk animator cels and pictures: 8-bit indexes under a colour map of 6-bit values.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TAutodeskReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "Autodesk";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
