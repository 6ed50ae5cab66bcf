// The colour manager: converts rows of decoded samples from a source colour scheme and layout
// into a target one (normally the blue-green-red order of a bitmap row), applying gamma and
// byte swapping on the way, and builds palettes for indexed and grey images. Each image reader
// makes one per image, sets its properties and calls ConvertRow once per row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/PixelBuffer.h"

namespace kv::imaging {

class EColorConversionError : public Exception {
 public:
  using Exception::Exception;
};

enum TColorScheme : uint8_t {
  csUnknown,
  csIndexed,
  csG,
  csGA,
  csRGB,
  csRGBA,
  csBGR,
  csBGRA,
  csCMY,
  csCMYK,
  csCIELab,
  csYCbCr,
  csPhotoYCC,
};

// Bits of a conversion options set.
enum TConvertOption : uint8_t {
  coAlpha = 1 << 0,            // the pixels have an alpha sample
  coApplyGamma = 1 << 1,       // read from the target options
  coNeedByteSwap = 1 << 2,     // 16-bit samples are big-endian (source options)
  coLabByteRange = 1 << 3,     // L* runs 0..255, not 0..100 (source)
  coLabChromaOffset = 1 << 4,  // a* and b* carry an offset of 128 (source)
};
using TConvertOptions = uint8_t;

enum TRawPaletteFormat : uint8_t {
  pfInterlaced8Triple,
  pfInterlaced8Quad,
  pfPlane8Triple,
  pfPlane8Quad,
  pfInterlaced16Triple,
  pfInterlaced16Quad,
  pfPlane16Triple,
  pfPlane16Quad,
};

class TColorManager {
 public:
  TColorManager();

  bool Changed() const { return changed_; }

  uint8_t SourceBitsPerSample() const { return sourceBPS_; }
  uint8_t TargetBitsPerSample() const { return targetBPS_; }
  uint8_t SourceSamplesPerPixel() const { return sourceSPP_; }
  uint8_t TargetSamplesPerPixel() const { return targetSPP_; }
  TColorScheme SourceColorScheme() const { return sourceScheme_; }
  TColorScheme TargetColorScheme() const { return targetScheme_; }
  void SetSourceBitsPerSample(uint8_t bits);
  void SetTargetBitsPerSample(uint8_t bits);
  void SetSourceSamplesPerPixel(uint8_t samples);
  void SetTargetSamplesPerPixel(uint8_t samples);
  void SetSourceColorScheme(TColorScheme scheme);
  void SetTargetColorScheme(TColorScheme scheme);

  TConvertOptions SourceOptions = 0;
  TConvertOptions TargetOptions = 0;

  float MainGamma() const { return mainGamma_; }
  float DisplayGamma() const { return displayGamma_; }
  const std::array<uint8_t, 256>& GammaTable() const { return gammaTable_; }
  // A value not above 0 stands for the default (1.0 main, 2.2 display). Rebuilds the gamma
  // table for the sample sizes current now; nothing else builds it.
  void SetGamma(float mainGamma, float displayGamma = 2.2f);

  const std::array<float, 3>& YCbCrCoefficients() const { return yCbCrCoefficients_; }
  uint8_t HorizontalSubsampling() const { return hSubsampling_; }
  uint8_t VerticalSubsampling() const { return vSubsampling_; }
  // Takes the first one to three values as the red, green, blue luminance weights.
  void SetYCbCrParameters(const std::vector<float>& values, uint8_t horizontal, uint8_t vertical);

  // 0 = source, 1 = target.
  TPixelFormat GetPixelFormat(int index) const;

  // source: one pointer (interleaved samples) or one per plane (the scheme's components in
  // order, alpha last). Pixel i is converted when mask has bit (0x80 >> (i % 8)) set; the source
  // moves on only over converted pixels, the target over every pixel.
  void ConvertRow(const std::vector<const void*>& source, void* target, uint32_t count,
                  uint8_t mask = 0xFF);

  // 2^min(bits x samples, 8) grey levels of the target, black to white (white to black when
  // minimumIsWhite), through the gamma table when the target options ask for gamma.
  HPALETTE CreateGrayscalePalette(bool minimumIsWhite);
  // colorCount entries (256 when 0) from raw colour data: one pointer for interleaved data, or
  // three or four planes (red, green, blue). rgb says whether interleaved data is red first.
  HPALETTE CreateColorPalette(const std::vector<const void*>& data, TRawPaletteFormat format,
                              uint32_t colorCount, bool rgb);

  const std::array<int32_t, 256>& CrToRedTable() const { return crToRed_; }
  const std::array<int32_t, 256>& CbToBlueTable() const { return cbToBlue_; }
  const std::array<int32_t, 256>& CrToGreenTable() const { return crToGreen_; }
  const std::array<int32_t, 256>& CbToGreenTable() const { return cbToGreen_; }

 private:
  using TConverter = void (TColorManager::*)(const std::vector<const void*>&, void*, uint32_t,
                                             uint8_t);
  void SetupConversion();
  void BuildYCbCrTables(int crOffset, int cbOffset);

  void RowRgbToRgb(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowRgbToBgr(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowBgrToRgb(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowBgrToBgr(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowCmykToRgb(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowCmykToBgr(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowLabToRgb(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowLabToBgr(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowYCbCrToRgb(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowYCbCrToBgr(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowGray(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowIndexed8(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowIndexedSource16(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowIndexedTarget16(const std::vector<const void*>&, void*, uint32_t, uint8_t);
  void RowIndexedBoth16(const std::vector<const void*>&, void*, uint32_t, uint8_t);

  // The shared bodies.
  void RowColor(const std::vector<const void*>& source, void* target, uint32_t count, uint8_t mask,
                bool sourceBgr, bool targetBgr);
  template <class Pixel>
  void RowThreeComponent(const std::vector<const void*>& source, void* target, uint32_t count,
                         uint8_t mask, int components, bool targetBgr, Pixel toRgb);
  void RowIndexed(const std::vector<const void*>& source, void* target, uint32_t count,
                  uint8_t mask);

  bool changed_ = true;
  uint8_t sourceBPS_ = 8, targetBPS_ = 8, sourceSPP_ = 3, targetSPP_ = 3;
  float mainGamma_ = 1.0f, displayGamma_ = 2.2f;
  std::array<uint8_t, 256> gammaTable_{};
  std::array<float, 3> yCbCrCoefficients_{0.299f, 0.587f, 0.114f};
  uint8_t hSubsampling_ = 1, vSubsampling_ = 1;
  std::array<int32_t, 256> crToRed_{}, cbToBlue_{}, crToGreen_{}, cbToGreen_{};
  TColorScheme sourceScheme_ = csRGB, targetScheme_ = csBGR;
  TConverter converter_ = nullptr;
};

}  // namespace kv::imaging
