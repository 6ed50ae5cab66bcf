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

// The pixels of a PNG stream in a new buffer, decoded row by row straight into it, the image
// data read from the stream as the rows need it: nothing else of the picture's size is held.
// 32-bit pixels with alpha, or 24-bit ones when opaqueAs24 and no pixel can be less than
// opaque. Raises the PNG image's errors.
TPixelBuffer ReadPngPixels(TStream& stream, bool opaqueAs24);

}  // namespace kv::imaging
