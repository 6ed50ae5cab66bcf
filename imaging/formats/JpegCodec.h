// JPEG over libjpeg: one JPEG stream decoded into pixels, and pixels encoded as one.
#pragma once

#include "platform/PixelBuffer.h"
#include "platform/Streams.h"

namespace kv::imaging {

// The largest picture decoded: 2^26 pixels.
inline constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 26;

// Reads one JPEG stream from the stream's position to its end marker into pfDevice pixels;
// whatever follows the end marker stays in the stream. A libjpeg error raises EInvalidGraphic
// "JPEG error: " and libjpeg's message, a picture beyond kMaxJpegPixels "JPEG error: the image is
// too large"; the pixels change only when the whole picture was read.
void DecodeJpeg(TStream& stream, TPixelBuffer& pixels);

// Writes 32-bit pixels (their alpha is not kept) as one JPEG stream of the quality, 1 to 100
// (clamped). A libjpeg error raises EInvalidGraphic as above; a smaller layout raises
// EInvalidGraphic. Nothing is written for empty pixels.
void EncodeJpeg(const TPixelBuffer& pixels, int quality, TStream& stream);

}  // namespace kv::imaging
