// The TIFF and EPS picture classes.
#include "imaging/qt/TiffGraphic.h"

#include <memory>

namespace kv::imaging {

TTIFFGraphic::TTIFFGraphic() : TImageLibGraphic(std::make_unique<TTIFFReader>()) {}
TTIFFGraphic::TTIFFGraphic(std::unique_ptr<TTIFFReader> reader)
    : TImageLibGraphic(std::move(reader)) {}

TEPSGraphic::TEPSGraphic() : TTIFFGraphic(std::make_unique<TEPSReader>()) {}

}  // namespace kv::imaging
