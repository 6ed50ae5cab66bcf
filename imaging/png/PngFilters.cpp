// The PNG row filters undone, one loop per filter and pixel size.
//
// Up runs over whole 16-byte blocks. Sub, Average and Paeth depend on the pixel just written,
// so they go a pixel at a time; with SSE2 the channels of that pixel are worked together (Paeth
// in 16-bit lanes, which hold the 8 bytes of the widest pixel), branch-free, and the pixel size
// is a constant of each loop so that its loads and stores are fixed-size moves. Without SSE2 the
// same loops run on bytes.
#include "imaging/png/PngFilters.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::imaging {

namespace {

#if defined(__SSE2__)
constexpr bool kSimd = true;

inline int32_t Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The Bpp bytes at p in the low bytes of a register, the rest 0. Odd sizes are put together
// from whole loads in registers: a narrow store to memory read back wide would stall.
template <size_t Bpp>
inline __m128i LoadPixel(const uint8_t* p) {
  uint64_t v = 0;
  if constexpr (Bpp == 3) {
    uint16_t lo;
    std::memcpy(&lo, p, 2);
    v = lo | uint64_t(p[2]) << 16;
  } else if constexpr (Bpp == 6) {
    uint32_t lo;
    uint16_t hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 2);
    v = lo | uint64_t(hi) << 32;
  } else {
    std::memcpy(&v, p, Bpp);
  }
  return _mm_cvtsi64_si128(int64_t(v));
}

template <size_t Bpp>
inline void StorePixel(uint8_t* p, __m128i v) {
  const uint64_t r = uint64_t(_mm_cvtsi128_si64(v));
  if constexpr (Bpp == 3) {
    const uint16_t lo = uint16_t(r);
    std::memcpy(p, &lo, 2);
    p[2] = uint8_t(r >> 16);
  } else if constexpr (Bpp == 6) {
    const uint32_t lo = uint32_t(r);
    const uint16_t hi = uint16_t(r >> 32);
    std::memcpy(p, &lo, 4);
    std::memcpy(p + 4, &hi, 2);
  } else {
    std::memcpy(p, &r, Bpp);
  }
}

#else
constexpr bool kSimd = false;
#endif

// Pixel sizes with a loop of their own; 0 stands for any other size, taken at run time.
template <class Fn>
void ByPixelSize(size_t bpp, Fn&& fn) {
  switch (bpp) {
    case 1:
      fn(std::integral_constant<size_t, 1>{});
      return;
    case 2:
      fn(std::integral_constant<size_t, 2>{});
      return;
    case 3:
      fn(std::integral_constant<size_t, 3>{});
      return;
    case 4:
      fn(std::integral_constant<size_t, 4>{});
      return;
    case 6:
      fn(std::integral_constant<size_t, 6>{});
      return;
    case 8:
      fn(std::integral_constant<size_t, 8>{});
      return;
    default:
      fn(std::integral_constant<size_t, 0>{});
      return;
  }
}

void UpRow(const uint8_t* __restrict src, uint8_t* __restrict dst, const uint8_t* __restrict prev,
           size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi8(s, p));
  }
#endif
  for (; i < n; ++i) dst[i] = uint8_t(src[i] + prev[i]);
}

// src may be dst: each pixel is read before its place is written.
template <size_t Bpp>
void SubRow(const uint8_t* src, uint8_t* dst, size_t n, size_t bppArg) {
  const size_t bpp = Bpp != 0 ? Bpp : bppArg;
  size_t i = 0;
  for (; i < bpp && i < n; ++i) dst[i] = src[i];
  if constexpr (kSimd && Bpp >= 2) {
#if defined(__SSE2__)
    __m128i a = LoadPixel<Bpp>(dst);
    if constexpr (Bpp == 3) {
      // Four-byte moves while a pixel follows: the fourth byte stored lands on the next pixel,
      // whose bytes were loaded the step before (so src may still be dst), and is then
      // overwritten with its sum.
      if (i + 4 <= n) {
        __m128i next = _mm_cvtsi32_si128(Load32(src + i));
        for (; i + 7 <= n; i += 3) {
          const __m128i cur = next;
          next = _mm_cvtsi32_si128(Load32(src + i + 3));
          a = _mm_add_epi8(a, cur);
          Store32(dst + i, _mm_cvtsi128_si32(a));
        }
        a = _mm_add_epi8(a, next);
        StorePixel<3>(dst + i, a);
        i += 3;
      }
    }
    for (; i + Bpp <= n; i += Bpp) {
      a = _mm_add_epi8(a, LoadPixel<Bpp>(src + i));
      StorePixel<Bpp>(dst + i, a);
    }
#endif
  }
  for (; i < n; ++i) dst[i] = uint8_t(src[i] + dst[i - bpp]);
}

template <size_t Bpp>
void AverageRow(const uint8_t* __restrict src, uint8_t* __restrict dst,
                const uint8_t* __restrict prev, size_t n, size_t bppArg) {
  const size_t bpp = Bpp != 0 ? Bpp : bppArg;
  size_t i = 0;
  for (; i < bpp && i < n; ++i) dst[i] = uint8_t(src[i] + (prev[i] >> 1));
  if constexpr (kSimd && Bpp >= 2) {
#if defined(__SSE2__)
    // The rounded-up mean less the lost low bit is the mean rounded down.
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = LoadPixel<Bpp>(dst);
    for (; i + Bpp <= n; i += Bpp) {
      const __m128i b = LoadPixel<Bpp>(prev + i);
      const __m128i mean =
          _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
      a = _mm_add_epi8(LoadPixel<Bpp>(src + i), mean);
      StorePixel<Bpp>(dst + i, a);
    }
#endif
  }
  for (; i < n; ++i) dst[i] = uint8_t(src[i] + ((unsigned(dst[i - bpp]) + prev[i]) >> 1));
}

