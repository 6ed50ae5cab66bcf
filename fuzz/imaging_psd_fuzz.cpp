// Reads arbitrary bytes with the Photoshop reader, as FuzzImageReader.h describes.
#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PsdReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPSDReader>(data, size);
}
