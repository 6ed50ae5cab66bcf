// The RGBA buffer and its pixel routines.
#include "scene/GLGraphics.h"

#include <GL/glext.h>
#include <GL/glu.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Rounding.h"
#include "scene/GLCapabilities.h"
#include "scene/GLUtils.h"
#include "scene/SceneBase.h"
#include "scene/VectorGeometry.h"

namespace kv {

namespace {

constexpr const char* kUnit = "GLGraphics";

TGLBitmap32Assigner& Assigner() {
  static TGLBitmap32Assigner assigner;
  return assigner;
}

// B, G, R, A words (little-endian) to R, G, B, A words, alpha or-ed with alphaOr; four pixels
// a step with SSE2, which every x86-64 has.
void SwapRedBlue(const void* source, void* dest, int count, std::uint32_t alphaOr) {
  const auto* s = static_cast<const std::uint8_t*>(source);
  auto* d = static_cast<std::uint8_t*>(dest);
  int i = 0;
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
  const bool generate = caps.SGIS_generate_mipmap && target == GL_TEXTURE_2D;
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
  } else if (minFilter == miNearest || minFilter == miLinear || target == GL_TEXTURE_RECTANGLE_NV) {
    // Rectangle textures have no mipmaps: building them would only leave GL errors. Generation
    // is a parameter of the texture: left on by an earlier upload it would still run.
    if (generate) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 0);
    glTexImage2D(target, 0, GLint(textureFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else if (generate) {
    glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
    glTexImage2D(target, 0, GLint(textureFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  } else {
    if (generate) glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 0);
    gluBuild2DMipmaps(target, GLint(textureFormat), w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
}

void TGLBitmap32::RegisterAsOpenGLTexture(GLenum target, TGLMinFilter minFilter,
                                          GLenum textureFormat) const {
  int w = 0, h = 0;
  RegisterAsOpenGLTexture(target, minFilter, textureFormat, w, h);
}

}  // namespace kv
