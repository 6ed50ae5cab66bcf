// Reads arbitrary bytes with the PCX reader, as FuzzImageReader.h describes.
#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/PcxReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TPCXReader>(data, size);
}
