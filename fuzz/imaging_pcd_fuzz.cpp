// Reads arbitrary bytes with the Photo-CD reader, as FuzzImageReader.h describes.
#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PcdReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPCDReader>(data, size);
}
