// Runs one TIFF strip decoder chosen by the input (fax kinds, deflate, JPEG, ThunderScan) over
// the rest of the input, with the width and rows taken from it, into a buffer sized as the TIFF
// reader sizes a strip. The decoder must stay inside both and never loop; damaged data may
// raise the compression error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/formats/TiffDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::imaging;
  if (size < 5) return 0;
  const int kind = data[0] % 8;
  const uint32_t width = 1 + (uint32_t(data[1]) | uint32_t(data[2] & 0x0F) << 8);
  const uint32_t rows = 1 + data[3] % 64;
  const bool flag = data[4] & 1;  // JPEG: YCbCr converted
  data += 5;
  size -= 5;
  std::unique_ptr<TDecoder> d;
  int64_t rowBytes = (int64_t(width) + 7) / 8;
  switch (kind) {
    case 0:
      d = std::make_unique<TCCITTDecoder>(TCCITTDecoder::fkGroup3, 0, width);
      break;
    case 1:
      d = std::make_unique<TCCITTDecoder>(TCCITTDecoder::fkGroup3,
                                          TCCITTDecoder::kGroup3TwoDimensional, width);
      break;
    case 2:
      d = std::make_unique<TCCITTDecoder>(TCCITTDecoder::fkRLE, 0, width);
      break;
    case 3:
      d = std::make_unique<TCCITTDecoder>(TCCITTDecoder::fkRLEW, 0, width);
      break;
    case 4:
      d = std::make_unique<TLZ77Decoder>();
      rowBytes = width;
      break;
    case 5:
      d = std::make_unique<TTIFFJPEGDecoder>(std::string(), flag);
      rowBytes = int64_t(width) * 3;
      break;
    default:
      d = std::make_unique<TThunderDecoder>(width);
      rowBytes = (int64_t(width) + 1) / 2;
      break;
  }
  std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> out(size_t(rowBytes * rows));
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  try {
    d->Decode(src, dst, int64_t(in.size()), int64_t(out.size()));
  } catch (const EGraphicCompression&) {
    return 0;
  }
  if (src > in.data() + in.size() || dst > out.data() + out.size()) __builtin_trap();
  return 0;
}
