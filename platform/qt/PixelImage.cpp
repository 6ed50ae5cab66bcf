// Pixel buffers and QImage.
#include "platform/qt/PixelImage.h"

#include <cstring>
#include <memory>

namespace kv {

// Only the 32-bit layouts map to an image format; the byte order stays as the buffer has it.
QImage::Format ImageFormatOf(TPixelFormat format) {
  switch (format) {
    case pf32bit:
      return QImage::Format_ARGB32;
    case pfDevice:
    case pfCustom:
      return QImage::Format_RGB32;
    default:
      return QImage::Format_Invalid;
  }
}

QImage ImageView(TPixelBuffer& pixels) {
  const QImage::Format format = ImageFormatOf(pixels.PixelFormat());
  // A null image rather than a view, for an empty buffer or a layout narrower than 32 bits.
  if (pixels.Empty() || format == QImage::Format_Invalid) return QImage();
  // No cleanup function is given here, so the image only borrows the bytes.
  return QImage(pixels.Bits(), pixels.Width(), pixels.Height(), qsizetype(pixels.ScanLineSize()),
                format);
}

QImage TakeImage(TPixelBuffer&& pixels) {
  const QImage::Format format = ImageFormatOf(pixels.PixelFormat());
  if (pixels.Empty()) return QImage();
  if (format == QImage::Format_Invalid)
    throw EInvalidGraphic("Only 32-bit pixels make an image without a conversion");
  // The fourth byte of each four-byte pixel is set to 255, as Format_RGB32 wants it.
  if (format == QImage::Format_RGB32) {
    for (int y = 0; y < pixels.Height(); ++y) {
      uint8_t* row = pixels.ScanLine(y);
      for (int x = 0; x < pixels.Width(); ++x) row[4 * x + 3] = 0xFF;
    }
  }
  // The bytes stay where they are: the image frees them, through the buffer that held them,
  // when its last copy goes.
  auto held = std::make_unique<TPixelBuffer>(std::move(pixels));
  // The cleanup function receives the buffer pointer given as the last argument and deletes that
  // buffer once the image's last copy is gone.
  QImage image(
      held->Bits(), held->Width(), held->Height(), qsizetype(held->ScanLineSize()), format,
      [](void* buffer) { delete static_cast<TPixelBuffer*>(buffer); }, held.get());
  // While the image is null, held still owns the buffer, so its bytes are freed as the exception
  // leaves.
  if (image.isNull()) throw EInvalidGraphic(messages::kBitmapTooLarge);
  // Released only after the image exists, so the buffer is deleted exactly once, by the image.
  held.release();  // now the image's
  return image;
}

TPixelBuffer PixelsOf(const QImage& image) {
  if (image.isNull()) return TPixelBuffer();
  const bool alpha = image.hasAlphaChannel();
  const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  // Converted only when the format differs: an RGB888 image, for example, becomes RGB32.
  const QImage source = image.format() == format ? image : image.convertToFormat(format);
  TPixelBuffer pixels(source.width(), source.height(), alpha ? pf32bit : pfDevice);
  // Copied row by row, since the image's bytes per line need not match the buffer's scan line
  // size.
  for (int y = 0; y < source.height(); ++y)
    std::memcpy(pixels.ScanLine(y), source.constScanLine(y), pixels.ScanLineSize());
  return pixels;
}

}  // namespace kv
