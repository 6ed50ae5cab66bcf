// Pixel buffers and QImage: an image over a buffer's 32-bit pixels (borrowed or taken, never
// copied) and a buffer from an image, so that plain code decodes and the toolkit draws the same
// bytes.
#pragma once

#include <QImage>

#include "platform/PixelBuffer.h"

namespace kv {

// The image format that reads a 32-bit buffer's bytes as they are: Format_ARGB32 for pf32bit,
// Format_RGB32 for pfDevice and pfCustom; Format_Invalid for the smaller layouts.
QImage::Format ImageFormatOf(TPixelFormat format);

// An image over the buffer's own bytes, without a copy: drawing on it changes the buffer. The
// buffer must outlive the image and every copy of it that has not been changed since (a copy
// that is changed gets bytes of its own). Format_RGB32 wants the unused bytes at 255. A null
// image for an empty buffer or a layout smaller than 32 bits.
QImage ImageView(TPixelBuffer& pixels);

// The image takes the buffer's bytes over, without a copy; the buffer is empty afterwards. For
// pfDevice and pfCustom the unused bytes are set to 255 first, as Format_RGB32 wants them. A
// null image for an empty buffer; a layout smaller than 32 bits raises EInvalidGraphic.
QImage TakeImage(TPixelBuffer&& pixels);

// A copy of the image's pixels: pf32bit (B, G, R, A) when the image has an alpha channel, else
// pfDevice with the unused bytes at 255. Empty for a null image.
TPixelBuffer PixelsOf(const QImage& image);

}  // namespace kv
