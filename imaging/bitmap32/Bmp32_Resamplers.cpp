// Nearest and linear sampling between pixels, and the resampler classes by name.
#include "imaging/bitmap32/Bmp32_Resamplers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace kv::imaging {

namespace {

int32_t ClampToInt(float v) {
  // NaN fails v == v; INT32_MIN lies left of any clip rectangle, so PixelS returns the outer
  // colour.
  if (!(v == v)) return INT32_MIN;  // NaN reads outside
  // Clamped in double because float cannot hold INT32_MAX exactly; huge coordinates still land
  // outside the bitmap.
  return int32_t(std::clamp(double(v), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

void TCustomResampler::Assign(const TPersistent* source) {
  // Same dynamic class: nothing to copy. Anything else, null included, goes to the base Assign.
  if (source != nullptr && typeid(*source) == typeid(*this)) return;
  TPersistent::Assign(source);
}

TColor32 TNearestResampler::GetSampleFloat(const TSampledPixels& src, float x, float y) const {
  // Rounds half up: x 2.5 reads column 3, 2.49 column 2, -0.5 column 0.
  return src.PixelS(ClampToInt(std::floor(x + 0.5f)), ClampToInt(std::floor(y + 0.5f)));
}

TColor32 TLinearResampler::GetSampleFloat(const TSampledPixels& src, float x, float y) const {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t x0 = ClampToInt(fx), y0 = ClampToInt(fy);
  // At INT32_MAX the neighbour stays put rather than overflow.
  const int32_t x1 = x0 == INT32_MAX ? x0 : x0 + 1, y1 = y0 == INT32_MAX ? y0 : y0 + 1;
  // Weights in 1/256 steps.
  const uint32_t wx = uint32_t(std::lround((x - fx) * 256.0f)) & 0x1FF;
  const uint32_t wy = uint32_t(std::lround((y - fy) * 256.0f)) & 0x1FF;
  const TColor32 c00 = src.PixelS(x0, y0), c10 = src.PixelS(x1, y0);
  const TColor32 c01 = src.PixelS(x0, y1), c11 = src.PixelS(x1, y1);
  TColor32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto ch = [shift](TColor32 c) { return (c >> shift) & 0xFF; };
    const uint32_t top = ch(c00) * (256 - wx) + ch(c10) * wx;
    const uint32_t bottom = ch(c01) * (256 - wx) + ch(c11) * wx;
    // The four weights sum to 65536, so adding 32768 before the shift rounds; with c00 0, c10 255,
    // wx 128 and wy 0 the channel comes out 128.
    const uint32_t v = (top * (256 - wy) + bottom * wy + 32768) >> 16;
    // Each channel is capped at 255 before it is placed.
    result |= std::min(v, 255u) << shift;
  }
  return result;
}

std::unique_ptr<TCustomResampler> CreateResampler(std::string_view className) {
  // Names must match exactly, case included.
  if (className == "TNearestResampler") return std::make_unique<TNearestResampler>();
  if (className == "TLinearResampler") return std::make_unique<TLinearResampler>();
  if (className == "TDraftResampler") return std::make_unique<TDraftResampler>();
  return nullptr;
}

const std::vector<std::string>& ResamplerClassNames() {
  static const std::vector<std::string> names = {"TNearestResampler", "TLinearResampler",
                                                 "TDraftResampler"};
  return names;
}

}  // namespace kv::imaging
