// Reads arbitrary bytes with the Photo-CD reader, as FuzzImageReader.h describes, and then the
// same bytes laid out as an image pack. A pack keeps its base picture 786,432 bytes in (at
// 0x30000), so an input of a size the fuzzer works with is refused before anything is decoded;
// laid out, it reaches the colour conversion and the turning of every pixel. The pack is a header
// of 6,144 bytes marked "PCD" at 2048, the input's first byte as the rotation byte (at 3586; the
// reader takes its low two bits), and the rest of the input repeated over the picture's 589,824
// bytes of luma and chroma rows. A seed holds a rotation byte and one pair of rows (two luma
// rows of 768 bytes, then their two chroma rows of 384), made by
// tools/make_imaging_fuzz_seeds.py.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PcdReader.h"

namespace {

constexpr size_t kBase = 0x30000;                       // the base picture of resolution index 2
constexpr size_t kPicture = size_t(768) * 512 * 3 / 2;  // its luma and half-width chroma rows
constexpr size_t kRotationAt = 3586;

// The pack's bytes, kept from one input to the next: only the rotation byte and the picture
// change.
std::string& Pack() {
  static std::string pack = [] {
    std::string p(kBase + kPicture, '\0');
    std::memcpy(&p[2048], "PCD_IPI", 7);
    return p;
  }();
  return pack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPCDReader>(data, size);
  if (size < 2) return 0;
  std::string& pack = Pack();
  pack[kRotationAt] = char(data[0]);
  const uint8_t* rows = data + 1;
  const size_t length = size - 1;
  for (size_t at = 0; at < kPicture; at += length)
    std::memcpy(&pack[kBase + at], rows, std::min(length, kPicture - at));
  kv::TMemoryStream in(pack);
  kv::imaging::TPCDReader reader;
  kv::TPixelBuffer pixels;
  // A whole pack always decodes: 768 x 512, or 512 x 768 turned a quarter.
  reader.Decode(in, pixels);
  const bool turned = (data[0] & 1) != 0;
  KV_FUZZ_CHECK(pixels.PixelFormat() == kv::pf24bit);
  KV_FUZZ_CHECK(pixels.Width() == (turned ? 512 : 768) && pixels.Height() == (turned ? 768 : 512));
  return 0;
}
