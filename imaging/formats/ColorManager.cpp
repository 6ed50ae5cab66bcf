// The colour manager: properties, gamma, palettes, and the row converters.
#include "imaging/formats/ColorManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "imaging/bitmap32/Bmp32_System.h"
#include "platform/Rounding.h"

namespace kv::imaging {

namespace {

// The setters throw this only for sizes outside 1..16. Sizes inside that range but not listed here
// are refused later, when SetupConversion runs, with kNoMethod.
constexpr const char* kBadDepth =
    "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
constexpr const char* kBadSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
constexpr const char* kBadSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
constexpr const char* kVerticalSubsampling =
    "Vertical subsampling value must be <= horizontal subsampling value.";
constexpr const char* kIndexedMix =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
constexpr const char* kNoMethod = "Color conversion failed. Could not find a proper method.";

// Takes a signed intermediate so that results below zero or above 255 saturate: -20 gives 0 and
// 300 gives 255.
inline uint8_t ClampByte(long v) { return uint8_t(std::clamp<long>(v, 0, 255)); }

// Only the low 16 bits count, and higher bits are dropped: 0x1234 gives 0x3412.
inline uint16_t Swap16(uint32_t v) { return uint16_t((v >> 8 & 0xFF) | (v & 0xFF) << 8); }

// Rotates the single mask bit one place right within a byte (0x80, 0x40, … 0x01, then 0x80 again),
// so pixel i is always tested against bit 0x80 >> (i % 8).
inline uint8_t NextBit(uint8_t bit) { return uint8_t(bit >> 1 | bit << 7); }

// Samples per pixel a scheme's converter reads or writes.
int SamplesOf(TColorScheme scheme) {
  // The default of 3 covers csRGB, csBGR, csCMY, csCIELab, csYCbCr, csPhotoYCC and csUnknown.
  switch (scheme) {
    case csIndexed:
    case csG:
      return 1;
    case csGA:
      return 2;
    case csRGBA:
    case csBGRA:
    case csCMYK:
      return 4;
    default:
      return 3;
  }
}

// Only csIndexed and csG are accepted as targets for these sources; a csGA target counts as a
// colour target in SetupConversion.
bool IsGreyOrIndexed(TColorScheme s) { return s == csIndexed || s == csG || s == csGA; }
bool HasAlphaScheme(TColorScheme s) { return s == csGA || s == csRGBA || s == csBGRA; }
bool IsRgbTarget(TColorScheme s) { return s == csRGB || s == csRGBA; }
bool IsBgrTarget(TColorScheme s) { return s == csBGR || s == csBGRA; }

// Reads samples of one size from interleaved data or from planes.
class SourceCursor {
 public:
  // More than one pointer means planar data. At most five pointers are kept, and unused slots stay
  // null. In interleaved data one pixel spans step_ samples.
  SourceCursor(const std::vector<const void*>& source, int components, bool sixteen)
      : sixteen_(sixteen), planar_(source.size() > 1), step_(components) {
    for (size_t i = 0; i < source.size() && i < ptrs_.size(); ++i)
      ptrs_[i] = static_cast<const uint8_t*>(source[i]);
  }
  // Planar data reads the sample at the current position of the component's own plane, interleaved
  // data reads the component's offset within the pixel. 16-bit samples go through memcpy, so
  // unaligned rows are read whole, in native byte order; any swapping is left to the caller.
  uint32_t Get(int component) const {
    const uint8_t* p = planar_ ? ptrs_[size_t(component)] : ptrs_[0];
    const size_t at = planar_ ? 0 : size_t(component);
    if (sixteen_) {
      uint16_t v;
      std::memcpy(&v, p + at * 2, 2);
      return v;
    }
    return p[at];
  }
  // Called only for converted pixels, which is what lets a masked source stay packed while the
  // target keeps a slot for every pixel.
  void Advance() {
    const size_t size = sixteen_ ? 2 : 1;
    if (planar_) {
      for (auto& p : ptrs_)
        if (p != nullptr) p += size;
    } else {
      ptrs_[0] += size * size_t(step_);
    }
  }

