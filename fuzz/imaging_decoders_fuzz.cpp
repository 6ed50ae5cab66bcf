// Runs one run-length decoder chosen by the input over the rest of the input, into a buffer
// sized the way a reader sizes it (unpacked units times the unit size). The decoder must stay
// inside both; a Targa packet form written by the encoder must decode back to its pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/Decoders.h"
#include "platform/ByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::imaging;
  if (size < 3) return 0;
  const int kind = data[0] % 11;
  const bool sixteen = data[0] >= 128;
  const int64_t unpacked = kv::LoadU16LE(data + 1);
  data += 3;
  size -= 3;
  std::unique_ptr<TDecoder> d;
  int unit = 1;
  switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
      static constexpr int kDepths[5] = {8, 15, 16, 24, 32};
      auto targa = std::make_unique<TTargaRLEDecoder>(kDepths[kind]);
      unit = targa->PixelBytes();
      d = std::move(targa);
      break;
    }
    case 5:
      d = std::make_unique<TPackbitsRLEDecoder>();
      break;
    case 6:
      d = std::make_unique<TPCXRLEDecoder>();
      break;
    case 7:
      d = std::make_unique<TSGIRLEDecoder>(sixteen ? 16 : 8);
      break;
    case 8:
      d = std::make_unique<TCUTRLEDecoder>();
      break;
    case 9:
      d = std::make_unique<TPSPRLEDecoder>();
      break;
    default:
      d = std::make_unique<TRLADecoder>();
      break;
  }
  // Exactly the bytes the caller has: out-of-bounds reads and writes are seen by the sanitizer.
  std::vector<uint8_t> in(data, data + size);
  std::vector<uint8_t> out(size_t(unpacked * unit));
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  d->Decode(src, dst, int64_t(in.size()), unpacked);
  if (src > in.data() + in.size() || dst > out.data() + out.size()) __builtin_trap();

  if (kind <= 4 && int64_t(in.size()) >= unit) {
    auto* targa = static_cast<TTargaRLEDecoder*>(d.get());
    const int64_t count = int64_t(in.size()) / unit;
    std::vector<uint8_t> packed(size_t(targa->MaxEncodedSize(count)));
    const int64_t n = targa->Encode(in.data(), packed.data(), count);
    std::vector<uint8_t> back(size_t(count * unit));
    const uint8_t* p = packed.data();
    uint8_t* q = back.data();
    targa->Decode(p, q, n, count);
    if (std::memcmp(back.data(), in.data(), back.size()) != 0) __builtin_trap();
  }
  return 0;
}
