// Truevision Targa files: types 1 to 3 (colour-mapped, true-colour, grey) and their run-length
// forms 9 to 11, at 8, 15, 16, 24 and 32 bits a pixel, with colour maps of 15 to 32 bits; rows
// stored bottom-up or top-down, right to left too. Indexes of other than 8 bits are refused. The
// reader also writes run-length files of 8 (with the colour map), 24 or 32 bits.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TTargaReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "Targa";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
  // A run-length encoded Targa file of the pixels: 8-bit indexed with the colour map (256
  // entries) for pf8bit pixels with a palette, 32 bits with alpha for pf32bit ones, 24 bits for
  // pf24bit ones; other layouts raise EInvalidGraphic. Sides beyond 65535 raise EInvalidGraphic.
  static void Encode(const TPixelBuffer& pixels, TStream& stream);
};

}  // namespace kv::imaging
