// The move, substring-search and character-search variants, their selection by instruction
// flags, and the upper-case table.
//
// Sections: small moves (a table by size) · plain and 8-byte-block moves · SSE move ·
// character searches · substring searches · selection and process state · upper-case table.
//
// No variant reads or writes outside the ranges it is given: block loops stop where a whole
// block no longer fits, and the rest is handled bytewise or by one overlapping block that lies
// inside the range.
#include "widgets/StrRoutines.h"

#include <climits>
#include <cstring>
#include <utility>

#include "platform/Cp1256.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KV_STR_SSE 1
#else
#define KV_STR_SSE 0
#endif

// The 64-byte character search is built for x86-64 with a compiler that takes per-function
// instruction sets; the processor check at selection decides whether it runs.
#if KV_STR_SSE && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KV_STR_WIDE512 1
#else
#define KV_STR_WIDE512 0
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KV_STR_SWAR 1
#else
#define KV_STR_SWAR 0
#endif

// The block loops copy through integer registers on purpose; left alone, the compiler would
// recognise them and call the C library's move instead, which defeats the variants.
#if defined(__GNUC__) && !defined(__clang__)
#define KV_NO_LIBCALL __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define KV_NO_LIBCALL
#endif

namespace kv::widgets {

namespace {

using u8 = unsigned char;

inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// ---- small moves: one straight-line copy per size 0..36 ----
// Each loads the whole range before storing any of it, so one form serves both directions.

constexpr int kSmallMoveMax = 36;
using SmallMoveFn = void (*)(const char*, char*);

template <int N>
void SmallMove(const char* s, char* d) {
  if constexpr (N > 0) {
    char buf[N];
    std::memcpy(buf, s, N);
    std::memcpy(d, buf, N);
  }
}

template <std::size_t... I>
constexpr std::array<SmallMoveFn, sizeof...(I)> MakeSmallMoves(std::index_sequence<I...>) {
  return {&SmallMove<int(I)>...};
}
constexpr auto kSmallMoves = MakeSmallMoves(std::make_index_sequence<kSmallMoveMax + 1>());

// Dest above Source within the range: the copy must run from the end.
inline bool Backward(const char* s, const char* d, std::size_t n) {
  return d > s && std::uintptr_t(d) - std::uintptr_t(s) < n;
}

// ---- 8-byte blocks, 16 bytes per step; the far end as one overlapping block ----
// The block at the far end is read before the loop and written after it, so the loop may
// overwrite it in the source when the ranges overlap. n >= 8.

KV_NO_LIBCALL void BlocksForward(const char* s, char* d, std::size_t n) {
  const std::uint64_t tail = Load8(s + n - 8);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const std::uint64_t a = Load8(s + i), b = Load8(s + i + 8);
    Store8(d + i, a);
    Store8(d + i + 8, b);
  }
  if (i + 8 <= n) Store8(d + i, Load8(s + i));
  Store8(d + n - 8, tail);
}

KV_NO_LIBCALL void BlocksBackward(const char* s, char* d, std::size_t n) {
  const std::uint64_t head = Load8(s);
  std::size_t i = n;
  for (; i >= 16; i -= 16) {
    const std::uint64_t a = Load8(s + i - 8), b = Load8(s + i - 16);
    Store8(d + i - 8, a);
    Store8(d + i - 16, b);
  }
  if (i >= 8) Store8(d + i - 8, Load8(s + i - 8));
  Store8(d, head);
}

// The string move instruction, four bytes at a time and then the rest; forward only.
KV_NO_LIBCALL void StringMoveForward(const char* s, char* d, std::size_t n) {
#if defined(__i386__) || defined(__x86_64__)
  std::size_t words = n / 4, rest = n % 4;
  __asm__ volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
  __asm__ volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(rest) : : "memory");
#else
  BlocksForward(s, d, n);
#endif
}

bool Trivial(const void* source, void* dest, int count) {
  return count <= 0 || source == dest;  // a negative count moves nothing
}

}  // namespace

void MovePlain(const void* source, void* dest, int count) {
  if (Trivial(source, dest, count)) return;
  const char* s = static_cast<const char*>(source);
  char* d = static_cast<char*>(dest);
  const std::size_t n = std::size_t(count);
  if (n <= kSmallMoveMax) return kSmallMoves[n](s, d);
  if (Backward(s, d, n))
    BlocksBackward(s, d, n);
  else
    BlocksForward(s, d, n);
}

