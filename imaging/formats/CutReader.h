// Dr. Halo CUT files: 8-bit indexes, run-length coded row by row. The palette comes from the
// file of the same name with the extension ".pal" when the picture is read from a file;
// otherwise, or without that file, the indexes show as greys.
#pragma once

#include <string>

#include "imaging/formats/ImageReader.h"

namespace kv::imaging {

class TCUTReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "CUT";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
  // Reads the palette file beside the named file, when there is one, then the file itself.
  void DecodeFile(const std::string& fileName, TPixelBuffer& pixels) override;
  // A palette file's entries, read from the stream's position: a damaged palette raises
  // "Cannot load image. Palette in CUT file is invalid.", one too short for its header the
  // stream read error.
  static HPALETTE ReadPalette(TStream& stream);

 private:
  HPALETTE filePalette_;
};

}  // namespace kv::imaging
