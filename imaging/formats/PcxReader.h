// ZSoft PCX files (and Word screen captures): 1, 2, 4 or 8 bits in one plane, 1 bit in up to
// four planes, 8 bits in three or four planes; raw or run-length; the 16-colour table of the
// header and the 256-colour table after the pixels. Other layouts are refused, and so is a line
// whose byte count does not cover its pixels or pads them by more than 16 bytes.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPCXReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "PCX";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