void MoveMMX(const void* source, void* dest, int count) {
  if (Trivial(source, dest, count)) return;
  const char* s = static_cast<const char*>(source);
  char* d = static_cast<char*>(dest);
  const std::size_t n = std::size_t(count);
  if (n <= kSmallMoveMax) return kSmallMoves[n](s, d);
  if (Backward(s, d, n)) return BlocksBackward(s, d, n);
  // Below 1 KB the 8-byte blocks; above, the string move instruction is as fast and shorter.
  if (n < 1024)
    BlocksForward(s, d, n);
  else
    StringMoveForward(s, d, n);
}

// ---- SSE move ----

#if KV_STR_SSE
namespace {

constexpr std::size_t kSseMediumMin = 69;   // below: 32 bytes at once with an overlapping tail
constexpr std::size_t kSseLargeMin = 2048;  // from here: 128-byte blocks
constexpr std::size_t kPrefetchNear = 512, kPrefetchFar = 576;
// The wide move streams beyond this many times the large-move limit (eight times the L2
// cache).
constexpr std::int64_t kWideStreamFactor = 16;

inline __m128 LoadU(const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void StoreU(char* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
inline void StoreA(char* p, __m128 v) { _mm_store_ps(reinterpret_cast<float*>(p), v); }
template <bool kAligned>
inline __m128 Load(const char* p) {
  if constexpr (kAligned)
    return _mm_load_ps(reinterpret_cast<const float*>(p));
  else
    return _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

// 37..68 bytes: every load before every store.
void SseShort(const char* s, char* d, std::size_t n) {
  const __m128 a = LoadU(s), b = LoadU(s + 16), c = LoadU(s + n - 32), e = LoadU(s + n - 16);
  if (n > 64) {
    const __m128 m = LoadU(s + 32);
    StoreU(d + 32, m);
  }
  StoreU(d, a);
  StoreU(d + 16, b);
  StoreU(d + n - 32, c);
  StoreU(d + n - 16, e);
}

// 69..256 bytes: the first and the last K bytes (K = 64 or 128 covering the count), every
// load before every store, so that neither direction nor overlap matters.
template <int K>
void SseBoth(const char* s, char* d, std::size_t n) {
  constexpr int v = K / 16;
  __m128 head[v], tail[v];
  for (int i = 0; i < v; ++i) head[i] = LoadU(s + 16 * i);
  for (int i = 0; i < v; ++i) tail[i] = LoadU(s + n - K + 16 * i);
  for (int i = 0; i < v; ++i) StoreU(d + 16 * i, head[i]);
  for (int i = 0; i < v; ++i) StoreU(d + n - K + 16 * i, tail[i]);
}

// 257..2047 bytes: unaligned loads, stores aligned on the destination, four per step. The
// first and last 16 bytes are read first and written last, which also covers the unaligned
// ends.
void SseMedium(const char* s, char* d, std::size_t n, bool backward) {
  const __m128 head = LoadU(s), tail = LoadU(s + n - 16);
  if (!backward) {
    std::size_t i = 16 - (std::uintptr_t(d) & 15);
    for (; i + 64 <= n; i += 64) {
      const __m128 v0 = LoadU(s + i), v1 = LoadU(s + i + 16), v2 = LoadU(s + i + 32),
                   v3 = LoadU(s + i + 48);
      StoreA(d + i, v0), StoreA(d + i + 16, v1), StoreA(d + i + 32, v2), StoreA(d + i + 48, v3);
    }
    for (; i + 16 <= n; i += 16) StoreA(d + i, LoadU(s + i));
  } else {
    std::size_t e = n - (std::uintptr_t(d + n) & 15);
    for (; e >= 64; e -= 64) {
      const __m128 v0 = LoadU(s + e - 16), v1 = LoadU(s + e - 32), v2 = LoadU(s + e - 48),
                   v3 = LoadU(s + e - 64);
      StoreA(d + e - 16, v0), StoreA(d + e - 32, v1), StoreA(d + e - 48, v2),
          StoreA(d + e - 64, v3);
    }
    for (; e >= 16; e -= 16) StoreA(d + e - 16, LoadU(s + e - 16));
  }
  StoreU(d + n - 16, tail);
  StoreU(d, head);
}

void SseMove(const char* s, char* d, std::size_t n, std::int32_t limit);

// One 128-byte block, read whole before it is written; Dest is 16-aligned.
template <bool kAligned, bool kStream>
inline void Block128(const char* s, char* d) {
  const __m128 v0 = Load<kAligned>(s), v1 = Load<kAligned>(s + 16), v2 = Load<kAligned>(s + 32),
               v3 = Load<kAligned>(s + 48), v4 = Load<kAligned>(s + 64),
               v5 = Load<kAligned>(s + 80), v6 = Load<kAligned>(s + 96),
               v7 = Load<kAligned>(s + 112);
  float* f = reinterpret_cast<float*>(d);
  if constexpr (kStream) {
    _mm_stream_ps(f, v0), _mm_stream_ps(f + 4, v1), _mm_stream_ps(f + 8, v2),
        _mm_stream_ps(f + 12, v3), _mm_stream_ps(f + 16, v4), _mm_stream_ps(f + 20, v5),
        _mm_stream_ps(f + 24, v6), _mm_stream_ps(f + 28, v7);
  } else {
    _mm_store_ps(f, v0), _mm_store_ps(f + 4, v1), _mm_store_ps(f + 8, v2), _mm_store_ps(f + 12, v3),
        _mm_store_ps(f + 16, v4), _mm_store_ps(f + 20, v5), _mm_store_ps(f + 24, v6),
        _mm_store_ps(f + 28, v7);
  }
}

// The block loop from byte i while a whole block fits, returning where it stopped.
template <bool kAligned, bool kStream>
std::size_t BlocksUp(const char* s, char* d, std::size_t i, std::size_t n) {
  for (; i + 128 <= n; i += 128) {
    if constexpr (kStream) {
      if (i + kPrefetchFar + 64 <= n) {
        _mm_prefetch(s + i + kPrefetchNear, _MM_HINT_NTA);
        _mm_prefetch(s + i + kPrefetchFar, _MM_HINT_NTA);
      }
    }
    Block128<kAligned, kStream>(s + i, d + i);
  }
  return i;
}
template <bool kAligned, bool kStream>
std::size_t BlocksDown(const char* s, char* d, std::size_t e) {
  for (; e >= 128; e -= 128) {
    if constexpr (kStream) {
      if (e >= kPrefetchFar + 128) {
        _mm_prefetch(s + e - 128 - kPrefetchNear, _MM_HINT_NTA);
        _mm_prefetch(s + e - 128 - kPrefetchFar, _MM_HINT_NTA);
      }
    }
    Block128<kAligned, kStream>(s + e - 128, d + e - 128);
  }
  return e;
}

template <bool kStream>
std::size_t RunUp(const char* s, char* d, std::size_t i, std::size_t n) {
  return (std::uintptr_t(s + i) & 15) == 0 ? BlocksUp<true, kStream>(s, d, i, n)
                                           : BlocksUp<false, kStream>(s, d, i, n);
}
template <bool kStream>
std::size_t RunDown(const char* s, char* d, std::size_t e) {
  return (std::uintptr_t(s + e) & 15) == 0 ? BlocksDown<true, kStream>(s, d, e)
                                           : BlocksDown<false, kStream>(s, d, e);
}

// 2048 bytes and more. Beyond half of the L2 cache the data would only evict what the cache
// holds, so the blocks bypass it (prefetched ahead, streamed out, fenced at the end), unless
// the ranges overlap: then the destination's lines are in the cache already, having just been
// read as source, and streaming them out only costs (five times slower, measured). The
// blocks start on a cache line of the destination, so that every streamed line is whole; the
// 64 bytes before (or after) that are read first and written last.
void SseLarge(const char* s, char* d, std::size_t n, bool backward, std::int32_t limit) {
  const bool overlap = d < s + n && s < d + n;
  const bool stream = !overlap && std::int64_t(n / 8) > -std::int64_t(limit);
  if (!backward) {
    const __m128 h0 = LoadU(s), h1 = LoadU(s + 16), h2 = LoadU(s + 32), h3 = LoadU(s + 48);
    std::size_t i = 64 - (std::uintptr_t(d) & 63);
    i = stream ? RunUp<true>(s, d, i, n) : RunUp<false>(s, d, i, n);
    if (stream) _mm_sfence();
    SseMove(s + i, d + i, n - i, limit);
    StoreU(d, h0), StoreU(d + 16, h1), StoreU(d + 32, h2), StoreU(d + 48, h3);
  } else {
    const __m128 t0 = LoadU(s + n - 64), t1 = LoadU(s + n - 48), t2 = LoadU(s + n - 32),
                 t3 = LoadU(s + n - 16);
    std::size_t e = n - (std::uintptr_t(d + n) & 63);
    e = stream ? RunDown<true>(s, d, e) : RunDown<false>(s, d, e);
    if (stream) _mm_sfence();
    SseMove(s, d, e, limit);
    StoreU(d + n - 64, t0), StoreU(d + n - 48, t1), StoreU(d + n - 32, t2), StoreU(d + n - 16, t3);
  }
}

void SseMove(const char* s, char* d, std::size_t n, std::int32_t limit) {
  if (n == 0 || s == d) return;
  if (n <= kSmallMoveMax) return kSmallMoves[n](s, d);
  if (n < kSseMediumMin) return SseShort(s, d, n);
  if (n <= 128) return SseBoth<64>(s, d, n);
  if (n <= 256) return SseBoth<128>(s, d, n);
  const bool backward = Backward(s, d, n);
  if (n < kSseLargeMin) return SseMedium(s, d, n, backward);
  SseLarge(s, d, n, backward, limit);
}

}  // namespace
#endif

void MoveSSEWithLimit(const void* source, void* dest, int count, std::int32_t largeMoveLimit) {
  if (Trivial(source, dest, count)) return;
#if KV_STR_SSE
  SseMove(static_cast<const char*>(source), static_cast<char*>(dest), std::size_t(count),
          largeMoveLimit);
#else
  (void)largeMoveLimit;
  MovePlain(source, dest, count);
#endif
}

void MoveSSE(const void* source, void* dest, int count) {
  if (Trivial(source, dest, count)) return;
#if KV_STR_SSE
  const char* s = static_cast<const char*>(source);
  char* d = static_cast<char*>(dest);
  const std::size_t n = std::size_t(count);
  // The short counts first: they need neither the direction nor the large-move limit.
  if (n <= kSmallMoveMax) return kSmallMoves[n](s, d);
  if (n < kSseMediumMin) return SseShort(s, d, n);
  SseMove(s, d, n, n < kSseLargeMin ? 0 : LargeMoveLimit());
#else
  MovePlain(source, dest, count);
#endif
}

void MoveWide(const void* source, void* dest, int count) {
  if (Trivial(source, dest, count)) return;
  const char* s = static_cast<const char*>(source);
  char* d = static_cast<char*>(dest);
  const std::size_t n = std::size_t(count);
  if (n <= kSmallMoveMax) return kSmallMoves[n](s, d);
#if KV_STR_SSE
  // The C library copies through the caches, and there it is the fastest; far beyond them
  // (more than kWideStreamFactor times the large-move limit, measured where the streamed
  // copy starts to win) ranges apart are streamed past the cache.
  if (n < kSseLargeMin) {
    std::memmove(d, s, n);
    return;
  }
  const std::int64_t limit = LargeMoveLimit();
  const bool overlap = d < s + n && s < d + n;
  if (!overlap && limit != 0 && std::int64_t(n / 8) > -limit * kWideStreamFactor)
    return SseLarge(s, d, n, false, std::int32_t(limit));
#endif
  std::memmove(d, s, n);
}

// ---- character searches ----

namespace {

inline std::size_t Searchable(std::string_view s) {
  return s.size() > std::size_t(INT_MAX) ? std::size_t(INT_MAX) : s.size();
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;

// Bit 7 of each byte that is zero in x; the lowest set bit marks the first zero byte exactly
// (borrows only disturb the bytes above it).
inline std::uint64_t ZeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighs; }

// 0-based index of the first Ch in p[from, n), or n.
inline std::size_t ScanBytes(const char* p, std::size_t from, std::size_t n, char c) {
  while (from < n && p[from] != c) ++from;
  return from;
}

std::size_t FindCharPlain(const char* p, std::size_t n, char c) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    if (p[i] == c) return i;
    if (p[i + 1] == c) return i + 1;
    if (p[i + 2] == c) return i + 2;
    if (p[i + 3] == c) return i + 3;
    if (p[i + 4] == c) return i + 4;
    if (p[i + 5] == c) return i + 5;
    if (p[i + 6] == c) return i + 6;
    if (p[i + 7] == c) return i + 7;
  }
  return ScanBytes(p, i, n, c);
}

// Eight bytes at once in a general register.
std::size_t FindCharSwar(const char* p, std::size_t n, char c) {
#if KV_STR_SWAR
  if (n < 8) return ScanBytes(p, 0, n, c);
  const std::uint64_t pattern = kOnes * u8(c);
  std::size_t i = 0;
  for (;; i += 8) {
    if (i + 8 > n) i = n - 8;  // the last block overlaps bytes already found clear
    const std::uint64_t hit = ZeroBytes(Load8(p + i) ^ pattern);
    if (hit) return i + std::size_t(__builtin_ctzll(hit)) / 8;
    if (i + 8 == n) return n;
  }
#else
  return FindCharPlain(p, n, c);
#endif
}

#if KV_STR_SSE
inline __m128i LoadI(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned Mask(__m128i block, __m128i pattern) {
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
}

std::size_t FindCharSse2(const char* p, std::size_t n, char c) {
  if (n < 16) return FindCharSwar(p, n, c);
  const __m128i pattern = _mm_set1_epi8(c);
  if (unsigned m = Mask(LoadI(p), pattern)) return std::size_t(__builtin_ctz(m));
  // From the first 16-aligned byte after the start: four blocks per step while they fit.
  std::size_t i = 16 - (std::uintptr_t(p) & 15);
  for (; i + 64 <= n; i += 64) {
    const __m128i b0 = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b1 = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const __m128i b2 = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 32));
    const __m128i b3 = _mm_load_si128(reinterpret_cast<const __m128i*>(p + i + 48));
    const __m128i e0 = _mm_cmpeq_epi8(b0, pattern), e1 = _mm_cmpeq_epi8(b1, pattern),
                  e2 = _mm_cmpeq_epi8(b2, pattern), e3 = _mm_cmpeq_epi8(b3, pattern);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3)))) {
      const std::uint64_t lo =
          unsigned(_mm_movemask_epi8(e0)) | (unsigned(_mm_movemask_epi8(e1)) << 16);
      const std::uint64_t hi =
          unsigned(_mm_movemask_epi8(e2)) | (unsigned(_mm_movemask_epi8(e3)) << 16);
      const std::uint64_t all = lo | (hi << 32);
      return i + std::size_t(__builtin_ctzll(all));
    }
  }
  for (; i + 16 <= n; i += 16)
    if (unsigned m = Mask(LoadI(p + i), pattern)) return i + std::size_t(__builtin_ctz(m));
  if (i < n) {
    // The last 16 bytes, overlapping bytes already found clear.
    if (unsigned m = Mask(LoadI(p + n - 16), pattern))
      return n - 16 + std::size_t(__builtin_ctz(m));
  }
  return n;
}
#endif

