// The RGBA buffer and its pixel routines.
#include "scene/GLGraphics.h"

#include <GL/glext.h>
#include <GL/glu.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Rounding.h"
#include "scene/GLContext.h"
#include "scene/GLUtils.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv::scene {

namespace {

constexpr const char* kUnit = "GLGraphics";

TGLBitmap32Assigner& Assigner() {
  static TGLBitmap32Assigner assigner;
  return assigner;
}

// B, G, R, A words (little-endian) to R, G, B, A words, alpha or-ed with alphaOr, eight pixels a
// step with one byte shuffle; returns how many pixels it did (a multiple of eight).
__attribute__((target("avx2"))) int SwapRedBlueAvx2(const std::uint8_t* s, std::uint8_t* d,
                                                    int count, std::uint32_t alphaOr) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1,
                                         0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m256i alpha = _mm256_set1_epi32(int(alphaOr));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                        _mm256_or_si256(_mm256_shuffle_epi8(w, order), alpha));
  }
  return i;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// B, G, R, A words (little-endian) to R, G, B, A words, alpha or-ed with alphaOr: with AVX2 where
// the processor has it, else four pixels a step with SSE2, which every x86-64 has. Every route
// gives the same bytes.
void SwapRedBlue(const void* source, void* dest, int count, std::uint32_t alphaOr) {
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  int i = HaveAvx2() ? SwapRedBlueAvx2(s, d, count, alphaOr) : 0;
  const __m128i ga = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i alpha = _mm_set1_epi32(int(alphaOr));
  for (; i + 4 <= count; i += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4));
    __m128i r = _mm_and_si128(w, ga);
    r = _mm_or_si128(r, _mm_and_si128(_mm_srli_epi32(w, 16), low));
    r = _mm_or_si128(r, _mm_slli_epi32(_mm_and_si128(w, low), 16));
    r = _mm_or_si128(r, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), r);
  }
  for (; i < count; ++i) {
    std::uint32_t w;
    std::memcpy(&w, s + i * 4, 4);
    w = (w & 0xFF00FF00u) | ((w >> 16) & 0xFF) | ((w & 0xFF) << 16) | alphaOr;
    std::memcpy(d + i * 4, &w, 4);
  }
}

template <typename F>
void ForEachPixel(TPixel32* data, int dataSize, F f) {
  if (!data) return;
  const int n = dataSize / 4;
  for (int i = 0; i < n; ++i) f(data[i]);
}

