// JPEG pictures, icons and metafiles over the platform's pictures.
#include "imaging/qt/FrameworkGraphics.h"

#include <QPainter>

#include "imaging/formats/IconReader.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/qt/Bitmap.h"
#include "platform/qt/PixelImage.h"

namespace kv::imaging {

void TDecodedGraphic::Draw(QPainter& painter, const QRect& rect) const {
  // A null image draws nothing; otherwise the image is scaled to fill rect.
  if (!image_.isNull()) painter.drawImage(rect, image_);
}

// ---------------------------------------------------------------------------------------------
// JPEG

void TJPEGImage::LoadFromStream(TStream& stream) {
  // Decoding into a local buffer means image_ is replaced only if DecodeJpeg returns normally.
  TPixelBuffer pixels;
  DecodeJpeg(stream, pixels);
  image_ = TakeImage(std::move(pixels));
  Changed();
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (image_.isNull()) return;
  EncodeJpeg(PixelsOf(image_), CompressionQuality, stream);
}

void TJPEGImage::Assign(const TPersistent* source) {
  if (auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
    image_ = jpeg->image_;
    CompressionQuality = jpeg->CompressionQuality;
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    // The conversion to RGB32 drops the bitmap's alpha.
    image_ = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Icons

void TIcon::LoadFromStream(TStream& stream) {
  // If DecodeIcon raises, neither image_ nor bytes_ changes; the raw bytes are kept so that
  // SaveToStream writes back the file exactly as it was read.
  std::string bytes = stream.ReadRest();
  image_ = TakeImage(DecodeIcon(bytes));
  bytes_ = std::move(bytes);
  Changed();
}

void TIcon::SaveToStream(TStream& stream) const { stream.WriteString(bytes_); }

void TIcon::Assign(const TPersistent* source) {
  if (auto* icon = dynamic_cast<const TIcon*>(source)) {
    image_ = icon->image_;
    bytes_ = icon->bytes_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// Metafiles

void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafiles are not supported"); }

}  // namespace kv::imaging