#if KV_STR_WIDE512
// 64 bytes at once, for processors with 64-byte vector registers. A text shorter than a block
// is read in one masked load. After the first block (read where the text starts), aligned blocks
// four to a step: each block's bytes are XORed with the character, so that a match is a zero byte,
// and the four are folded by their unsigned minimum into one test. Then single blocks while they
// fit, and the last 64 bytes overlapping.
__attribute__((target("avx512f,avx512bw"))) std::size_t FindChar512(const char* p, std::size_t n,
                                                                    char c) {
  const __m512i pattern = _mm512_set1_epi8(c);
  if (n < 64) {
    // One load of the n bytes alone: the bytes masked off are not read.
    const __mmask64 inside = (std::uint64_t(1) << n) - 1;
    const std::uint64_t m =
        _mm512_mask_cmpeq_epi8_mask(inside, _mm512_maskz_loadu_epi8(inside, p), pattern);
    return m ? std::size_t(__builtin_ctzll(m)) : n;
  }
  if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), pattern))
    return std::size_t(__builtin_ctzll(m));
  std::size_t i = 64 - (std::uintptr_t(p) & 63);
  for (; i + 256 <= n; i += 256) {
    const __m512i b0 = _mm512_load_si512(p + i), b1 = _mm512_load_si512(p + i + 64),
                  b2 = _mm512_load_si512(p + i + 128), b3 = _mm512_load_si512(p + i + 192);
    const __m512i least = _mm512_min_epu8(
        _mm512_min_epu8(_mm512_xor_si512(b0, pattern), _mm512_xor_si512(b1, pattern)),
        _mm512_min_epu8(_mm512_xor_si512(b2, pattern), _mm512_xor_si512(b3, pattern)));
    if (_mm512_testn_epi8_mask(least, least)) {
      if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(b0, pattern))
        return i + std::size_t(__builtin_ctzll(m));
      if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(b1, pattern))
        return i + 64 + std::size_t(__builtin_ctzll(m));
      if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(b2, pattern))
        return i + 128 + std::size_t(__builtin_ctzll(m));
      return i + 192 + std::size_t(__builtin_ctzll(_mm512_cmpeq_epi8_mask(b3, pattern)));
    }
  }
  for (; i + 64 <= n; i += 64)
    if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(_mm512_load_si512(p + i), pattern))
      return i + std::size_t(__builtin_ctzll(m));
  if (i < n) {
    if (const std::uint64_t m = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + n - 64), pattern))
      return n - 64 + std::size_t(__builtin_ctzll(m));
  }
  return n;
}
#endif

