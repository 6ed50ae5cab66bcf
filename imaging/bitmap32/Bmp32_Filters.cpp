// Bitmap filters and masked runs of words.
#include "imaging/bitmap32/Bmp32_Filters.h"

#include "imaging/bitmap32/Bmp32_Map.h"
#include "imaging/bitmap32/Bmp32_System.h"
#include "platform/Exceptions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::imaging {

// Src is tested before Dst, so when both are null the message names the source. The resize happens
// only after both checks pass, so a call that throws leaves Dst's size as it was.
void CheckParams(TCustomBitmap32* dst, const TCustomBitmap32* src, bool resizeDst) {
  if (src == nullptr) throw Exception(messages::kSourceNil);
  if (dst == nullptr) throw Exception(messages::kDestinationNil);
  if (resizeDst) dst->SetSize(src->Width(), src->Height());
}

void AlphaToGrayscale(TCustomBitmap32* dst, const TCustomBitmap32* src) {
  CheckParams(dst, src, true);
  if (!src->Empty() && !dst->Empty()) {
    const size_t n = size_t(src->Width()) * size_t(src->Height());
    const TColor32* s = src->Bits();
    TColor32* d = dst->Bits();
    // Each pixel's alpha byte is copied into all three colour bytes at full opacity. For example,
    // alpha 0x80 gives 0xFF808080, whatever the colour was. s[i] is read before d[i] is written,
    // so Dst may be Src.
    for (size_t i = 0; i < n; ++i) d[i] = 0xFF000000u | (s[i] >> 24) * 0x010101u;
  }
  dst->Changed();
}

void IntensityToAlpha(TCustomBitmap32* dst, const TCustomBitmap32* src) {
  CheckParams(dst, src, true);
  dst->SetSize(src->Width(), src->Height());
  if (!src->Empty() && !dst->Empty()) {
    const size_t n = size_t(src->Width()) * size_t(src->Height());
    const TColor32* s = src->Bits();
    TColor32* d = dst->Bits();
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels a step. Each channel sits alone in the low half of a 32-bit lane, so 16-bit
    // products and sums are exact: the weighted sum is at most 255 x 256 = 65280.
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    // The three weights are broadcast to every 32-bit lane. Only the low 16-bit half of each lane
    // is non-zero, which the 16-bit multiplies below rely on.
    const __m128i wr = _mm_set1_epi32(61), wg = _mm_set1_epi32(174), wb = _mm_set1_epi32(21);
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
    // Four pixels per step. Whatever is left over (n mod 4, for example 3 of 11 pixels) goes to
    // the scalar loop below, which continues from the same i.
    for (; i + 4 <= n; i += 4) {
      // Unaligned loads and stores are used because the pixel store is not assumed to be 16-byte
      // aligned.
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i r = _mm_and_si128(_mm_srli_epi32(c, 16), byteMask);
      const __m128i g = _mm_and_si128(_mm_srli_epi32(c, 8), byteMask);
      const __m128i b = _mm_and_si128(c, byteMask);
      // _mm_mullo_epi16 multiplies 16-bit halves. The high half of each lane is zero in both
      // operands, so each product and the running sum stay inside the low half. The high half
      // stays 0, and no product spills between lanes.
      const __m128i sum = _mm_add_epi16(
          _mm_add_epi16(_mm_mullo_epi16(r, wr), _mm_mullo_epi16(g, wg)), _mm_mullo_epi16(b, wb));
      // Shifts the sum down into 0..255 and then up into the alpha byte. For example, pure white
      // gives 65280 >> 8 = 255.
      const __m128i alpha = _mm_slli_epi32(_mm_srli_epi32(sum, 8), 24);
      auto* out = reinterpret_cast<__m128i*>(d + i);
      // Dst's own colour bytes are reloaded and kept. When Dst is Src these are the words just
      // read, so the colour is unchanged.
      _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(out), colourMask), alpha));
    }
#endif
    for (; i < n; ++i) {
      const TColor32 c = s[i];
      // The weights sum to 256, so the intensity never exceeds 255: no clamp is needed.
      const uint32_t a = (((c >> 16) & 0xFF) * 61 + ((c >> 8) & 0xFF) * 174 + (c & 0xFF) * 21) >> 8;
      // Example: 0xFF102030 gives (16 x 61 + 32 x 174 + 48 x 21) >> 8 = 7552 >> 8 = 29. The pixel
      // keeps 0x102030 and takes alpha 0x1D.
      d[i] = (d[i] & 0x00FFFFFFu) | a << 24;
    }
  }
  dst->Changed();
}

// ---------------------------------------------------------------------------------------------
// Masked runs