// Paeth on one-byte pixels. The choice is put as bounds on a, the one input that hangs on the
// byte just written, so that all else is worked out beside the chain and the chain is only two
// compares, two selects and the add, which compile to conditional moves: no data-dependent
// branch is left for the processor to guess wrong. With d = a - c and e = b - c the distances are
// pa = |e|, pb = |d|, pc = |d + e|, and comparing their squares gives:
//   a wins (pa <= pb and pa <= pc) unless lo < d < hi, with hi = max(e, -2e) and
//   lo = min(e, -2e) (never, when e = 0);
//   else c wins over b (pc < pb) when d < -(|e| >> 1) for e > 0, d > (|e| >> 1) for e < 0.
// The second test is one signed compare once both sides are complemented for e < 0, since
// ~x = -x - 1 turns x > y around: c wins when (c ^ s) - (|e| >> 1) > (a ^ s), s = (e < 0).
void PaethBytes(const uint8_t* __restrict src, uint8_t* __restrict dst,
                const uint8_t* __restrict prev, size_t n) {
  if (n == 0) return;
  int32_t a = uint8_t(src[0] + prev[0]), c = prev[0];
  dst[0] = uint8_t(a);
  for (size_t i = 1; i < n; ++i) {
    const int32_t b = prev[i];
    const int32_t e = b - c;
    const int32_t upper = std::max(e, -2 * e) + c, lower = std::min(e, -2 * e) + c;
    const int32_t s = -int32_t(e < 0);
    const int32_t bound = (c ^ s) - (((e ^ s) - s) >> 1);
    const bool notA = (a > lower) & (a < upper);
    const int32_t bOrC = bound > (a ^ s) ? c : b;
    a = uint8_t(src[i] + (notA ? bOrC : a));
    dst[i] = uint8_t(a);
    c = b;
  }
}

template <size_t Bpp>
void PaethRow(const uint8_t* __restrict src, uint8_t* __restrict dst,
              const uint8_t* __restrict prev, size_t n, size_t bppArg) {
  const size_t bpp = Bpp != 0 ? Bpp : bppArg;
  size_t i = 0;
  // Left and above-left are 0 on the first pixel, so the predictor is the byte above.
  for (; i < bpp && i < n; ++i) dst[i] = uint8_t(src[i] + prev[i]);
  if constexpr (Bpp == 1) {
    PaethBytes(src, dst, prev, n);
    return;
  } else if constexpr (kSimd && Bpp >= 2) {
#if defined(__SSE2__)
    // The bounds of PaethBytes, on every channel of the pixel at once in 16-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    __m128i a = _mm_unpacklo_epi8(LoadPixel<Bpp>(dst), zero);
    __m128i c = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev), zero);
    for (; i + Bpp <= n; i += Bpp) {
      const __m128i b = _mm_unpacklo_epi8(LoadPixel<Bpp>(prev + i), zero);
      const __m128i x = _mm_unpacklo_epi8(LoadPixel<Bpp>(src + i), zero);
      const __m128i e = _mm_sub_epi16(b, c);
      const __m128i negTwoE = _mm_sub_epi16(zero, _mm_add_epi16(e, e));
      const __m128i upper = _mm_add_epi16(_mm_max_epi16(e, negTwoE), c);
      const __m128i lower = _mm_add_epi16(_mm_min_epi16(e, negTwoE), c);
      const __m128i half = _mm_srli_epi16(_mm_max_epi16(e, _mm_sub_epi16(c, b)), 1);
      const __m128i s = _mm_cmpgt_epi16(zero, e);
      const __m128i bound = _mm_sub_epi16(_mm_xor_si128(c, s), half);
      const __m128i bXorC = _mm_xor_si128(b, c);
      // The chain from a.
      const __m128i notA = _mm_and_si128(_mm_cmpgt_epi16(a, lower), _mm_cmpgt_epi16(upper, a));
      const __m128i takeC = _mm_cmpgt_epi16(bound, _mm_xor_si128(a, s));
      const __m128i bOrC = _mm_xor_si128(b, _mm_and_si128(bXorC, takeC));
      const __m128i pred = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
      // Both high bytes are 0, so a byte-wise add leaves the sum modulo 256 in 16-bit lanes.
      a = _mm_add_epi8(x, pred);
      StorePixel<Bpp>(dst + i, _mm_packus_epi16(a, a));
      c = b;
    }
#endif
  }
  for (; i < n; ++i)
    dst[i] = uint8_t(src[i] + PngPaethPredictor(dst[i - bpp], prev[i], prev[i - bpp]));
}

}  // namespace

void PngUndoSubInPlace(uint8_t* row, size_t n, size_t bpp) {
  ByPixelSize(bpp, [&](auto k) { SubRow<decltype(k)::value>(row, row, n, bpp); });
}

bool PngUnfilterRow(uint8_t type, const uint8_t* src, uint8_t* dst, const uint8_t* prev, size_t n,
                    size_t bpp) {
  switch (type) {
    case pfNone:
      std::memcpy(dst, src, n);
      return true;
    case pfSub:
      ByPixelSize(bpp, [&](auto k) { SubRow<decltype(k)::value>(src, dst, n, bpp); });
      return true;
    case pfUp:
      UpRow(src, dst, prev, n);
      return true;
    case pfAverage:
      ByPixelSize(bpp, [&](auto k) { AverageRow<decltype(k)::value>(src, dst, prev, n, bpp); });
      return true;
    case pfPaeth:
      ByPixelSize(bpp, [&](auto k) { PaethRow<decltype(k)::value>(src, dst, prev, n, bpp); });
      return true;
    default:
      return false;
  }
}

}  // namespace kv::imaging