inline int ToIndex(std::size_t found, std::size_t n) { return found < n ? int(found) + 1 : 0; }

}  // namespace

int CharPosPlain(char ch, std::string_view s) {
  const std::size_t n = Searchable(s);
  return ToIndex(FindCharPlain(s.data(), n, ch), n);
}
int CharPosMMX(char ch, std::string_view s) {
  const std::size_t n = Searchable(s);
  return ToIndex(FindCharSwar(s.data(), n, ch), n);
}
int CharPosSSE(char ch, std::string_view s) { return CharPosMMX(ch, s); }
int CharPosSSE2(char ch, std::string_view s) {
#if KV_STR_SSE
  const std::size_t n = Searchable(s);
  return ToIndex(FindCharSse2(s.data(), n, ch), n);
#else
  return CharPosMMX(ch, s);
#endif
}
int CharPosWide(char ch, std::string_view s) {
  const std::size_t n = Searchable(s);
  if (n == 0) return 0;
  const void* found = std::memchr(s.data(), u8(ch), n);
  return found ? int(static_cast<const char*>(found) - s.data()) + 1 : 0;
}

#if KV_STR_WIDE512
__attribute__((target("avx512f,avx512bw"))) int CharPos512(char ch, std::string_view s) {
  const std::size_t n = Searchable(s);
  return ToIndex(FindChar512(s.data(), n, ch), n);
}
#else
int CharPos512(char ch, std::string_view s) { return CharPosWide(ch, s); }
#endif

