// Reads arbitrary bytes with the portable map reader, as FuzzImageReader.h describes.
#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PpmReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPPMReader>(data, size);
}
