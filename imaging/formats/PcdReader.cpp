// The Photo-CD reader.
#include "imaging/formats/PcdReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {

// The header length that the checks read. CanLoad peeks one byte more, so a file that ends right
// at the header is refused.
constexpr int64_t kPcdHeader = 6144;
// Start offsets of the base image at resolutions 0, 1 and 2, the ones ReadImageProperties reports
// as uncompressed.
constexpr uint64_t kPcdBaseOffsets[3] = {0x2000, 0xB800, 0x30000};

bool PcdOverview(const std::string& h) { return h.compare(0, 7, "PCD_OPA") == 0; }
bool PcdImage(const std::string& h) { return h.size() > 2050 && h.compare(2048, 3, "PCD") == 0; }

}  // namespace

bool TPCDReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, kPcdHeader + 1);
  return int64_t(h.size()) > kPcdHeader && (PcdOverview(h) || PcdImage(h));
}

bool TPCDReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, kPcdHeader);
  if (int64_t(h.size()) < kPcdHeader || !(PcdOverview(h) || PcdImage(h))) return false;
  // Overview files always report resolution 0, and other indexes stop at 5. Each step doubles both
  // sides: index 2 gives 768 by 512, or 512 by 768 when the rotation bits are 1 or 3.
  const uint32_t resolution = PcdOverview(h) ? 0 : std::min<uint32_t>(index, 5);
  const uint32_t rotation = uint8_t(h[3586]) & 3;
  TImageProperties& p = imageProperties_;
  p.Width = 192u << resolution;
  p.Height = 128u << resolution;
  if (rotation == 1 || rotation == 3) std::swap(p.Width, p.Height);
  p.ColorScheme = csPhotoYCC;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.BitsPerPixel = 24;
  p.Compression = resolution < 3 ? ctNone : ctPCDHuffmann;
  p.Version = LoadU16BE(h.data() + 10);
  return true;
}

void TPCDReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  // Decoding always reads resolution 2 from 0x30000: 768 by 512 pixels, or 768 × 512 × 3 / 2 =
  // 589824 bytes at 1.5 bytes per pixel.
  const uint32_t index = 2;
  if (!ReadImageProperties(stream, index)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  const std::string h = in.Bytes(kPcdHeader);
  if (PcdOverview(h)) NotSupported("Overview files are", kFormatName);
  const uint32_t rotation = uint8_t(h[3586]) & 3;
  const uint32_t w = 192u << index, height = 128u << index;  // as stored, before turning
  const std::string data = in.BytesAt(kPcdBaseOffsets[index], uint64_t(w) * height * 3 / 2);
  TColorManager& cm = ColorManager();
  cm.SourceOptions = 0;
  cm.TargetOptions = 0;
  cm.SetSourceColorScheme(csPhotoYCC);
  cm.SetSourceBitsPerSample(8);
  cm.SetSourceSamplesPerPixel(3);
  cm.SetTargetColorScheme(csBGR);
  cm.SetTargetBitsPerSample(8);
  cm.SetTargetSamplesPerPixel(3);
  const bool turned = rotation == 1 || rotation == 3;
  pixels.Recycle(int(turned ? height : w), int(turned ? w : height), pf24bit);
  std::vector<uint8_t> ycc(size_t(w) * 3), bgr(size_t(w) * 3);
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    // Each pair of rows: two luma rows, then the pair's half-width chroma rows.
    const uint8_t* pair = Bytes(data) + uint64_t(y / 2) * w * 3;
    const uint8_t* luma = pair + uint64_t(y & 1) * w;
    const uint8_t* c1 = pair + 2 * uint64_t(w);
    const uint8_t* c2 = c1 + w / 2;
    for (uint32_t x = 0; x < w; ++x) {
      ycc[3 * x] = luma[x];
      ycc[3 * x + 1] = c1[x / 2];
      ycc[3 * x + 2] = c2[x / 2];
    }
    cm.ConvertRow({ycc.data()}, bgr.data(), w);
    for (uint32_t x = 0; x < w; ++x) {
      // Rotation 1 turns the picture a quarter left, 3 a quarter right, 2 half a turn.
      uint32_t tx = x, ty = y;
      // With rotation 1, source (x, y) lands at (y, w-1-x). For x = 0, y = 0 that is the
      // bottom-left pixel, so the first source row fills the left column from the bottom up.
      if (rotation == 1) {
        tx = y;
        ty = w - 1 - x;
      } else if (rotation == 2) {
        tx = w - 1 - x;
        ty = height - 1 - y;
      } else if (rotation == 3) {
        tx = height - 1 - y;
        ty = x;
      }
      std::memcpy(pixels.ScanLine(int(ty)) + 3 * uint64_t(tx), bgr.data() + 3 * x, 3);
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
