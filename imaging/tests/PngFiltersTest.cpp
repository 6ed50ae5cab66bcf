// The PNG row filters undone, against the standard's definitions written out byte by byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/png/PngFilters.h"

namespace kv::imaging {
namespace {

// Paeth predictor spelled out as the PNG standard gives it. For a=10, b=20, c=15: p=15, pa=5,
// pb=5, pc=0, so c is chosen.
int NearestOfThree(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  // Ties go to a first, then to b, which is the order the standard fixes.
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes one filtered row byte by byte, with no shortcuts. a is the byte bpp to the left in the
// row already rebuilt, b is the byte above, and c is the one above-left. prev must hold at least
// src.size() bytes.
std::vector<uint8_t> Reference(int type, const std::vector<uint8_t>& src,
                               const std::vector<uint8_t>& prev, size_t bpp) {
  std::vector<uint8_t> out(src.size());
  for (size_t i = 0; i < src.size(); ++i) {
    // The first bpp bytes have no left neighbour, so a and c are taken as 0 there.
    const int a = i >= bpp ? out[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    // The average is taken on ints before any wrap, so a=255, b=255 gives 255 rather than an 8-bit
    // overflow.
    const int pred = type == 0   ? 0
                     : type == 1 ? a
                     : type == 2 ? b
                     : type == 3 ? (a + b) / 2
                                 : NearestOfThree(a, b, c);
    // The cast wraps the sum modulo 256: src 200 with pred 100 gives 44.
    out[i] = uint8_t(src[i] + pred);
  }
  return out;
}

// Checks all 2^24 byte triples, so every tie and extreme is compared against the definition.
TEST(PngFilters, PaethPredictorOnEveryTriple) {
  int wrong = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; ++c) wrong += PngPaethPredictor(a, b, c) != NearestOfThree(a, b, c);
  EXPECT_EQ(wrong, 0);
}

TEST(PngFilters, EveryFilterAndPixelSizeMatchesTheDefinition) {
  // Bytes drawn from a few values bring ties between the distances, and the extremes bring the
  // wrap-around; whole-range bytes bring the rest.
  std::mt19937 rng(7);
  const uint8_t few[] = {0, 1, 2, 127, 128, 254, 255};
  for (const size_t bpp : {1, 2, 3, 4, 6, 8, 5})
    for (const size_t pixels : {1, 2, 3, 17, 64})
      for (int type = 0; type <= 4; ++type)
        for (int draw = 0; draw < 2; ++draw) {
          SCOPED_TRACE(::testing::Message() << "bpp " << bpp << ", " << pixels << " pixels, type "
                                            << type << (draw ? ", few values" : ""));
          const size_t n = bpp * pixels;
          std::vector<uint8_t> prev(n), src(n);
          for (int round = 0; round < 20; ++round) {
            for (uint8_t& v : prev) v = draw ? few[rng() % 7] : uint8_t(rng());
            for (uint8_t& v : src) v = draw ? few[rng() % 7] : uint8_t(rng());
            // The row is surrounded by guard bytes that must stay as they are.
            std::vector<uint8_t> dst(n + 16, 0xA5);
            ASSERT_TRUE(
                PngUnfilterRow(uint8_t(type), src.data(), dst.data() + 8, prev.data(), n, bpp));
            EXPECT_EQ(std::vector<uint8_t>(dst.begin() + 8, dst.end() - 8),
                      Reference(type, src, prev, bpp));
            EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 8),
                      std::vector<uint8_t>(8, 0xA5));
            EXPECT_EQ(std::vector<uint8_t>(dst.end() - 8, dst.end()),
                      std::vector<uint8_t>(8, 0xA5));
          }
        }
}

// An undefined filter type makes the call return false and leaves the destination as it was.
TEST(PngFilters, UnknownTypeWritesNothing) {
  const std::vector<uint8_t> src(8, 1), prev(8, 2);
  std::vector<uint8_t> dst(8, 9);
  // 5 is the first value past the last defined type (4), and 255 is the top of the byte.
  EXPECT_FALSE(PngUnfilterRow(5, src.data(), dst.data(), prev.data(), 8, 4));
  EXPECT_FALSE(PngUnfilterRow(255, src.data(), dst.data(), prev.data(), 8, 1));
  EXPECT_EQ(dst, std::vector<uint8_t>(8, 9));
}

}  // namespace
}  // namespace kv::imaging