// ---- substring searches ----
// Candidates are the positions whose byte equals SubStr's first character (and, in the block
// variants, whose byte m-1 further equals its last); each candidate compares the rest.

namespace {

inline bool RestMatches(const char* at, std::string_view sub) {
  return std::memcmp(at + 1, sub.data() + 1, sub.size() - 1) == 0;
}

int PosPlainImpl(std::string_view sub, const char* p, std::size_t n) {
  const std::size_t m = sub.size();
  const std::size_t last = n - m;  // the last candidate position
  for (std::size_t i = 0; i <= last;) {
    const std::size_t f = FindCharPlain(p + i, last - i + 1, sub[0]);
    if (f > last - i) return 0;
    if (RestMatches(p + i + f, sub)) return int(i + f) + 1;
    i += f + 1;
  }
  return 0;
}

int PosSwarImpl(std::string_view sub, const char* p, std::size_t n) {
#if KV_STR_SWAR
  const std::size_t m = sub.size();
  const std::size_t candidates = n - m + 1;
  if (candidates < 8) return PosPlainImpl(sub, p, n);
  const std::uint64_t first = kOnes * u8(sub[0]), lastc = kOnes * u8(sub[m - 1]);
  for (std::size_t i = 0;; i += 8) {
    if (i + 8 > candidates) i = candidates - 8;
    std::uint64_t hit = ZeroBytes(Load8(p + i) ^ first) & ZeroBytes(Load8(p + i + m - 1) ^ lastc);
    // Only the lowest flagged byte is exact; check candidates one by one from there.
    while (hit) {
      const std::size_t b = std::size_t(__builtin_ctzll(hit)) / 8;
      if (p[i + b] == sub[0] && p[i + b + m - 1] == sub[m - 1] && RestMatches(p + i + b, sub))
        return int(i + b) + 1;
      hit &= hit - 1;
    }
    if (i + 8 == candidates) return 0;
  }
#else
  return PosPlainImpl(sub, p, n);
#endif
}

// The first of the flagged candidates (bit k: the position at + k) whose whole text matches,
// or -1. Out of line: flagged candidates are rare, and the block loops keep their registers.
[[gnu::noinline]] std::ptrdiff_t FirstMatch(std::string_view sub, const char* at,
                                            std::uint64_t flagged) {
  for (; flagged; flagged &= flagged - 1) {
    const unsigned k = unsigned(__builtin_ctzll(flagged));
    if (RestMatches(at + k, sub)) return std::ptrdiff_t(k);
  }
  return -1;
}

#if KV_STR_SSE
// Byte k set where position at + k holds SubStr's first character and position at + k + m - 1
// its last.
inline __m128i Flags16(const char* at, std::size_t m, __m128i first, __m128i last) {
  return _mm_and_si128(_mm_cmpeq_epi8(LoadI(at), first), _mm_cmpeq_epi8(LoadI(at + m - 1), last));
}

int PosSse2Impl(std::string_view sub, const char* p, std::size_t n) {
  const std::size_t m = sub.size();
  const std::size_t candidates = n - m + 1;
  if (candidates < 16) return PosSwarImpl(sub, p, n);
  const __m128i first = _mm_set1_epi8(sub[0]), lastc = _mm_set1_epi8(sub[m - 1]);
  std::size_t i = 0;
  // 64 candidates per step while they fit, tested together.
  for (; i + 64 <= candidates; i += 64) {
    const char* q = p + i;
    const __m128i f0 = Flags16(q, m, first, lastc), f1 = Flags16(q + 16, m, first, lastc),
                  f2 = Flags16(q + 32, m, first, lastc), f3 = Flags16(q + 48, m, first, lastc);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(f0, f1), _mm_or_si128(f2, f3)))) {
      const std::uint64_t lo =
          unsigned(_mm_movemask_epi8(f0)) | (unsigned(_mm_movemask_epi8(f1)) << 16);
      const std::uint64_t hi =
          unsigned(_mm_movemask_epi8(f2)) | (unsigned(_mm_movemask_epi8(f3)) << 16);
      const std::ptrdiff_t k = FirstMatch(sub, q, lo | (hi << 32));
      if (k >= 0) return int(i + std::size_t(k)) + 1;
    }
  }
  // Then 16 at a time; the last block overlaps candidates already rejected.
  while (i < candidates) {
    if (i + 16 > candidates) i = candidates - 16;
    if (const unsigned flagged = unsigned(_mm_movemask_epi8(Flags16(p + i, m, first, lastc)))) {
      const std::ptrdiff_t k = FirstMatch(sub, p + i, flagged);
      if (k >= 0) return int(i + std::size_t(k)) + 1;
    }
    i += 16;
  }
  return 0;
}
#endif

