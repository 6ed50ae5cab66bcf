// The resampler family a bitmap owns: how a bitmap is read between its pixels. A bitmap is
// created with a nearest-neighbour resampler; others are chosen by class name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/bitmap32/Bmp32.h"
#include "platform/Persistent.h"

namespace kv::imaging {

// What a resampler reads: the pixels of a map inside its clipping rectangle and its outer colour
// elsewhere. The 32-bit bitmap (TCustomBitmap32, Bmp32_Map.h), which owns a resampler, is one;
// the resamplers know it only as this.
class TSampledPixels {
 public:
  // The pixel inside ClipRect, OuterColor elsewhere.
  virtual TColor32 PixelS(int32_t x, int32_t y) const = 0;

 protected:
  ~TSampledPixels() = default;
};

class TCustomResampler : public TPersistent {
 public:
  // The colour of src at (x, y) in pixel units (pixel centres at whole numbers); reads outside
  // the clipping rectangle take OuterColor.
  virtual TColor32 GetSampleFloat(const TSampledPixels& src, float x, float y) const = 0;

  // Resamplers have no settings of their own: one of the same class copies as nothing.
  void Assign(const TPersistent* source) override;
};

// The pixel whose centre is nearest.
class TNearestResampler : public TCustomResampler {
 public:
  TColor32 GetSampleFloat(const TSampledPixels& src, float x, float y) const override;
};

// The four surrounding pixels weighted by distance, each channel on its own.
class TLinearResampler : public TCustomResampler {
 public:
  TColor32 GetSampleFloat(const TSampledPixels& src, float x, float y) const override;
};

// Reads as the linear resampler (its speed-ups for shrinking are not needed here).
class TDraftResampler : public TLinearResampler {};

// A new resampler of the named class ("TNearestResampler", ...), or null for an unknown name.
std::unique_ptr<TCustomResampler> CreateResampler(std::string_view className);
const std::vector<std::string>& ResamplerClassNames();

}  // namespace kv::imaging