 private:
  bool sixteen_, planar_;
  int step_;
  std::array<const uint8_t*, 5> ptrs_{};
};

// index counts samples, not bytes. A 16-bit value is written in native order through memcpy, so
// the target row need not be aligned.
inline void PutTarget(uint8_t* target, size_t index, bool sixteen, uint32_t value) {
  if (sixteen) {
    const uint16_t v = uint16_t(value);
    std::memcpy(target + index * 2, &v, 2);
  } else {
    target[index] = uint8_t(value);
  }
}

// Packed samples run from the most significant bit of each byte. For bits 2 and index 5: bit 10,
// byte 1, shift 8-2-2 = 4, mask 3.
inline uint32_t GetPacked(const uint8_t* row, uint64_t index, unsigned bits) {
  const uint64_t bit = index * bits;
  return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}

// Only the field of this pixel is cleared and replaced, so neighbours sharing the byte are kept,
// and value bits beyond the field width are masked away.
inline void PutPacked(uint8_t* row, uint64_t index, unsigned bits, uint32_t value) {
  const uint64_t bit = index * bits;
  const unsigned shift = unsigned(8 - bits - (bit & 7));
  const uint8_t m = uint8_t(((1u << bits) - 1) << shift);
  row[bit >> 3] = uint8_t((row[bit >> 3] & ~m) | ((value << shift) & m));
}

}  // namespace

// With the default 8-bit sizes this fills all 256 entries with exponent 1/(1.0 x 2.2).
TColorManager::TColorManager() { SetGamma(1.0f, 2.2f); }

// ---------------------------------------------------------------------------------------------
// Properties

void TColorManager::SetSourceBitsPerSample(uint8_t bits) {
  // Validation comes before any assignment, so a throw leaves the manager as it was. Setting the
  // value it already has does not mark the manager changed.
  if (bits < 1 || bits > 16) throw EColorConversionError(kBadDepth);
  if (bits != sourceBPS_) {
    sourceBPS_ = bits;
    changed_ = true;
  }
}

void TColorManager::SetTargetBitsPerSample(uint8_t bits) {
  if (bits < 1 || bits > 16) throw EColorConversionError(kBadDepth);
  if (bits != targetBPS_) {
    targetBPS_ = bits;
    changed_ = true;
  }
}

// SetupConversion later also demands at least as many samples as the scheme's converter touches:
// for example, 4 for csRGBA or csCMYK.
void TColorManager::SetSourceSamplesPerPixel(uint8_t samples) {
  if (samples < 1 || samples > 4) throw EColorConversionError(kBadSampleCount);
  if (samples != sourceSPP_) {
    sourceSPP_ = samples;
    changed_ = true;
  }
}

void TColorManager::SetTargetSamplesPerPixel(uint8_t samples) {
  if (samples < 1 || samples > 4) throw EColorConversionError(kBadSampleCount);
  if (samples != targetSPP_) {
    targetSPP_ = samples;
    changed_ = true;
  }
}

// Schemes are not checked here. An unsupported pair surfaces only when SetupConversion runs on the
// next ConvertRow.
void TColorManager::SetSourceColorScheme(TColorScheme scheme) {
  if (scheme != sourceScheme_) {
    sourceScheme_ = scheme;
    changed_ = true;
  }
}

void TColorManager::SetTargetColorScheme(TColorScheme scheme) {
  if (scheme != targetScheme_) {
    targetScheme_ = scheme;
    changed_ = true;
  }
}

void TColorManager::SetGamma(float mainGamma, float displayGamma) {
  // changed_ is left alone because the converters read gammaTable_ at call time, not a copy made
  // during set-up.
  mainGamma_ = mainGamma > 0 ? mainGamma : 1.0f;
  displayGamma_ = displayGamma > 0 ? displayGamma : 2.2f;
  // For the defaults 1.0 and 2.2, g is about 0.4545. An 8-bit entry 128 becomes pow(128/255,
  // 0.4545) x 255, which is about 186.4, rounded to 186.
  const double g = 1.0 / (double(mainGamma_) * double(displayGamma_));
  // The table spans the source's values and is capped at 256 entries. A 4-bit source fills entries
  // 0..15, scaled to the target maximum (15 for a 4-bit target, 255 for 8 or more). Entries past s
  // keep what they held.
  const int s = sourceBPS_ >= 8 ? 255 : (1 << sourceBPS_) - 1;
  const int t = targetBPS_ >= 8 ? 255 : (1 << targetBPS_) - 1;
  for (int i = 0; i <= s; ++i)
    gammaTable_[size_t(i)] = ClampByte(RoundEven(std::pow(double(i) / s, g) * t));
}

void TColorManager::SetYCbCrParameters(const std::vector<float>& values, uint8_t horizontal,
                                       uint8_t vertical) {
  // Both subsampling values are checked before anything is stored, so a throw leaves coefficients
  // and subsampling unchanged. Fewer than three values leave the remaining coefficients as they
  // were.
  auto allowed = [](uint8_t v) { return v == 1 || v == 2 || v == 4; };
  if (!allowed(horizontal) || !allowed(vertical)) throw EColorConversionError(kBadSubsampling);
  if (vertical > horizontal) throw EColorConversionError(kVerticalSubsampling);
  for (size_t i = 0; i < values.size() && i < 3; ++i) yCbCrCoefficients_[i] = values[i];
  hSubsampling_ = horizontal;
  vSubsampling_ = vertical;
  changed_ = true;
}

// Any index other than 0 reads the target. For example, 1 sample x 8 bits gives pf8bit, 3 x 5
// gives pf15bit, 3 x 8 gives pf24bit, 1 x 6 gives pfCustom, and 2 samples always give pfCustom.
TPixelFormat TColorManager::GetPixelFormat(int index) const {
  const int samples = index == 0 ? sourceSPP_ : targetSPP_;
  const int bits = index == 0 ? sourceBPS_ : targetBPS_;
  switch (samples) {
    case 1:
      if (bits == 1) return pf1bit;
      if (bits >= 2 && bits <= 4) return pf4bit;
      if (bits >= 8 && bits <= 16) return pf8bit;
      return pfCustom;
    case 3:
      return bits >= 1 && bits <= 5 ? pf15bit : pf24bit;
    case 4:
      return bits >= 8 ? pf32bit : pfCustom;
    default:
      return pfCustom;
  }
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TColorManager::BuildYCbCrTables(int crOffset, int cbOffset) {
  // Fills lookup tables for R = Y + Cr(2-2Kr), B = Y + Cb(2-2Kb), and G = Y minus both chroma
  // terms weighted by Kr or Kb over Kg. Indexes are shifted by the offsets, so with the defaults
  // crToRed_[255] = RoundEven(127 x 1.402) = 178 and index 128 gives 0.
  const double r = yCbCrCoefficients_[0], g = yCbCrCoefficients_[1], b = yCbCrCoefficients_[2];
  for (int i = 0; i < 256; ++i) {
    const double cr = i - crOffset, cb = i - cbOffset;
    crToRed_[size_t(i)] = int32_t(RoundEven(cr * (2 - 2 * r)));
    cbToBlue_[size_t(i)] = int32_t(RoundEven(cb * (2 - 2 * b)));
    crToGreen_[size_t(i)] = -int32_t(RoundEven(cr * r * (2 - 2 * r) / g));
    cbToGreen_[size_t(i)] = -int32_t(RoundEven(cb * b * (2 - 2 * b) / g));
  }
}

void TColorManager::SetupConversion() {
  // The choice is made aside and taken only when it succeeds: a failing call changes nothing.
  if (IsGreyOrIndexed(sourceScheme_) != (targetScheme_ == csIndexed || targetScheme_ == csG))
    throw EColorConversionError(kIndexedMix);
  // The alpha bit is forced from the scheme rather than taken from the caller's options, so
  // RowColor and RowGray decide the pixel step by the scheme alone.
  const TConvertOptions source =
      TConvertOptions((SourceOptions & ~coAlpha) | (HasAlphaScheme(sourceScheme_) ? coAlpha : 0));
  const TConvertOptions target =
      TConvertOptions((TargetOptions & ~coAlpha) | (HasAlphaScheme(targetScheme_) ? coAlpha : 0));
  // The converters read and write whole samples of 8 or 16 bits (packed indexes: 1, 2, 4, 8 or
  // 16) and as many per pixel as the scheme has; the samples per pixel the caller sized its rows
  // by must hold them, or a row would be read or written past its end.
  if (SamplesOf(sourceScheme_) > sourceSPP_ || SamplesOf(targetScheme_) > targetSPP_)
    throw EColorConversionError(kBadSampleCount);
  // whole covers the colour converters, which only handle 8- or 16-bit samples. packed covers grey
  // and indexed rows, where RowIndexed also packs 1, 2 or 4 bits per byte.
  auto whole = [](uint8_t bits) { return bits == 8 || bits == 16; };
  auto packed = [](uint8_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
  };
  const bool greyOrIndexed = IsGreyOrIndexed(sourceScheme_);
  if (greyOrIndexed ? !packed(sourceBPS_) || !packed(targetBPS_)
                    : !whole(sourceBPS_) || !whole(targetBPS_))
    throw EColorConversionError(kNoMethod);
  const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
  const bool rgbTarget = IsRgbTarget(targetScheme_), bgrTarget = IsBgrTarget(targetScheme_);
  TConverter chosen = nullptr;
  // Colour sources only reach RGB, RGBA, BGR or BGRA targets. csCMY, csUnknown and any other
  // target leave chosen null; this is committed all the same, so ConvertRow then throws kNoMethod
  // until a setter marks the manager changed again.
  switch (sourceScheme_) {
    case csIndexed:
      chosen = s16 && t16 ? &TColorManager::RowIndexedBoth16
               : s16      ? &TColorManager::RowIndexedSource16
               : t16      ? &TColorManager::RowIndexedTarget16
                          : &TColorManager::RowIndexed8;
      break;
    case csG:
      // csG with packed or 8-bit sizes on both sides is only a bit-depth change, so it shares the
      // indexed body. Once 16 bits are involved, both sides must be at least 8 bits for the
      // gamma-aware grey path.
      if (s16 || t16)
        chosen = sourceBPS_ >= 8 && targetBPS_ >= 8 ? &TColorManager::RowGray : nullptr;
      else
        chosen = &TColorManager::RowIndexed8;
      break;
    case csGA:
      if ((sourceBPS_ == 8 || s16) && (targetBPS_ == 8 || t16)) chosen = &TColorManager::RowGray;
      break;
    case csRGB:
    case csRGBA:
      chosen = rgbTarget   ? &TColorManager::RowRgbToRgb
               : bgrTarget ? &TColorManager::RowRgbToBgr
                           : nullptr;
      break;
    case csBGR:
    case csBGRA:
      chosen = rgbTarget   ? &TColorManager::RowBgrToRgb
               : bgrTarget ? &TColorManager::RowBgrToBgr
                           : nullptr;
      break;
    case csCMYK:
      chosen = rgbTarget   ? &TColorManager::RowCmykToRgb
               : bgrTarget ? &TColorManager::RowCmykToBgr
                           : nullptr;
      break;
    case csCIELab:
      chosen = rgbTarget   ? &TColorManager::RowLabToRgb
               : bgrTarget ? &TColorManager::RowLabToBgr
                           : nullptr;
      break;
    case csYCbCr:
    case csPhotoYCC:
      // The tables depend on the coefficients and on the scheme's chroma offsets, so they are
      // rebuilt at every set-up of a YCbCr or PhotoYCC source.
      if (sourceScheme_ == csYCbCr)
        BuildYCbCrTables(128, 128);
      else
        BuildYCbCrTables(137, 156);
      chosen = rgbTarget   ? &TColorManager::RowYCbCrToRgb
               : bgrTarget ? &TColorManager::RowYCbCrToBgr
                           : nullptr;
      break;
    default:
      break;
  }
  // Options, converter and the cleared flag are stored together only after every throw above, so a
  // refused set-up leaves the next call to retry.
  SourceOptions = source;
  TargetOptions = target;
  converter_ = chosen;
  changed_ = false;
}

void TColorManager::ConvertRow(const std::vector<const void*>& source, void* target, uint32_t count,
                               uint8_t mask) {
  // Set-up runs lazily here, so any error in it surfaces even on calls that then convert nothing.
  if (changed_) SetupConversion();
  if (converter_ == nullptr) throw EColorConversionError(kNoMethod);
  if (target == nullptr || count == 0) return;
  // Planes: one per sample of the scheme, none missing.
  if (source.empty() || (source.size() > 1 && int(source.size()) < SamplesOf(sourceScheme_)) ||
      std::find(source.begin(), source.end(), nullptr) != source.end())
    throw EColorConversionError(kBadSampleCount);
  (this->*converter_)(source, target, count, mask);
}

// ---------------------------------------------------------------------------------------------
// Sample functions

namespace {

// Maps one sample from the source size to the target size. 8 to 8 is raw or gamma-mapped. 8 to 16
// multiplies by 65535/255, so 0x80 gives 0x8080, swapped if asked. 16 to 16 is only swapped. 16 to
// 8 swaps, then scales: 0xFFFF gives 255, and then gamma applies. useGamma false keeps alpha
// linear.
struct SampleMap {
  bool s16, t16, gamma, swap;
  const std::array<uint8_t, 256>* table;
  uint32_t operator()(uint32_t v, bool useGamma = true) const {
    const bool g = gamma && useGamma;
    if (!s16) {
      const uint32_t r = g ? (*table)[v & 0xFF] : v & 0xFF;
      if (!t16) return r;
      const uint32_t wide = r * 65535 / 255;
      return swap ? Swap16(wide) : wide;
    }
    if (swap) v = Swap16(v);
    if (t16) return v;
    const uint32_t r = v * 255 / 65535;
    return g ? (*table)[r] : r;
  }
};

#if defined(__x86_64__) || defined(__i386__)
// SwapRedBlue with byte shuffles: five pixels a step in 16-byte moves, the sixteenth byte
// stored being the next step's first.
__attribute__((target("ssse3"))) uint32_t SwapRedBlueShuffled(const uint8_t* in, uint8_t* out,
                                                              uint32_t count) {
  // Reverses each 3-byte group of the first five pixels and keeps byte 15 as it was.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  uint32_t i = 0;
  // i + 6 <= count keeps the 16-byte load and store inside the row's count x 3 bytes and leaves at
  // least one pixel for the scalar tail. With count 6, one step converts pixels 0..4, and the tail
  // rewrites byte 15 with pixel 5's swapped first byte.
  for (; i + 6 <= count; i += 5, in += 15, out += 15)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order));
  return i;
}
#endif

// 3-byte pixels with their first and third bytes changed over; in and out do not overlap.
void SwapRedBlue(const uint8_t* in, uint8_t* out, uint32_t count) {
  uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // The processor check runs once, on first use, and is reused by every later call.
  static const bool shuffles = HasSSSE3();
  if (shuffles) i = SwapRedBlueShuffled(in, out, count);
#endif
  for (in += size_t(i) * 3, out += size_t(i) * 3; i < count; ++i, in += 3, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RGB and BGR

void TColorManager::RowColor(const std::vector<const void*>& source, void* target, uint32_t count,
                             uint8_t mask, bool sourceBgr, bool targetBgr) {
  const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
  const bool sAlpha = SourceOptions & coAlpha, tAlpha = TargetOptions & coAlpha;
  const SampleMap map{s16, t16, bool(TargetOptions & coApplyGamma),
                      bool(SourceOptions & coNeedByteSwap), &gammaTable_};
  auto* out = static_cast<uint8_t*>(target);
  const size_t tStep = tAlpha ? 4 : 3;
  // The shortcut needs 8-bit samples on both sides, a full mask, no gamma and a single interleaved
  // pointer. Anything else goes through SourceCursor and SampleMap below.
  if (!s16 && !t16 && mask == 0xFF && !map.gamma && source.size() == 1) {
    // The common case, interleaved bytes to bytes, without the per-sample steps.
    const auto* in = static_cast<const uint8_t*>(source[0]);
    const size_t sStep = sAlpha ? 4 : 3;
    const size_t r = sourceBgr ? 2 : 0, b = sourceBgr ? 0 : 2;
    const size_t tr = targetBgr ? 2 : 0, tb = targetBgr ? 0 : 2;
    const bool alpha = sAlpha && tAlpha;
    // Three-byte pixels in opposite orders need only the red/blue exchange, which SwapRedBlue can
    // do in vector steps.
    if (sStep == 3 && tStep == 3 && r != tr) {
      SwapRedBlue(in, out, count);
      return;
    }
    // When the target has alpha but the source has none, out[3] is left untouched.
    for (uint32_t i = 0; i < count; ++i, in += sStep, out += tStep) {
      out[tr] = in[r];
      out[1] = in[1];
      out[tb] = in[b];
      if (alpha) out[3] = in[3];
    }
    return;
  }
  // The cursor step counts the source's alpha, so interleaved RGBA pixels are skipped over whole
  // even when the target has no alpha.
  SourceCursor in(source, sAlpha ? 4 : 3, s16);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (mask & bit) {
      // Gamma applies per colour sample, after any 16-bit byte swap, inside SampleMap.
      const uint32_t c0 = map(in.Get(0)), c1 = map(in.Get(1)), c2 = map(in.Get(2));
      const uint32_t red = sourceBgr ? c2 : c0, blue = sourceBgr ? c0 : c2;
      const size_t at = size_t(i) * tStep;
      PutTarget(out, at, t16, targetBgr ? blue : red);
      PutTarget(out, at + 1, t16, c1);
      PutTarget(out, at + 2, t16, targetBgr ? red : blue);
      // Alpha goes through SampleMap with gamma off, so only its size and byte order change.
      if (sAlpha && tAlpha) PutTarget(out, at + 3, t16, map(in.Get(3), false));
      in.Advance();
    }
  }
}

void TColorManager::RowRgbToRgb(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowColor(s, t, n, m, false, false);
}
void TColorManager::RowRgbToBgr(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowColor(s, t, n, m, false, true);
}
void TColorManager::RowBgrToRgb(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowColor(s, t, n, m, true, false);
}
void TColorManager::RowBgrToBgr(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowColor(s, t, n, m, true, true);
}

// ---------------------------------------------------------------------------------------------
// CMYK, L*a*b*, YCbCr: components to an 8-bit red, green, blue

template <class Pixel>
void TColorManager::RowThreeComponent(const std::vector<const void*>& source, void* target,
                                      uint32_t count, uint8_t mask, int components, bool targetBgr,
                                      Pixel toRgb) {
  // Every source is reduced to one byte per component before the pixel function runs. The target's
  // fourth sample is never written, even when the target has alpha.
  const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
  const bool swap = SourceOptions & coNeedByteSwap;
  const bool tAlpha = TargetOptions & coAlpha;
  SourceCursor in(source, components, s16);
  auto* out = static_cast<uint8_t*>(target);
  const size_t tStep = tAlpha ? 4 : 3;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    // The source cursor is not advanced for a skipped pixel, so source data holds converted pixels
    // only.
    if (!(mask & bit)) continue;  // the target moves on by one pixel
    uint32_t c[4] = {};
    for (int k = 0; k < components; ++k) {
      uint32_t v = in.Get(k);
      // A 16-bit source gives its high byte.
      if (s16) v = (swap ? Swap16(v) : v) >> 8;
      c[k] = v;
    }
    in.Advance();
    uint8_t rgb[3];
    toRgb(c, rgb);
    const size_t at = size_t(i) * tStep;
    // A 16-bit target gets the byte scaled to 16 bits from a 16-bit source too: unscaled, a
    // 16-bit L*a*b* picture would come out near black.
    auto put = [&](size_t k, uint8_t v) {
      // The 16-bit value is the byte times 257, so 200 gives 51400 and 255 gives 65535.
      PutTarget(out, at + k, t16, t16 ? v * 65535u / 255 : v);
    };
    put(0, targetBgr ? rgb[2] : rgb[0]);
    put(1, rgb[1]);
    put(2, targetBgr ? rgb[0] : rgb[2]);
  }
}

namespace {

// Computes 255 - (c + k - ck/255), which approximates (255 - c)(255 - k)/255. For c = k = 100: 100
// - 39 + 100 = 161, giving 94. For c = 0 and k = 128 it gives 127.
void CmykPixel(const uint32_t* c, uint8_t* rgb) {
  const long k = long(c[3]);
  for (int i = 0; i < 3; ++i) {
    const long x = long(c[i]);
    rgb[i] = ClampByte(255 - (x - x * k / 255 + k));
  }
}

// byteRange rescales L* from 0..255 to 0..100, so 255 gives 100. chromaOffset reads a* and b* as
// unsigned minus 128; otherwise they are signed bytes, so 0xF0 gives -16.
struct LabPixel {
  bool byteRange, chromaOffset;
  void operator()(const uint32_t* c, uint8_t* rgb) const {
    const double l = byteRange ? c[0] / 2.55 : double(c[0]);
    const double a = chromaOffset ? double(int(c[1]) - 128) : double(int8_t(uint8_t(c[1])));
    const double b = chromaOffset ? double(int(c[2]) - 128) : double(int8_t(uint8_t(c[2])));
    double x, y, z;
    // Below the threshold, Y follows the linear segment L/903.3 instead of the cube.
    if (l < 7.9996) {
      y = l / 903.3;
      x = a / 3893.5 + y;
      z = y - b / 1557.4;
    } else {
      const double f = (l + 16) / 116;
      x = std::pow(f + a / 500, 3);
      y = f * f * f;
      z = std::pow(f - b / 200, 3);
    }
    // Each matrix row sums to about 1, so L = 100 with a = b = 0 gives x = y = z = 1 and white:
    // red 255 x 0.999, which rounds to 255, and green and blue 255.
    rgb[2] = ClampByte(RoundEven(255 * (0.099 * x - 0.198 * y + 1.099 * z)));
    rgb[1] = ClampByte(RoundEven(255 * (-0.952 * x + 1.893 * y + 0.059 * z)));
    rgb[0] = ClampByte(RoundEven(255 * (2.998 * x - 1.458 * y - 0.541 * z)));
  }
};

}  // namespace

void TColorManager::RowCmykToRgb(const std::vector<const void*>& s, void* t, uint32_t n,
                                 uint8_t m) {
  RowThreeComponent(s, t, n, m, 4, false, CmykPixel);
}
void TColorManager::RowCmykToBgr(const std::vector<const void*>& s, void* t, uint32_t n,
                                 uint8_t m) {
  RowThreeComponent(s, t, n, m, 4, true, CmykPixel);
}
void TColorManager::RowLabToRgb(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowThreeComponent(
      s, t, n, m, 3, false,
      LabPixel{bool(SourceOptions & coLabByteRange), bool(SourceOptions & coLabChromaOffset)});
}
void TColorManager::RowLabToBgr(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowThreeComponent(
      s, t, n, m, 3, true,
      LabPixel{bool(SourceOptions & coLabByteRange), bool(SourceOptions & coLabChromaOffset)});
}

void TColorManager::RowYCbCrToRgb(const std::vector<const void*>& s, void* t, uint32_t n,
                                  uint8_t m) {
  // The byte pass below relies on RowYCbCrToBgr having written every converted pixel with blue
  // first.
  RowYCbCrToBgr(s, t, n, m);
  // Same pixels, red and blue exchanged in place.
  const bool t16 = targetBPS_ == 16;
  // With 16-bit targets, size makes the exchange move both bytes of the first and third samples,
  // leaving green in between.
  const size_t step = (TargetOptions & coAlpha) ? 4 : 3, size = t16 ? 2 : 1;
  auto* out = static_cast<uint8_t*>(t);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < n; ++i, bit = NextBit(bit)) {
    // Unconverted pixels were not written by the first pass, so they must not be swapped either.
    if (!(m & bit)) continue;
    uint8_t* p = out + size_t(i) * step * size;
    for (size_t k = 0; k < size; ++k) std::swap(p[k], p[2 * size + k]);
  }
}

