// The image library's PNG reader.
#include "imaging/formats/PngReader.h"

#include <cstring>

#include "imaging/png/PngDocument.h"
#include "platform/ByteWriter.h"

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
  pixels = ReadPngPixels(stream, true);
}

TPixelBuffer ReadPngPixels(TStream& stream, bool opaqueAs24) {
  // The one PNG decoder. The rows are decoded one at a time straight into the picture's store,
  // which is the one copy of its pixels; the image data is read from the stream as they need it.
  // The store is taken with the first row: data that cannot make one row takes none.
  TPixelBuffer out;
  int width = 0, height = 0;
  bool rgb = false;
  TPngDocument png;
  png.DecodeRowsFromStream(
      stream,
      [&](const TPngDocument& image) {
        width = image.Width();
        height = image.Height();
        rgb = opaqueAs24 && !image.HasAlpha();
      },
      [&](uint32_t y, uint32_t x0, uint32_t dx, uint32_t count, const uint32_t* argb) {
        if (out.Empty()) out = TPixelBuffer(width, height, rgb ? pf24bit : pf32bit);
        uint8_t* row = out.ScanLine(int(y));
        if (rgb) {
          for (uint32_t i = 0, x = x0; i < count; ++i, x += dx) {
            uint8_t* px = row + 3 * size_t(x);
            px[0] = uint8_t(argb[i]);
            px[1] = uint8_t(argb[i] >> 8);
            px[2] = uint8_t(argb[i] >> 16);
          }
        } else {
          for (uint32_t i = 0, x = x0; i < count; ++i, x += dx)
            StoreU32LE(row + 4 * size_t(x), argb[i]);
        }
      });
  return out;
}

}  // namespace kv::imaging
