// The bitmap file reader: one BMP read from a stream into a pixel buffer, every header version
// (core, info, version 4 and 5), 1, 4, 8, 16, 24 and 32 bits, uncompressed, bit fields and the
// two run-length kinds. The alpha bytes of 32-bit files are kept. Every size and offset is
// checked against the bytes the stream holds before anything is taken for it.
#pragma once

#include <cstdint>

#include "platform/PixelBuffer.h"
#include "platform/Streams.h"

namespace kv {

// The largest bitmap read: 2^26 pixels. The fuzzing build reads at most 2^20, since a few
// run-length bytes may rightly declare tens of millions of background pixels, and filling them
// under the fuzzer's instrumentation takes longer than its time limit for one input.
#ifdef KV_FUZZING
inline constexpr uint64_t kBmpMaxPixels = uint64_t(1) << 20;
#else
inline constexpr uint64_t kBmpMaxPixels = uint64_t(1) << 26;
#endif

struct TBmpImage {
  // pf32bit (B, G, R, A) when the file has alpha, else pfDevice with the unused bytes at 255.
  TPixelBuffer Pixels;
  bool Alpha = false;
};

// Reads one bitmap starting at the stream's position and leaves the position just after it.
// A damaged or unsupported file raises EInvalidGraphic "Bitmap image is not valid" (with the
// reason) and the position is then undefined.
TBmpImage ReadBmp(TStream& stream);

}  // namespace kv