#if KV_STR_WIDE512
// 64 candidates at once, for processors with 64-byte vectors: a candidate is flagged when its
// byte, the byte after it and the byte m-1 further equal SubStr's first, second and last
// characters (the second cuts the flagged candidates of ordinary text some thirtyfold, for one
// more load and compare). Two blocks per step while they fit, then single blocks, the last one
// read under a mask of the candidates left (the bytes masked off are not read).
struct TPos512Pattern {
  __m512i first, second, last;
  std::size_t m;
};

__attribute__((target("avx512f,avx512bw"))) inline std::uint64_t Flags64(
    const char* q, const TPos512Pattern& pat) {
  const __mmask64 k = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(q), pat.first);
  const __mmask64 k2 = _mm512_mask_cmpeq_epi8_mask(k, _mm512_loadu_si512(q + 1), pat.second);
  return _mm512_mask_cmpeq_epi8_mask(k2, _mm512_loadu_si512(q + pat.m - 1), pat.last);
}

__attribute__((target("avx512f,avx512bw"))) inline std::uint64_t Flags64Masked(
    const char* q, const TPos512Pattern& pat, __mmask64 inside) {
  const __mmask64 k =
      _mm512_mask_cmpeq_epi8_mask(inside, _mm512_maskz_loadu_epi8(inside, q), pat.first);
  const __mmask64 k2 =
      _mm512_mask_cmpeq_epi8_mask(k, _mm512_maskz_loadu_epi8(inside, q + 1), pat.second);
  return _mm512_mask_cmpeq_epi8_mask(k2, _mm512_maskz_loadu_epi8(inside, q + pat.m - 1), pat.last);
}

