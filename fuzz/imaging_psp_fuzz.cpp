// Reads arbitrary bytes with the paint program's layered reader, as FuzzImageReader.h describes.
#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PspReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPSPReader>(data, size);
}
