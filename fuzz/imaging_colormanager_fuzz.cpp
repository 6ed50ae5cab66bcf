// Drives the colour manager with a scheme, sizes, options, mask and pixel count taken from the
// input, and converts the rest of the input as one row into a buffer sized the way an image
// reader sizes it (samples per pixel times bits per sample). The manager must either refuse
// the set-up with its error or stay inside both rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/formats/ColorManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kv::imaging;
  if (size < 11) return 0;
  TColorManager cm;
  try {
    cm.SetSourceColorScheme(TColorScheme(data[0] % 13));
    cm.SetTargetColorScheme(TColorScheme(data[1] % 13));
    cm.SetSourceBitsPerSample(uint8_t(data[2] % 17));
    cm.SetTargetBitsPerSample(uint8_t(data[3] % 17));
    cm.SetSourceSamplesPerPixel(uint8_t(data[4] % 5));
    cm.SetTargetSamplesPerPixel(uint8_t(data[5] % 5));
    cm.SourceOptions = data[6];
    cm.TargetOptions = data[7];
    if (data[8] & 1) cm.SetGamma(float(data[8]) / 64, float(data[9]) / 64);
  } catch (const EColorConversionError&) {
    return 0;
  }
  const uint8_t mask = data[9];
  const uint32_t count = uint32_t(data[10]) + 1;
  const bool planar = data[8] & 2;
  data += 11;
  size -= 11;
  const size_t sourceBits = size_t(count) * cm.SourceSamplesPerPixel() * cm.SourceBitsPerSample();
  const size_t planeBytes = (size_t(count) * cm.SourceBitsPerSample() + 7) / 8;
  std::vector<std::vector<uint8_t>> planes;
  if (planar) {
    for (int p = 0; p < cm.SourceSamplesPerPixel(); ++p) planes.emplace_back(planeBytes);
  } else {
    planes.emplace_back((sourceBits + 7) / 8);
  }
  for (auto& plane : planes) {
    const size_t n = std::min(plane.size(), size);
    std::memcpy(plane.data(), data, n);
  }
  std::vector<const void*> source;
  for (auto& plane : planes) source.push_back(plane.data());
  std::vector<uint8_t> target(
      (size_t(count) * cm.TargetSamplesPerPixel() * cm.TargetBitsPerSample() + 7) / 8);
  try {
    cm.ConvertRow(source, target.data(), count, mask);
  } catch (const EColorConversionError&) {
  }
  return 0;
}
