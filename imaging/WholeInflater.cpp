// A zlib stream held whole, inflated in one call.
#include "imaging/WholeInflater.h"

#include <libdeflate.h>

#include <new>

namespace kv::imaging {

// Throwing here means every built object holds a non-null decompressor, which the destructor
// frees.
TWholeInflater::TWholeInflater() : decompressor_(libdeflate_alloc_decompressor()) {
  if (decompressor_ == nullptr) throw std::bad_alloc();
}

TWholeInflater::~TWholeInflater() { libdeflate_free_decompressor(decompressor_); }

bool TWholeInflater::Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t room,
                             size_t& used, size_t& written) {
  // Both counts are reset before the call, so they never carry values from an earlier call.
  used = 0;
  written = 0;
  return libdeflate_zlib_decompress_ex(decompressor_, in, inSize, out, room, &used, &written) ==
         LIBDEFLATE_SUCCESS;
}

}  // namespace kv::imaging
