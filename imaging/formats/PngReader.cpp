// The image library's PNG reader.
#include "imaging/formats/PngReader.h"

#include <cstring>

#include "imaging/png/PngDocument.h"

namespace kv::imaging {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

}  // namespace

bool TPNGReader::CanLoad(TStream& stream) {
  const int64_t at = stream.Position();
  char head[8] = {};
  const int64_t got = stream.Read(head, 8);
  stream.SetPosition(at);
  return got == 8 && std::memcmp(head, kPngSignature, 8) == 0;
}

bool TPNGReader::ReadImageProperties(TStream& stream, uint32_t index) {
  const int64_t at = stream.Position();
  // The chunks before the image data say all the record holds: the pixels are not decoded.
  TPngDocument png;
  try {
    png.LoadHeaderFromStream(stream);
  } catch (const Exception&) {
    stream.SetPosition(at);
    return false;
  }
  stream.SetPosition(at);
  if (index != 0) return false;
  const TChunkIHDR* h = png.Header();
  TImageProperties p;
  p.Width = h->Width;
  p.Height = h->Height;
  p.BitsPerSample = h->BitDepth;
  p.SamplesPerPixel = uint8_t(PngChannels(h->ColorType));
  p.BitsPerPixel = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
  static constexpr TColorScheme kSchemes[7] = {csG,  csUnknown, csRGB, csIndexed,
                                               csGA, csUnknown, csRGBA};
  p.ColorScheme = h->ColorType < 7 ? kSchemes[h->ColorType] : csUnknown;
  p.Interlaced = h->InterlaceMethod == 1;
  p.HasAlpha = png.HasAlpha();
  if (auto* gamma = png.Chunks().FindChunk<TChunkgAMA>())
    p.FileGamma = float(gamma->Gamma) / 100000;
  if (auto* phys = png.Chunks().FindChunk<TChunkpHYs>()) {
    p.XResolution = float(phys->PPUnitX);
    p.YResolution = float(phys->PPUnitY);
  }
  imageProperties_ = p;
  return true;
}

void TPNGReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  // The one PNG decoder.
  TPngDocument png;
  png.LoadFromStream(stream);
  const TChunkIHDR* h = png.Header();
  const bool alpha = png.HasAlpha();
  TPixelBuffer out(int(h->Width), int(h->Height), alpha ? pf32bit : pf24bit);
  for (uint32_t y = 0; y < h->Height; ++y) {
    const uint32_t* argb = h->Argb.data() + size_t(y) * h->Width;
    uint8_t* row = out.ScanLine(int(y));
    if (alpha) {
      std::memcpy(row, argb, size_t(h->Width) * 4);
      continue;
    }
    for (uint32_t x = 0; x < h->Width; ++x) {
      row[3 * x] = uint8_t(argb[x]);
      row[3 * x + 1] = uint8_t(argb[x] >> 8);
      row[3 * x + 2] = uint8_t(argb[x] >> 16);
    }
  }
  pixels = std::move(out);
}

}  // namespace kv::imaging