void TColorManager::RowYCbCrToBgr(const std::vector<const void*>& s, void* t, uint32_t n,
                                  uint8_t m) {
  // Components arrive as Y, Cb, Cr. With Cb = Cr = 128 under csYCbCr offsets every table gives 0,
  // so Y = 100 yields grey 100, 100, 100.
  RowThreeComponent(s, t, n, m, 3, true, [this](const uint32_t* c, uint8_t* rgb) {
    const long y = long(c[0]);
    rgb[2] = ClampByte(y + cbToBlue_[c[1] & 0xFF]);
    rgb[1] = ClampByte(y + cbToGreen_[c[1] & 0xFF] + crToGreen_[c[2] & 0xFF]);
    rgb[0] = ClampByte(y + crToRed_[c[2] & 0xFF]);
  });
}

// ---------------------------------------------------------------------------------------------
// Grey and indexed

void TColorManager::RowGray(const std::vector<const void*>& source, void* target, uint32_t count,
                            uint8_t mask) {
  const bool s16 = sourceBPS_ == 16, t16 = targetBPS_ == 16;
  const SampleMap map{s16, t16, bool(TargetOptions & coApplyGamma),
                      bool(SourceOptions & coNeedByteSwap), &gammaTable_};
  // Only sample 0 is read; with alpha the cursor steps over two samples. The target gets one
  // sample per pixel at index i, whatever its samples per pixel.
  SourceCursor in(source, (SourceOptions & coAlpha) ? 2 : 1, s16);
  auto* out = static_cast<uint8_t*>(target);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    PutTarget(out, i, t16, map(in.Get(0)));
    in.Advance();
  }
}

