// Reads arbitrary bytes with the Dr. Halo CUT reader, as FuzzImageReader.h describes, and its
// palette file, which the reader takes from beside a picture read from a file: the input is the
// palette file's length (16 bits, little-endian), the palette file, then the picture (an input
// of fewer than two bytes is a picture alone). A damaged palette must raise the picture error;
// a good one holds 1 to 256 entries. Seeds are made by tools/make_imaging_fuzz_seeds.py.
#include <algorithm>
#include <string_view>

#include "fuzz/FuzzImageReader.h"
#include "imaging/formats/CutReader.h"
#include "platform/ByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TCUTReader>(data, size);
  const size_t paletteSize = std::min<size_t>(kv::LoadU16LE(data), size - 2);
  const uint8_t* palette = data + 2;
  if (paletteSize > 0) {
    kv::TMemoryStream in(std::string_view(reinterpret_cast<const char*>(palette), paletteSize));
    try {
      const kv::HPALETTE read = kv::imaging::TCUTReader::ReadPalette(in);
      KV_FUZZ_CHECK(read && !read->Entries.empty() && read->Entries.size() <= 256);
    } catch (const kv::EInvalidGraphic&) {
    }
  }
  return kv::imaging::fuzz::FuzzImageReader<kv::imaging::TCUTReader>(palette + paletteSize,
                                                                     size - 2 - paletteSize);
}