namespace {

enum class Op { Xor, Or, And };

template <Op op>
inline uint32_t Apply(uint32_t w, uint32_t mask) {
  // if constexpr leaves only one operation in each instantiation, so the inner loops contain no
  // branch.
  if constexpr (op == Op::Xor)
    return w ^ mask;
  else if constexpr (op == Op::Or)
    return w | mask;
  else
    return w & mask;
}

// In place: rounds of 16 words, then the rest.
template <Op op>
void LineInPlace(TColor32* dst, uint32_t mask, int32_t count) {
  // A zero or negative count returns before the division, so no words are touched.
  if (count <= 0) return;
  // Example with count 37: two rounds of 16 cover 32 words while dst moves ahead by 32. The tail
  // loop then handles 37 % 16 = 5 words from the advanced pointer.
  int32_t rounds = count / 16;
  for (; rounds > 0; --rounds, dst += 16)
    for (int k = 0; k < 16; ++k) dst[k] = Apply<op>(dst[k], mask);
  for (int32_t k = 0; k < count % 16; ++k) dst[k] = Apply<op>(dst[k], mask);
}

template <Op op>
void LineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  // Each src word is read before the dst word at the same index is written, so src == dst works. A
  // count of 0 or less runs no iterations.
  for (int32_t i = 0; i < count; ++i) dst[i] = Apply<op>(src[i], mask);
}

#if defined(__SSE2__)
template <Op op>
inline __m128i ApplyVec(__m128i w, __m128i mask) {
  if constexpr (op == Op::Xor)
    return _mm_xor_si128(w, mask);
  else if constexpr (op == Op::Or)
    return _mm_or_si128(w, mask);
  else
    return _mm_and_si128(w, mask);
}

// 16 words a round in four 128-bit registers, then the rest word by word.
template <Op op>
void LineExSSE2(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  if (count <= 0) return;
  // The mask is broadcast to all four lanes. The int cast only reinterprets the bits.
  const __m128i m = _mm_set1_epi32(int(mask));
  int32_t i = 0;
  // Example with count 20: one round handles words 0..15, and the scalar loop finishes words
  // 16..19.
  for (; i + 16 <= count; i += 16) {
    auto* s = reinterpret_cast<const __m128i*>(src + i);
    auto* d = reinterpret_cast<__m128i*>(dst + i);
    // All four loads come before the stores, so a round reads its 16 source words before writing
    // any. With src == dst, each word is combined with its own old value.
    const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1);
    const __m128i c = _mm_loadu_si128(s + 2), e = _mm_loadu_si128(s + 3);
    _mm_storeu_si128(d, ApplyVec<op>(a, m));
    _mm_storeu_si128(d + 1, ApplyVec<op>(b, m));
    _mm_storeu_si128(d + 2, ApplyVec<op>(c, m));
    _mm_storeu_si128(d + 3, ApplyVec<op>(e, m));
  }
  for (; i < count; ++i) dst[i] = Apply<op>(src[i], mask);
}
#endif

using LineExFn = void (*)(const TColor32*, TColor32*, int32_t, uint32_t);

struct LineExSet {
  LineExFn xorFn, orFn, andFn;
};

const LineExSet& ChosenLineEx() {
  // A function-local static is initialised on the first call only, and C++ makes that
  // initialisation thread-safe. After that every call reuses the same three pointers.
  static const LineExSet chosen = [] {
#if defined(__SSE2__)
    // Compiling with SSE2 only makes this path available; HasSSE2 decides at run time whether it
    // is taken.
    if (HasSSE2()) return LineExSet{LineExSSE2<Op::Xor>, LineExSSE2<Op::Or>, LineExSSE2<Op::And>};
#endif
    return LineExSet{LineExPlain<Op::Xor>, LineExPlain<Op::Or>, LineExPlain<Op::And>};
  }();
  return chosen;
}

}  // namespace

void XorLine(TColor32* dst, uint32_t mask, int32_t count) {
  LineInPlace<Op::Xor>(dst, mask, count);
}
void OrLine(TColor32* dst, uint32_t mask, int32_t count) { LineInPlace<Op::Or>(dst, mask, count); }
void AndLine(TColor32* dst, uint32_t mask, int32_t count) {
  LineInPlace<Op::And>(dst, mask, count);
}

void XorLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  ChosenLineEx().xorFn(src, dst, count, mask);
}
void OrLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  ChosenLineEx().orFn(src, dst, count, mask);
}
void AndLineEx(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  ChosenLineEx().andFn(src, dst, count, mask);
}

// These entry points skip the dispatch in ChosenLineEx, so they always run the word-by-word loop.
void XorLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  LineExPlain<Op::Xor>(src, dst, count, mask);
}
void OrLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  LineExPlain<Op::Or>(src, dst, count, mask);
}
void AndLineExPlain(const TColor32* src, TColor32* dst, int32_t count, uint32_t mask) {
  LineExPlain<Op::And>(src, dst, count, mask);
}

}  // namespace kv::imaging