void TColorManager::RowIndexed(const std::vector<const void*>& source, void* target, uint32_t count,
                               uint8_t mask) {
  const unsigned sBits = sourceBPS_, tBits = targetBPS_;
  const bool s16 = sBits == 16, t16 = tBits == 16;
  // Index values must not pass through gamma, so gamma is off here even when the target options
  // ask for it.
  const SampleMap map{s16, t16, false, bool(SourceOptions & coNeedByteSwap), &gammaTable_};
  // Only the first pointer is read; indexed and packed grey rows are taken as a single plane.
  const auto* in = static_cast<const uint8_t*>(source[0]);
  auto* out = static_cast<uint8_t*>(target);
  // The straight copy is taken only when nothing changes per pixel: same size, full mask and no
  // swap. It copies ceil(count x bits / 8) bytes, so 10 pixels at 4 bits copy 5 bytes.
  if (sBits == tBits && mask == 0xFF && !(s16 && (SourceOptions & coNeedByteSwap))) {
    std::memcpy(out, in, (size_t(count) * sBits + 7) / 8);  // equal sizes copy unchanged
    return;
  }
  // Counts source samples separately from i, because the source advances only over converted
  // pixels.
  uint64_t from = 0;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, bit = NextBit(bit)) {
    if (!(mask & bit)) continue;
    uint32_t v;
    unsigned vBits;
    if (s16) {
      uint16_t raw;
      std::memcpy(&raw, in + from * 2, 2);
      // A 16-bit source is swapped if asked, then kept at 16 bits or scaled down to 8.
      v = map(raw);
      vBits = t16 ? 16 : 8;
    } else {
      v = sBits == 8 ? in[from] : GetPacked(in, from, sBits);
      if (t16) {
        v = map(v);
        vBits = 16;
      } else {
        vBits = sBits;
      }
    }
    ++from;
    if (t16) {
      PutTarget(out, i, true, v);
    } else {
      // Fewer target bits keep the most significant ones; more keep the value.
      if (vBits > tBits) v >>= vBits - tBits;
      if (tBits == 8)
        out[i] = uint8_t(v);
      else
        PutPacked(out, i, tBits, v);
    }
  }
}