__attribute__((target("avx512f,avx512bw"))) int Pos512Impl(std::string_view sub, const char* p,
                                                           std::size_t n) {
  const std::size_t m = sub.size();
  const std::size_t candidates = n - m + 1;
  const TPos512Pattern pat{_mm512_set1_epi8(sub[0]), _mm512_set1_epi8(sub[1]),
                           _mm512_set1_epi8(sub[m - 1]), m};
  std::size_t i = 0;
  for (; i + 128 <= candidates; i += 128) {
    const std::uint64_t f0 = Flags64(p + i, pat), f1 = Flags64(p + i + 64, pat);
    if (f0 | f1) {
      std::ptrdiff_t k = f0 ? FirstMatch(sub, p + i, f0) : -1;
      if (k < 0 && f1) {
        k = FirstMatch(sub, p + i + 64, f1);
        if (k >= 0) k += 64;
      }
      if (k >= 0) return int(i + std::size_t(k)) + 1;
    }
  }
  for (; i < candidates; i += 64) {
    const std::size_t left = candidates - i;
    const __mmask64 inside = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    if (const std::uint64_t f = Flags64Masked(p + i, pat, inside)) {
      const std::ptrdiff_t k = FirstMatch(sub, p + i, f);
      if (k >= 0) return int(i + std::size_t(k)) + 1;
    }
  }
  return 0;
}
#endif