// The mipmap level below a w x h RGBA image (w or h above 1): max(w / 2, 1) x max(h / 2, 1)
// texels, each the mean of the texels it covers (four, or two where a side is 1), rounded half
// up per channel. A side of 1 counts each of its texels twice, which gives the same mean.
void HalveRGBA(const std::uint8_t* source, int w, int h, std::uint8_t* dest) {
  const int halfW = std::max(w / 2, 1), halfH = std::max(h / 2, 1);
  const std::size_t rowBytes = std::size_t(w) * 4;
  const std::size_t below = h > 1 ? rowBytes : 0;  // from the first row of a pair to the second
  const std::size_t right = w > 1 ? 4 : 0;         // from the first texel of a pair to the second
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  auto load = [](const std::uint8_t* p) {
    return _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  for (int y = 0; y < halfH; ++y) {
    const std::uint8_t* r0 = source + std::size_t(y) * 2 * below;
    const std::uint8_t* r1 = r0 + below;
    std::uint8_t* out = dest + std::size_t(y) * std::size_t(halfW) * 4;
    int x = 0;
    // Four outputs a step: eight texels of each row, split into even and odd columns.
    for (; w > 1 && x + 4 <= halfW; x += 4) {
      const __m128 a0 = load(r0 + x * 8), b0 = load(r0 + x * 8 + 16);
      const __m128 a1 = load(r1 + x * 8), b1 = load(r1 + x * 8 + 16);
      const __m128i even0 = _mm_castps_si128(_mm_shuffle_ps(a0, b0, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd0 = _mm_castps_si128(_mm_shuffle_ps(a0, b0, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i even1 = _mm_castps_si128(_mm_shuffle_ps(a1, b1, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd1 = _mm_castps_si128(_mm_shuffle_ps(a1, b1, _MM_SHUFFLE(3, 1, 3, 1)));
      auto sum = [&](auto unpack) {
        const __m128i top = _mm_add_epi16(unpack(even0, zero), unpack(odd0, zero));
        const __m128i bottom = _mm_add_epi16(unpack(even1, zero), unpack(odd1, zero));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, bottom), two), 2);
      };
      const __m128i lo = sum([](__m128i v, __m128i z) { return _mm_unpacklo_epi8(v, z); });
      const __m128i hi = sum([](__m128i v, __m128i z) { return _mm_unpackhi_epi8(v, z); });
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(lo, hi));
    }
    for (; x < halfW; ++x) {
      const std::size_t at = std::size_t(x) * 2 * right;
      for (std::size_t c = 0; c < 4; ++c)
        out[x * 4 + c] = std::uint8_t(
            (r0[at + c] + r0[at + right + c] + r1[at + c] + r1[at + right + c] + 2) >> 2);
    }
  }
}

// Level 0 from pixels, then every smaller level down to 1 x 1, each made from the one above.
void UploadWithMipmaps(GLenum target, GLenum textureFormat, int w, int h, const void* pixels) {
  glTexImage2D(target, 0, GLint(textureFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  std::size_t total = 0;
  for (int lw = w, lh = h; lw > 1 || lh > 1;) {
    lw = std::max(lw / 2, 1);
    lh = std::max(lh / 2, 1);
    total += std::size_t(lw) * std::size_t(lh) * 4;
  }
  if (total == 0) return;
  // The levels one after another in one block.
  std::unique_ptr<std::uint8_t[]> levels(new std::uint8_t[total]);
  const std::uint8_t* above = static_cast<const std::uint8_t*>(pixels);
  std::uint8_t* next = levels.get();
  for (int level = 1; w > 1 || h > 1; ++level) {
    HalveRGBA(above, w, h, next);
    w = std::max(w / 2, 1);
    h = std::max(h / 2, 1);
    glTexImage2D(target, level, GLint(textureFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, next);
    above = next;
    next += std::size_t(w) * std::size_t(h) * 4;
  }
}

void ApplyTable(void* data, int count, const std::uint8_t table[256]) {
  auto* p = static_cast<TPixel32*>(data);
  for (int i = 0; i < count; ++i) {
    p[i].r = table[p[i].r];
    p[i].g = table[p[i].g];
    p[i].b = table[p[i].b];
  }
}

}  // namespace

// --- pixel routines ---

void ConvertBGR24ToRGBA32(const void* source, void* dest, int count) {
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  for (int i = 0; i < count; ++i, s += 3, d += 4) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = 255;
  }
}

void ConvertBGRA32ToRGBA32(const void* source, void* dest, int count) {
  SwapRedBlue(source, dest, count, 0);
}

void ConvertBGRX32ToRGBA32(const void* source, void* dest, int count) {
  SwapRedBlue(source, dest, count, 0xFF000000u);
}

void GammaCorrectPixels(void* data, int count, float gamma) {
  if (count < 1) return;
  SceneAssert(gamma > 0, kUnit);
  const float exponent = gamma < 0.1f ? 10.0f : 1.0f / gamma;
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = std::uint8_t(std::min(
        255, RoundEven(double(PowerSingle(float(i * 0.00392156862745098), exponent)) * 255)));
  ApplyTable(data, count, table);
}

void BrightnessCorrectPixels(void* data, int count, float factor) {
  if (count < 1) return;
  SceneAssert(factor >= 0, kUnit);
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = std::uint8_t(std::min(255, RoundEven(double(i) * double(factor))));
  ApplyTable(data, count, table);
}

bool IsFloatTextureFormat(GLenum format) {
  return format == 0x888A || format == 0x888B || format == 0x881A || format == 0x8814;
}

void SetGLBitmap32Assigner(TGLBitmap32Assigner assigner) { Assigner() = std::move(assigner); }

// --- TGLBitmap32 ---

TGLBitmap32::~TGLBitmap32() { std::free(data_); }

void TGLBitmap32::Resize(std::int64_t width, std::int64_t height) {
  SceneAssert(width >= 0 && height >= 0, kUnit);
  // Each side alone first, so that the product cannot overflow 64 bits.
  const bool tooLarge = width > kGLBitmap32MaxBytes || height > kGLBitmap32MaxBytes ||
                        width * height > kGLBitmap32MaxBytes / 4;
  const std::int64_t bytes = tooLarge ? 0 : width * height * 4;
  if (tooLarge)
    throw EGLBitmapSize("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                        " is too large");
  if (bytes == 0) {
    std::free(data_);
    data_ = nullptr;
  } else if (bytes != dataSize_) {
    void* p = std::realloc(data_, std::size_t(bytes));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<TPixel32*>(p);
  }
  width_ = int(width);
  height_ = int(height);
  dataSize_ = int(bytes);
}

void TGLBitmap32::SetWidth(std::int64_t value) {
  SceneAssert(value >= 0, kUnit);
  if (value <= kGLBitmap32MaxBytes) value = (value + 3) & ~std::int64_t(3);
  if (value != width_) Resize(value, height_);
}

void TGLBitmap32::SetHeight(std::int64_t value) {
  SceneAssert(value >= 0, kUnit);
  if (value != height_) Resize(width_, value);
}

void TGLBitmap32::SetSize(int width, int height) { Resize(width, height); }

void TGLBitmap32::Assign(const TPersistent* source) {
  if (!source) {
    Resize(0, 0);
    return;
  }
  if (auto* b = dynamic_cast<const TGLBitmap32*>(source)) {
    if (b == this) return;
    Resize(b->width_, b->height_);
    if (dataSize_ > 0) std::memcpy(data_, b->data_, std::size_t(dataSize_));
    return;
  }
  if (Assigner() && Assigner()(*this, source)) return;
  TPersistent::Assign(source);
}

void TGLBitmap32::SetAlphaFromIntensity() {
  ForEachPixel(data_, dataSize_, [](TPixel32& p) { p.a = std::uint8_t((p.r + p.g + p.b) / 3); });
}

void TGLBitmap32::SetAlphaTransparentColor(TPixel24 c) {
  ForEachPixel(data_, dataSize_,
               [c](TPixel32& p) { p.a = (p.r == c.r && p.g == c.g && p.b == c.b) ? 0 : 255; });
}

void TGLBitmap32::SetAlphaTransparentColorFromColor(TColor color) {
  SetAlphaTransparentColor({std::uint8_t(GetRValue(color)), std::uint8_t(GetGValue(color)),
                            std::uint8_t(GetBValue(color))});
}

void TGLBitmap32::SetAlphaTransparentColorFromPixel32(TPixel32 pixel) {
  SetAlphaTransparentColor({pixel.r, pixel.g, pixel.b});
}

void TGLBitmap32::SetAlphaToValue(std::uint8_t value) {
  ForEachPixel(data_, dataSize_, [value](TPixel32& p) { p.a = value; });
}

void TGLBitmap32::InvertAlpha() {
  ForEachPixel(data_, dataSize_, [](TPixel32& p) { p.a = std::uint8_t(255 - p.a); });
}

void TGLBitmap32::SetAlphaFromSqrtIntensity() {
  const std::uint8_t* sqrt255 = GetSqrt255Array();
  ForEachPixel(data_, dataSize_, [sqrt255](TPixel32& p) { p.a = sqrt255[(p.r + p.g + p.b) / 3]; });
}

void TGLBitmap32::BrightnessCorrection(float factor) {
  if (data_) BrightnessCorrectPixels(data_, dataSize_ / 4, factor);
}

void TGLBitmap32::GammaCorrection(float gamma) {
  if (data_) GammaCorrectPixels(data_, dataSize_ / 4, gamma);
}

void TGLBitmap32::GrayScaleToNormalMap(float scale, bool wrapX, bool wrapY) {
  if (!data_) return;
  const int w = width_, h = height_;
  auto* out = static_cast<TPixel32*>(std::calloc(std::size_t(dataSize_), 1));
  if (!out) throw std::bad_alloc();
  // A modulo, not a mask: the wrap must hold for sizes that are not powers of two.
  auto before = [](int i, int n, bool wrap) { return wrap ? (i - 1 + n) % n : std::max(i - 1, 0); };
  auto after = [](int i, int n, bool wrap) { return wrap ? (i + 1) % n : std::min(i + 1, n - 1); };
  for (int y = 0; y < h; ++y) {
    const TPixel32* row = GetScanLine(y);
    const TPixel32* prev = GetScanLine(before(y, h, wrapY));
    const TPixel32* next = GetScanLine(after(y, h, wrapY));
    TPixel32* dest = out + std::int64_t(y) * w;
    for (int x = 0; x < w; ++x) {
      const float nx = float(row[before(x, w, wrapX)].g - row[after(x, w, wrapX)].g) * scale;
      const float ny = float(prev[x].g - next[x].g) * scale;
      const float l = RSqrt(nx * nx + ny * ny + 1) * 127;
      dest[x].r = std::uint8_t(RoundEven(double(ClampValue(nx * l, -128, 127)) + 128));
      dest[x].g = std::uint8_t(RoundEven(double(ClampValue(ny * l, -128, 127)) + 128));
      dest[x].b = std::uint8_t(RoundEven(double(ClampValue(l, -128, 127)) + 128));
      dest[x].a = 255;
    }
  }
  std::free(data_);
  data_ = out;
}

void TGLBitmap32::RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter,
                                          GLenum textureFormat, int& textureWidth,
                                          int& textureHeight) const {
  if (dataSize_ <= 0) return;
  const TGLCapabilities& caps = GLCaps();
  const int w = std::min(RoundUpToPowerOf2(width_), caps.maxTextureSize);
  const int h = std::min(RoundUpToPowerOf2(height_), caps.maxTextureSize);
  textureWidth = w;
  textureHeight = h;
  const bool isFloat = IsFloatTextureFormat(textureFormat);
  const bool driverMipmaps = caps.SGIS_generate_mipmap && target == GL_TEXTURE_2D;
  std::unique_ptr<std::uint8_t[]> scaled;
  const void* pixels = data_;
  if (!isFloat && (w != width_ || h != height_)) {
    scaled.reset(new std::uint8_t[std::size_t(w) * std::size_t(h) * 4]);
    gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, data_, w, h, GL_UNSIGNED_BYTE,
                  scaled.get());
    pixels = scaled.get();
  }
  if (isFloat) {
    if (target != GL_TEXTURE_RECTANGLE_NV)
      throw EAssertionFailed("NV Float-type texture must use GL_TEXTURE_RECTANGLE_NV");
    glTexImage2D(target, 0, GLint(textureFormat), w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
  } else {
    // Generation is a parameter of the texture: left on by an earlier upload it would still
    // run, after the levels made here or over a texture that wants none.
    if (driverMipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 0);
    // Rectangle textures have no mipmaps: building them would only leave GL errors.
    if (minFilter == miNearest || minFilter == miLinear || target == GL_TEXTURE_RECTANGLE_NV)
      glTexImage2D(target, 0, GLint(textureFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
      UploadWithMipmaps(target, textureFormat, w, h, pixels);
  }
}

void TGLBitmap32::RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter,
                                          GLenum textureFormat) const {
  int w = 0, h = 0;
  RegisterAsOpenGLTexture(target, minFilter, textureFormat, w, h);
}

}  // namespace kv::scene