// The four indexed entries share one body, which branches on the current sizes itself.
void TColorManager::RowIndexed8(const std::vector<const void*>& s, void* t, uint32_t n, uint8_t m) {
  RowIndexed(s, t, n, m);
}
void TColorManager::RowIndexedSource16(const std::vector<const void*>& s, void* t, uint32_t n,
                                       uint8_t m) {
  RowIndexed(s, t, n, m);
}
void TColorManager::RowIndexedTarget16(const std::vector<const void*>& s, void* t, uint32_t n,
                                       uint8_t m) {
  RowIndexed(s, t, n, m);
}
void TColorManager::RowIndexedBoth16(const std::vector<const void*>& s, void* t, uint32_t n,
                                     uint8_t m) {
  RowIndexed(s, t, n, m);
}

// ---------------------------------------------------------------------------------------------
// Palettes

HPALETTE TColorManager::CreateGrayscalePalette(bool minimumIsWhite) {
  // Levels are capped at 256. A 1-bit target gives 2 entries (0, 255), 2 bits give 0, 85, 170,
  // 255, and 8 x 3 or 16 x 1 give 256 entries with step 1.
  const int bits = std::min(int(targetBPS_) * int(targetSPP_), 8);
  const int n = 1 << bits;
  const int step = 255 / (n - 1);
  const bool gamma = TargetOptions & coApplyGamma;
  auto palette = std::make_shared<TLogPalette>();
  palette->Entries.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    uint8_t v = uint8_t(i * step);
    // Levels always lie in 0..255, while the table was filled only up to the source maximum when
    // SetGamma last ran.
    if (gamma) v = gammaTable_[v];
    palette->Entries[size_t(minimumIsWhite ? n - 1 - i : i)] = {v, v, v, 0};
  }
  return palette;
}