// The common checks; 0 means "not found", otherwise the search proper decides.
template <int (*Impl)(std::string_view, const char*, std::size_t),
          int (*CharPosFn)(char, std::string_view)>
int PosWith(std::string_view sub, std::string_view s) {
  const std::size_t n = Searchable(s);
  if (sub.empty() || n == 0 || sub.size() > n) return 0;
  if (sub.size() == 1) return CharPosFn(sub[0], s);
  return Impl(sub, s.data(), n);
}

}  // namespace

int PosPlain(std::string_view subStr, std::string_view s) {
  return PosWith<PosPlainImpl, CharPosPlain>(subStr, s);
}
int PosMMX(std::string_view subStr, std::string_view s) {
  return PosWith<PosSwarImpl, CharPosMMX>(subStr, s);
}
int PosSSE(std::string_view subStr, std::string_view s) { return PosMMX(subStr, s); }
int PosSSE2(std::string_view subStr, std::string_view s) {
#if KV_STR_SSE
  return PosWith<PosSse2Impl, CharPosSSE2>(subStr, s);
#else
  return PosMMX(subStr, s);
#endif
}

#if KV_STR_WIDE512
int Pos512(std::string_view subStr, std::string_view s) {
  return PosWith<Pos512Impl, CharPos512>(subStr, s);
}
#else
int Pos512(std::string_view subStr, std::string_view s) { return PosSSE2(subStr, s); }
#endif

bool HaveSseVariants() { return KV_STR_SSE != 0; }

bool HaveWideVectors() {
#if defined(__i386__) || defined(__x86_64__)
  // The compiler's processor check also asks whether the system saves the 32-byte registers.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool HaveVectors64() {
#if KV_STR_WIDE512
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

// ---- selection and process state ----

std::int32_t LargeMoveLimitFor(std::uint16_t l2CacheKB) { return -std::int32_t(l2CacheKB) * 64; }

TStrRoutineSlots SelectStrRoutines(TCpuInstructionFlags flags, bool wideVectors, bool vectors64) {
  if ((flags & isSSE2) && wideVectors)
    return {MoveWide, vectors64 ? Pos512 : PosSSE2, vectors64 ? CharPos512 : CharPosWide};
  if (flags & isSSE2) return {MoveSSE, PosSSE2, CharPosSSE2};
  if (flags & isSSE) return {MoveSSE, PosSSE, CharPosSSE};
  if (flags & isMMX) return {MoveMMX, PosMMX, CharPosMMX};
  return {MovePlain, PosPlain, CharPosPlain};
}

namespace {
struct StrState {
  std::int32_t largeMoveLimit;
  std::array<unsigned char, 256> upper;
};
const StrState& State() {
  static const StrState state{LargeMoveLimitFor(ProcessorRecord().Info.L2CacheSize),
                              MakeUpperTable()};
  return state;
}
}  // namespace

void InitStrRoutines() {
  (void)State();
  (void)StrRoutineSlots();
}
std::int32_t LargeMoveLimit() { return State().largeMoveLimit; }
const std::array<unsigned char, 256>& UpperTable() { return State().upper; }

// ---- upper-case table ----

std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = Cp1256Upper(u8(i));
  return table;
}

}  // namespace kv::widgets
