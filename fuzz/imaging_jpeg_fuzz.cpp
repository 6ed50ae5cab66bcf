// Reads arbitrary bytes as a JPEG stream through libjpeg. Its errors must come back as the
// picture error, leaving the pixels as they were; a good picture is written and read again to
// the same size. What is fuzzed here is our wrapper around the system's decoder (its error
// handling, the pixels it hands back, the stream it reads from): the decoder itself is the
// system's library, fuzzed where it is made, and is not ours to fuzz.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  kv::TPixelBuffer pixels;
  try {
    kv::imaging::DecodeJpeg(in, pixels);
  } catch (const kv::EInvalidGraphic&) {
    KV_FUZZ_CHECK(pixels.Empty());
    return 0;
  }
  KV_FUZZ_CHECK(!pixels.Empty() && pixels.PixelFormat() == kv::pfDevice);
  KV_FUZZ_CHECK(in.Position() <= int64_t(size));
  kv::TMemoryStream out;
  kv::imaging::EncodeJpeg(pixels, 90, out);
  out.SetPosition(0);
  kv::TPixelBuffer again;
  kv::imaging::DecodeJpeg(out, again);
  KV_FUZZ_CHECK(again.Width() == pixels.Width() && again.Height() == pixels.Height());
  return 0;
}
