// The TIFF and EPS picture classes: bitmaps that the TIFF and EPS readers (TiffReader.h) decode
// into. Neither writes its files.
#pragma once

#include <string>

#include "imaging/formats/TiffReader.h"
#include "imaging/qt/ImageLib.h"

namespace kv::imaging {

class TTIFFGraphic : public TImageLibGraphic {
 public:
  TTIFFGraphic();
  std::string ClassName() const override { return "TTIFFGraphic"; }
  // Writes nothing: there is no TIFF writer.
  void SaveToStream(TStream& stream) const override {}

 protected:
  explicit TTIFFGraphic(std::unique_ptr<TTIFFReader> reader);
};

class TEPSGraphic : public TTIFFGraphic {
 public:
  TEPSGraphic();
  std::string ClassName() const override { return "TEPSGraphic"; }
};

}  // namespace kv::imaging
