// Kodak Photo-CD image packs: the base images of resolution index 0 to 2, read from luma and
// half-width chroma rows and turned as the pack says. Decode reads index 2 (768 x 512). Overview
// packs and the Huffman-coded higher resolutions are refused.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TPCDReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "PCD";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