HPALETTE TColorManager::CreateColorPalette(const std::vector<const void*>& data,
                                           TRawPaletteFormat format, uint32_t colorCount,
                                           bool rgb) {
  // pfInterlaced16Triple and the formats after it in the enum are the 16-bit ones.
  const uint32_t n = colorCount == 0 ? 256 : colorCount;
  const bool sixteen = format >= pfInterlaced16Triple;
  const bool quad = format == pfInterlaced8Quad || format == pfPlane8Quad ||
                    format == pfInterlaced16Quad || format == pfPlane16Quad;
  const bool planar = format == pfPlane8Triple || format == pfPlane8Quad ||
                      format == pfPlane16Triple || format == pfPlane16Quad;
  const bool gamma = TargetOptions & coApplyGamma;
  const bool swap = SourceOptions & coNeedByteSwap;
  // Planar formats need three planes. A fourth plane of the quad formats is never read.
  if (data.empty() || (planar && data.size() < 3)) throw EColorConversionError(kNoMethod);
  auto sample = [&](int plane, size_t index) -> uint8_t {
    const auto* p = static_cast<const uint8_t*>(data[planar ? size_t(plane) : 0]);
    uint32_t v;
    if (sixteen) {
      uint16_t raw;
      std::memcpy(&raw, p + index * 2, 2);
      // Swapped first if the source options ask, then scaled down, so 0xFFFF gives 255 before
      // gamma.
      v = (swap ? Swap16(raw) : raw) * 255u / 65535u;
    } else {
      v = p[index];
    }
    return gamma ? gammaTable_[v] : uint8_t(v);
  };
  auto palette = std::make_shared<TLogPalette>();
  palette->Entries.resize(n);
  const size_t stride = quad ? 4 : 3;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t r, g, b;
    if (planar) {
      r = sample(0, i);
      g = sample(1, i);
      b = sample(2, i);
    } else {
      // Interleaved entries step 3 or 4 samples; the fourth sample of a quad is skipped. rgb false
      // makes the first sample blue and the third red.
      const uint8_t first = sample(0, i * stride), third = sample(0, i * stride + 2);
      g = sample(0, i * stride + 1);
      r = rgb ? first : third;
      b = rgb ? third : first;
    }
    palette->Entries[i] = {r, g, b, 0};
  }
  return palette;
}

}  // namespace kv::imaging
