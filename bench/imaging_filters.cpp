// AlphaToGrayscale and IntensityToAlpha on a 4096 x 4096 bitmap, beside a plain memcpy of the
// same bytes in the same run. memcpy moves two streams where IntensityToAlpha moves three (source,
// destination read, destination write), so IntensityToAlpha also runs beside its fair peer: a
// plain loop computing the same formula over the same pixels, built with the same flags as the
// library. Each figure is the best of several passes (milliseconds for one whole bitmap); the
// ratio is ours / peer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/ImagingTiming.h"
#include "imaging/bitmap32/Bmp32_Filters.h"
#include "imaging/qt/Bmp32_Image.h"

namespace {

using kv::imaging::TColor32;

constexpr int kSide = 4096;
constexpr int kPasses = 15;

double BestMs(const std::function<void()>& pass) {
  return kv::imaging::bench::BestMs(kPasses, pass);
}

// The same intensity as IntensityToAlpha, written as the obvious loop and left to the compiler.
// noinline keeps it a separate routine, as the library's is, so neither gains from inlining.
[[gnu::noinline]] void PlainIntensityToAlpha(TColor32* d, const TColor32* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = s[i];
    const uint32_t a = (((c >> 16) & 0xFF) * 61 + ((c >> 8) & 0xFF) * 174 + (c & 0xFF) * 21) >> 8;
    d[i] = (d[i] & 0x00FFFFFFu) | a << 24;
  }
}

}  // namespace

int main() {
  using namespace kv::imaging;
  TBitmap32 src, dst;
  src.SetSize(kSide, kSide);
  dst.SetSize(kSide, kSide);
  const size_t n = size_t(kSide) * kSide;
  uint32_t seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    src.Bits()[i] = seed;
  }
  const size_t bytes = n * sizeof(TColor32);
  std::vector<unsigned char> copy(bytes);

  volatile uint32_t sink = 0;
  const double memcpyMs = BestMs([&] {
    std::memcpy(copy.data(), src.Bits(), bytes);
    sink = sink + copy[bytes / 2];
  });
  const double grayMs = BestMs([&] { AlphaToGrayscale(&dst, &src); });
  const double alphaMs = BestMs([&] { IntensityToAlpha(&dst, &src); });
  TBitmap32 loopDst;
  loopDst.SetSize(kSide, kSide);
  // Both keep the destination's colour bytes, so start from the same ones to compare results.
  std::memcpy(loopDst.Bits(), dst.Bits(), bytes);
  const double loopMs = BestMs([&] { PlainIntensityToAlpha(loopDst.Bits(), src.Bits(), n); });
  // A peer that computed something else would make the comparison meaningless.
  if (std::memcmp(loopDst.Bits(), dst.Bits(), bytes) != 0) {
    std::fprintf(stderr, "plain loop and IntensityToAlpha disagree\n");
    return 1;
  }

  auto mbps = [&](double ms) { return double(bytes) / (1024.0 * 1024.0) / (ms / 1000.0); };
  std::printf("bitmap %d x %d (%zu MiB), best of %d passes\n", kSide, kSide, bytes >> 20, kPasses);
  std::printf("memcpy            %8.2f ms  %8.0f MiB/s\n", memcpyMs, mbps(memcpyMs));
  std::printf("AlphaToGrayscale  %8.2f ms  %8.0f MiB/s\n", grayMs, mbps(grayMs));
  std::printf("IntensityToAlpha  %8.2f ms  %8.0f MiB/s\n", alphaMs, mbps(alphaMs));
  std::printf("plain loop        %8.2f ms  %8.0f MiB/s\n", loopMs, mbps(loopMs));
  std::printf("RESULT imaging_alpha_to_grayscale: ours %.2f ms; memcpy %.2f ms; ratio %.2f\n",
              grayMs, memcpyMs, grayMs / memcpyMs);
  std::printf("RESULT imaging_intensity_to_alpha: ours %.2f ms; memcpy %.2f ms; ratio %.2f\n",
              alphaMs, memcpyMs, alphaMs / memcpyMs);
  std::printf(
      "RESULT imaging_intensity_to_alpha_vs_loop: ours %.2f ms; plain loop %.2f ms; "
      "ratio %.2f\n",
      alphaMs, loopMs, alphaMs / loopMs);
  return 0;
}
