// The further raster formats' picture classes.
#include "imaging/qt/RasterGraphics.h"

#include <memory>

#include "platform/qt/Bitmap.h"

namespace kv::imaging {

// Each picture class hands its own reader to the base, which owns it and decodes through it.
TTargaGraphic::TTargaGraphic() : TImageLibGraphic(std::make_unique<TTargaReader>()) {}
TPCXGraphic::TPCXGraphic() : TImageLibGraphic(std::make_unique<TPCXReader>()) {}
TSGIGraphic::TSGIGraphic() : TImageLibGraphic(std::make_unique<TSGIReader>()) {}
TAutodeskGraphic::TAutodeskGraphic() : TImageLibGraphic(std::make_unique<TAutodeskReader>()) {}
TPCDGraphic::TPCDGraphic() : TImageLibGraphic(std::make_unique<TPCDReader>()) {}
TPPMGraphic::TPPMGraphic() : TImageLibGraphic(std::make_unique<TPPMReader>()) {}
TCUTGraphic::TCUTGraphic() : TImageLibGraphic(std::make_unique<TCUTReader>()) {}
TRLAGraphic::TRLAGraphic() : TImageLibGraphic(std::make_unique<TRLAReader>()) {}
TPSDGraphic::TPSDGraphic() : TImageLibGraphic(std::make_unique<TPSDReader>()) {}
TPSPGraphic::TPSPGraphic() : TImageLibGraphic(std::make_unique<TPSPReader>()) {}

void TTargaGraphic::SaveToStream(TStream& stream) const {
  // An empty picture writes nothing to the stream.
  if (Empty()) return;
  const TPixelFormat format = PixelFormat();
  // The encoder takes these layouts as they are; an 8-bit bitmap without a palette does not
  // qualify.
  if ((format == pf8bit && Palette()) || format == pf32bit || format == pf24bit) {
    TTargaReader::Encode(Pixels(), stream);
    return;
  }
  // Any other layout is written as 24 bits, as the bitmap shows it.
  TBitmap converted;
  // The conversion works on a temporary copy, so this const picture keeps its own format; a
  // pf16bit bitmap, for instance, is written as 24 bits.
  converted.Assign(this);
  converted.SetPixelFormat(pf24bit);
  TTargaReader::Encode(converted.Pixels(), stream);
}

}  // namespace kv::imaging
