// The Photoshop reader.
#include "imaging/formats/PsdReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {

// The most bytes one byte of PackBits data unpacks to.
constexpr uint64_t kPackBitsMostPerByte = 64;

}  // namespace

bool TPSDReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 26);
  return h.size() == 26 && h.compare(0, 4, "8BPS") == 0 && Be16(Bytes(h) + 4) == 1;
}

bool TPSDReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 26);
  const uint8_t* b = Bytes(h);
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  p.Version = 1;
  const uint32_t channels = Be16(b + 12), depth = Be16(b + 22), mode = Be16(b + 24);
  p.Height = Be32(b + 14);
  p.Width = Be32(b + 18);
  p.BitsPerSample = uint8_t(std::min<uint32_t>(depth, 255));
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(channels, 255));
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(depth * channels, 255));
  static constexpr TColorScheme kModes[10] = {csIndexed, csG,       csIndexed, csRGB, csCMYK,
                                              csUnknown, csUnknown, csUnknown, csG,   csCIELab};
  p.ColorScheme = mode < 10 ? kModes[mode] : csUnknown;
  if (p.ColorScheme == csRGB && channels >= 4) p.ColorScheme = csRGBA;
  p.HasAlpha = p.ColorScheme == csRGBA;
  return p.Width > 0 && p.Height > 0 && channels > 0 && (depth == 1 || depth == 8 || depth == 16) &&
         p.ColorScheme != csUnknown;
}

void TPSDReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  const std::string header = in.Bytes(26);
  const uint8_t* b = Bytes(header);
  const uint32_t channels = Be16(b + 12), depth = Be16(b + 22), mode = Be16(b + 24);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const bool bitmapMode = mode == 0;
  if (bitmapMode != (depth == 1))
    NotSupported(std::to_string(depth) + "-bit samples in this mode are", kFormatName);
  const std::string modeData = in.Bytes(Be32(Bytes(in.Bytes(4))));
  in.Bytes(Be32(Bytes(in.Bytes(4))));  // image resources
  in.Bytes(Be32(Bytes(in.Bytes(4))));  // layers and masks
  const uint32_t compression = Be16(Bytes(in.Bytes(2)));
  if (compression > 1)
    NotSupported("The compression scheme is " + std::to_string(compression), kFormatName);
  HPALETTE palette;
  unsigned used = 1;
  TPixelFormat format = pf8bit;
  switch (mode) {
    case 0: {
      format = pf1bit;
      auto table = std::make_shared<TLogPalette>();
      table->Entries = {{255, 255, 255, 0}, {0, 0, 0, 0}};  // 1 is black
      palette = table;
      break;
    }
    case 2: {
      if (modeData.size() < 768) BadPalette(kFormatName);
      auto table = std::make_shared<TLogPalette>();
      for (int i = 0; i < 256; ++i)
        table->Entries.push_back({uint8_t(modeData[size_t(i)]), uint8_t(modeData[size_t(256 + i)]),
                                  uint8_t(modeData[size_t(512 + i)]), 0});
      palette = table;
      break;
    }
    case 1:
    case 8:
      palette = GreyPalette(256);
      break;
    case 3:
      if (channels < 3) Invalid(kFormatName);
      used = channels >= 4 ? 4 : 3;
      format = used == 4 ? pf32bit : pf24bit;
      break;
    case 4:
      if (channels < 4) Invalid(kFormatName);
      used = 4;
      format = pf24bit;
      break;
    default:
      NotSupported("Colour mode " + std::to_string(mode) + " is", kFormatName);
  }
  // The merged image: every channel's rows, plane after plane.
  const uint64_t rowBytes = (uint64_t(w) * depth + 7) / 8;
  std::vector<std::string> planes(used);
  if (compression == 1) {
    const std::string counts = in.Bytes(uint64_t(height) * channels * 2);
    // The rows of the channels used must lie in the file and be able to fill the picture (a
    // packed byte gives at most 64 bytes: a two-byte run gives 128). Row counts that claim a
    // picture their data cannot fill are found here, before its memory is taken for it.
    uint64_t packedBytes = 0;
    for (uint64_t row = 0; row < uint64_t(used) * height; ++row)
      packedBytes += Be16(Bytes(counts) + 2 * row);
    if (packedBytes > in.Left() || packedBytes * kPackBitsMostPerByte < rowBytes * height * used)
      ReadError(kFormatName);
    for (uint32_t c = 0; c < used; ++c) {
      // Rows of earlier channels are skipped by their counts.
      std::string& plane = planes[c];
      plane.assign(size_t(rowBytes * height), '\0');
      for (uint32_t y = 0; y < height; ++y) {
        const std::string packed = in.Bytes(Be16(Bytes(counts) + 2 * (uint64_t(c) * height + y)));
        const uint8_t* src = Bytes(packed);
        auto* dst = reinterpret_cast<uint8_t*>(plane.data()) + y * rowBytes;
        TPackbitsRLEDecoder().Decode(src, dst, int64_t(packed.size()), int64_t(rowBytes));
      }
    }
  } else {
    for (uint32_t c = 0; c < used; ++c) planes[c] = in.Bytes(rowBytes * height);
  }
  pixels.Recycle(int(w), int(height), format);
  pixels.SetPalette(palette);
  const unsigned step = depth == 16 ? 2 : 1;  // 16-bit samples: the high byte
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = pixels.ScanLine(int(y));
    auto sample = [&](uint32_t c, uint32_t x) {
      return uint8_t(planes[c][size_t(y * rowBytes + uint64_t(x) * step)]);
    };
    if (format == pf1bit) {
      std::memcpy(dst, planes[0].data() + y * rowBytes, size_t(rowBytes));
    } else if (format == pf8bit) {
      for (uint32_t x = 0; x < w; ++x) dst[x] = sample(0, x);
    } else if (mode == 4) {
      // Ink stored inverted: 255 is none.
      for (uint32_t x = 0; x < w; ++x) {
        const unsigned k = sample(3, x);
        dst[3 * x] = uint8_t(sample(2, x) * k / 255);
        dst[3 * x + 1] = uint8_t(sample(1, x) * k / 255);
        dst[3 * x + 2] = uint8_t(sample(0, x) * k / 255);
      }
    } else {
      const unsigned n = format == pf32bit ? 4 : 3;
      for (uint32_t x = 0; x < w; ++x) {
        dst[n * x] = sample(2, x);
        dst[n * x + 1] = sample(1, x);
        dst[n * x + 2] = sample(0, x);
        if (n == 4) dst[n * x + 3] = sample(3, x);
      }
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
