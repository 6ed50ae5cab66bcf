// The LZ77 (zlib) strip decoder: whole streams, streams that give more or less than the strip,
// and damaged ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/TiffDecoders.h"

namespace kv::imaging {
namespace {

std::string Deflated(const std::string& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), 6);
  out.resize(n);
  return out;
}

TEST(LZ77Decoder, KeepsWhatTheDataGivesAndZerosTheRest) {
  std::string raw;
  for (int i = 0; i < 3000; ++i) raw.push_back(char(i * 7 % 251));
  const std::string whole = Deflated(raw);
  std::string badSum = whole;
  badSum.back() ^= 1;
  const struct {
    const char* name;
    std::string packed;
    size_t room;
    size_t kept;  // leading bytes of raw in the output; the rest must read 0
    size_t used;  // bytes of packed the decoder moves past
  } cases[] = {
      {"whole stream, room to spare", whole, 4000, 3000, whole.size()},
      {"whole stream, exact room", whole, 3000, 3000, whole.size()},
      {"bytes after the stream", whole + "tail", 3000, 3000, whole.size()},
      {"more data than room", whole, 1000, 1000, 0},
      {"stream cut short", whole.substr(0, whole.size() / 2), 3000, 0, whole.size() / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.room + 8, 0x5A);
    const auto* source = reinterpret_cast<const uint8_t*>(c.packed.data());
    uint8_t* target = out.data();
    TLZ77Decoder decoder;
    decoder.Decode(source, target, int64_t(c.packed.size()), int64_t(c.room));
    size_t kept = c.kept;
    if (c.kept == 0) {
      // Cut short: zlib gives a prefix of the rows, as much as the input holds.
      kept = size_t(target - out.data());
      EXPECT_GT(kept, 0u);
      EXPECT_LT(kept, raw.size());
    } else {
      EXPECT_EQ(size_t(target - out.data()), kept);
    }
    EXPECT_EQ(std::string(out.begin(), out.begin() + kept), raw.substr(0, kept));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + kept, out.begin() + c.room),
              std::vector<uint8_t>(c.room - kept, 0));
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 8, out.end()), std::vector<uint8_t>(8, 0x5A));
    if (c.used != 0) {
      EXPECT_EQ(size_t(source - reinterpret_cast<const uint8_t*>(c.packed.data())), c.used);
    }
  }

  // Damaged data, and a checksum that does not match, raise the decoder's error.
  for (const std::string& bad : {std::string("\x78\x9C\xFF\xFF", 4), badSum}) {
    std::vector<uint8_t> out(4000);
    const auto* source = reinterpret_cast<const uint8_t*>(bad.data());
    uint8_t* target = out.data();
    EXPECT_THROW(TLZ77Decoder().Decode(source, target, int64_t(bad.size()), 4000),
                 EGraphicCompression);
  }
}

}  // namespace
}  // namespace kv::imaging
