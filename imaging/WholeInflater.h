// A zlib stream held whole in memory, inflated in one call by libdeflate: the fast road for a
// TIFF strip and a PNG's joined image data. Streams read piece by piece stay with zlib, which
// is also the road that says what is wrong with damaged data.
#pragma once

#include <cstddef>
#include <cstdint>

struct libdeflate_decompressor;

namespace kv::imaging {

class TWholeInflater {
 public:
  // Takes the decompressor's tables (a few kilobytes); raises std::bad_alloc when there is no
  // memory for them.
  TWholeInflater();
  ~TWholeInflater();
  TWholeInflater(const TWholeInflater&) = delete;
  TWholeInflater& operator=(const TWholeInflater&) = delete;

  // Inflates the zlib stream at the start of in[0, inSize) into out[0, room). True when the
  // stream is complete and sound (its checksum included) and its data fits in room: `used`
  // then holds the bytes of the stream (what follows it is not read) and `written` the bytes it
  // gave. False when the data is damaged, cut short or longer than room; out[0, room) then holds
  // bytes of no meaning, and a streaming inflater is what tells the data that was good.
  // Never reads or writes outside the two ranges.
  bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t room, size_t& used,
               size_t& written);

 private:
  libdeflate_decompressor* decompressor_;  // owned
};

}  // namespace kv::imaging
