// The run-length decoders: the packet rules of each kind, and every kind stopping at the end of
// its input and of its output whatever counts the data claims.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

#include "imaging/formats/Decoders.h"

namespace kv::imaging {
namespace {

// What one decode left behind, measured from where RunDecoder's pointers stopped.
struct Result {
  std::string out;       // the written bytes
  int64_t consumed = 0;  // input bytes used
};

// Runs one Decode into a guarded buffer: bytes past `unpacked` (times the unit) must stay put.
Result RunDecoder(TDecoder& d, const std::string& in, int64_t unpacked, int unit = 1) {
  // The buffer holds unpacked times unit bytes, plus eight guard bytes of 0xEE that the check
  // below expects unchanged.
  std::string buffer(size_t(unpacked * unit) + 8, '\xEE');
  const auto* src = reinterpret_cast<const uint8_t*>(in.data());
  auto* dst = reinterpret_cast<uint8_t*>(buffer.data());
  // Each run goes through init, decode and end, and the tests reuse one decoder object from input
  // to input.
  d.DecodeInit();
  // Decode advances src and dst itself, and the distances they moved give the bytes consumed and
  // written below.
  d.Decode(src, dst, int64_t(in.size()), unpacked);
  d.DecodeEnd();
  EXPECT_EQ(buffer.substr(size_t(unpacked * unit)), std::string(8, '\xEE')) << "wrote past the end";
  Result r;
  // Only the bytes up to where dst stopped count as output, so a decoder that stops early returns
  // a shorter string.
  r.out = buffer.substr(0, size_t(dst - reinterpret_cast<uint8_t*>(buffer.data())));
  r.consumed = src - reinterpret_cast<const uint8_t*>(in.data());
  return r;
}

// Takes byte values as ints, so bytes of 0x80 and above can be written as plain numbers.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

TEST(Decoders, PacketRules) {
  // Each row names a decoder factory, an input, the number of units to unpack, the expected output
  // and consumed byte count, and `unit`, the bytes per unpacked unit (3 for 24-bit Targa, 2 for
  // 16-bit).
  struct Row {
    const char* name;
    std::function<std::unique_ptr<TDecoder>()> make;
    std::string in;
    int64_t unpacked;
    std::string out;
    int64_t consumed;
    int unit = 1;
  } rows[] = {
      {"PackBits -128 writes nothing", [] { return std::make_unique<TPackbitsRLEDecoder>(); },
       B({0x80, 0x02, 'a', 'b', 'c'}), 3, "abc", 5},
      {"PackBits fill", [] { return std::make_unique<TPackbitsRLEDecoder>(); }, B({0xFE, 'x'}), 3,
       "xxx", 2},
      {"PCX 0xC0 consumes two bytes", [] { return std::make_unique<TPCXRLEDecoder>(); },
       B({0xC0, 'q', 0xC3, 'z', 'k'}), 4, "zzzk", 5},
      {"SGI stops at a zero count", [] { return std::make_unique<TSGIRLEDecoder>(8); },
       B({0x82, 'a', 'b', 0x03, 'c', 0x00, 0x81, 'z'}), 10, "abccc", 6},
      {"SGI 16-bit count in the second byte", [] { return std::make_unique<TSGIRLEDecoder>(16); },
       B({0x00, 0x82, 1, 2, 3, 4, 0x00, 0x02, 5, 6, 0x00, 0x00}), 10, B({1, 2, 3, 4, 5, 6, 5, 6}),
       12},
      {"CUT skips two bytes", [] { return std::make_unique<TCUTRLEDecoder>(); },
       B({9, 9, 0x83, 'a', 0x02, 'b', 'c', 0x00, 'z'}), 10, "aaabc", 8},
      {"CUT takes the closing 0 of a full row", [] { return std::make_unique<TCUTRLEDecoder>(); },
       B({9, 9, 0x83, 'a', 0x02, 'b', 'c', 0x00, 7, 0}), 5, "aaabc", 8},
      {"CUT leaves a full row's next packet", [] { return std::make_unique<TCUTRLEDecoder>(); },
       B({9, 9, 0x83, 'a', 0x02, 'b', 'c', 0x81, 'z'}), 5, "aaabc", 7},
      {"PSP copy and fill", [] { return std::make_unique<TPSPRLEDecoder>(); },
       B({0x02, 'a', 'b', 0x83, 'c'}), 10, "abccc", 5},
      {"RLA fill and copy", [] { return std::make_unique<TRLADecoder>(); },
       B({0x01, 'a', 0xFE, 'b', 'c'}), 10, "aabc", 5},
      {"Targa 0x81 repeats a pixel twice", [] { return std::make_unique<TTargaRLEDecoder>(24); },
       B({0x81, 1, 2, 3, 0x00, 4, 5, 6}), 3, B({1, 2, 3, 1, 2, 3, 4, 5, 6}), 8, 3},
      {"Targa 16-bit literal", [] { return std::make_unique<TTargaRLEDecoder>(16); },
       B({0x01, 1, 2, 3, 4}), 2, B({1, 2, 3, 4}), 5, 2},
  };
  // PackBits 0x80 writes nothing, then 0x02 copies three literals, using all five bytes; 0xFE
  // repeats 'x' three times. PCX 0xC0 takes its data byte and writes nothing, 0xC3 repeats 'z'
  // three times, and 'k' is a literal. SGI 0x82 copies two bytes, 0x03 repeats 'c' three times,
  // and the zero count is consumed, leaving 0x81 'z' unread.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // CUT skips 9, 9, repeats 'a' three times for 0x83 and copies two bytes for 0x02; a row
    // already full still takes a following 0 but leaves a 0x81 packet. RLA 0x01 repeats 'a' twice
    // and 0xFE copies two bytes. Targa 0x81 repeats one pixel twice, and 0x00 is one literal
    // pixel.
    auto d = r.make();
    const Result got = RunDecoder(*d, r.in, r.unpacked, r.unit);
    EXPECT_EQ(got.out, r.out);
    EXPECT_EQ(got.consumed, r.consumed);
  }
}

// Runs longer than the target, and data cut short, end at the limits.
TEST(Decoders, EveryKindStopsAtBothEnds) {
  std::vector<std::pair<const char*, std::function<std::unique_ptr<TDecoder>()>>> kinds = {
      {"Targa 8", [] { return std::make_unique<TTargaRLEDecoder>(8); }},
      {"Targa 32", [] { return std::make_unique<TTargaRLEDecoder>(32); }},
      {"PackBits", [] { return std::make_unique<TPackbitsRLEDecoder>(); }},
      {"PCX", [] { return std::make_unique<TPCXRLEDecoder>(); }},
      {"SGI 8", [] { return std::make_unique<TSGIRLEDecoder>(8); }},
      {"SGI 16", [] { return std::make_unique<TSGIRLEDecoder>(16); }},
      {"CUT", [] { return std::make_unique<TCUTRLEDecoder>(); }},
      {"PSP", [] { return std::make_unique<TPSPRLEDecoder>(); }},
      {"RLA", [] { return std::make_unique<TRLADecoder>(); }},
  };
  // A fixed seed makes every run draw the same inputs, so a failure repeats.
  std::mt19937 rng(5);
  for (auto& [name, make] : kinds) {
    SCOPED_TRACE(name);
    auto d = make();
    // Targa 32 unpacks four bytes per pixel, so its guard starts after 5 * 4 bytes; the other
    // kinds are checked byte by byte.
    const int unit = std::string(name) == "Targa 32" ? 4 : 1;
    // A long run packet, then a long literal packet cut off by the end of the data.
    for (const std::string& in :
         {std::string(64, '\xFF'), std::string(64, '\x7F'), B({0xFF}), B({0x7F, 1})}) {
      // Each input must end within both the 5 units of output and its own bytes; RunDecoder also
      // checks the guard after the output.
      const Result r = RunDecoder(*d, in, 5, unit);
      EXPECT_LE(r.consumed, int64_t(in.size()));
      EXPECT_LE(r.out.size(), size_t(5 * unit));
    }
    for (int i = 0; i < 200; ++i) {
      // Random inputs of 0 to 39 bytes meet targets of 0 to 29 units, including empty inputs and a
      // zero target.
      std::string in(size_t(rng() % 40), '\0');
      for (auto& c : in) c = char(rng());
      const Result r = RunDecoder(*d, in, int64_t(rng() % 30), unit);
      EXPECT_LE(r.consumed, int64_t(in.size()));
    }
  }
}

TEST(Decoders, TargaEncodeRoundTrips) {
  std::mt19937 rng(8);
  for (int depth : {8, 16, 24, 32}) {
    TTargaRLEDecoder d(depth);
    // PixelBytes gives the bytes per pixel at this depth and serves as the unit for the guarded
    // decode below.
    const int size = d.PixelBytes();
    for (int trial = 0; trial < 20; ++trial) {
      const int64_t count = 1 + rng() % 400;
      std::string pixels;
      while (int64_t(pixels.size()) < count * size) {
        std::string p(size_t(size), '\0');
        // Pixel bytes are drawn from 0 to 2 and each pixel repeats 1 to 6 times, so the rows mix
        // runs with literals; the last group is then cut to exactly count pixels.
        for (auto& c : p) c = char(rng() % 3);  // few values: runs and literals both
        const int repeat = 1 + int(rng() % 6);
        for (int k = 0; k < repeat; ++k) pixels += p;
      }
      pixels.resize(size_t(count * size));
      // The packed buffer is sized by MaxEncodedSize, and Encode must return a length within it.
      std::string packed(size_t(d.MaxEncodedSize(count)), '\0');
      const int64_t n = d.Encode(reinterpret_cast<const uint8_t*>(pixels.data()),
                                 reinterpret_cast<uint8_t*>(packed.data()), count);
      ASSERT_LE(n, int64_t(packed.size()));
      packed.resize(size_t(n));
      // Decoding the packed bytes must give back every pixel and use exactly the n bytes Encode
      // wrote.
      const Result back = RunDecoder(d, packed, count, size);
      EXPECT_EQ(back.out, pixels);
      EXPECT_EQ(back.consumed, n);
    }
  }
  // Single pixels between runs of two: every pixel costs a header at worst, and the room
  // asked for holds it.
  TTargaRLEDecoder d8(8);
  // Twelve one-byte pixels alternate single values and pairs: A, BB, C, DD and so on.
  const std::string worst = "ABBCDDEFFGHH";
  // Eight 0xEE guard bytes follow the room MaxEncodedSize asks for, and they must stay untouched.
  std::string packed(size_t(d8.MaxEncodedSize(12)) + 8, '\xEE');
  const int64_t n = d8.Encode(reinterpret_cast<const uint8_t*>(worst.data()),
                              reinterpret_cast<uint8_t*>(packed.data()), 12);
  EXPECT_LE(n, d8.MaxEncodedSize(12));
  EXPECT_EQ(packed.substr(size_t(d8.MaxEncodedSize(12))), std::string(8, '\xEE'));
  EXPECT_EQ(RunDecoder(d8, packed.substr(0, size_t(n)), 12).out, worst);

  // Targa depth 12 and SGI depth 4 are refused at construction, and PCX refuses to encode.
  EXPECT_THROW(TTargaRLEDecoder(12), EGraphicCompression);
  EXPECT_THROW(TSGIRLEDecoder(4), EGraphicCompression);
  TPCXRLEDecoder pcx;
  uint8_t x = 0;
  EXPECT_THROW(pcx.Encode(&x, &x, 1), EGraphicCompression);
}

}  // namespace
}  // namespace kv::imaging
