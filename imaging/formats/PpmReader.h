// Portable bitmap, grey map and pixel map files, plain (P1 to P3) and binary (P4 to P6), with
// comments in the header; samples up to a largest value of 65535, scaled to bytes.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPPMReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "PBM, PGM or PPM";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
