// The Photoshop reader.
#include "imaging/formats/PsdReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {

// The most bytes one byte of PackBits data unpacks to.
constexpr uint64_t kPackBitsMostPerByte = 64;
constexpr uint64_t kPsdHeaderSize = 26;

// The header's fields, big-endian like every number of the file.
struct TPsdHeader {
  uint32_t Channels = 0, Height = 0, Width = 0, Depth = 0, Mode = 0;
};

// The header, read through its own range; false when it is not this format's.
bool ReadPsdHeader(TByteReader& in, TPsdHeader& h) {
  if (in.Left() < kPsdHeaderSize) return false;
  TByteReader header = in.Sub(kPsdHeaderSize);
  if (header.Bytes(4) != "8BPS" || header.U16BE() != 1) return false;
  header.Skip(6);  // reserved
  h.Channels = header.U16BE();
  h.Height = header.U32BE();
  h.Width = header.U32BE();
  h.Depth = header.U16BE();
  h.Mode = header.U16BE();
  return true;
}

}  // namespace

bool TPSDReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, int64_t(kPsdHeaderSize));
  TByteReader in(h.data(), h.size());
  TPsdHeader header;
  return ReadPsdHeader(in, header);
}

bool TPSDReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, int64_t(kPsdHeaderSize));
  TByteReader in(h.data(), h.size());
  TPsdHeader header;
  if (!ReadPsdHeader(in, header)) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  p.Version = 1;
  const uint32_t channels = header.Channels, depth = header.Depth, mode = header.Mode;
  p.Height = header.Height;
  p.Width = header.Width;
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
  TPsdHeader header;
  if (!ReadPsdHeader(in, header)) Invalid(kFormatName);
  const uint32_t channels = header.Channels, depth = header.Depth, mode = header.Mode;
  const uint32_t w = header.Width, height = header.Height;
  CheckSize(w, height, kFormatName);
  const bool bitmapMode = mode == 0;
  if (bitmapMode != (depth == 1))
    NotSupported(std::to_string(depth) + "-bit samples in this mode are", kFormatName);
  // Three sections, each led by its length: the colour mode's data, the image resources and the
  // layers and masks; the merged image follows them.
  const std::string modeData = in.Sub(in.U32BE()).Rest();
  in.Sub(in.U32BE());  // image resources
  in.Sub(in.U32BE());  // layers and masks
  const uint32_t compression = in.U16BE();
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
    // The packed length of every row of every channel, channel after channel; those of the
    // channels used are kept.
    TByteReader table = in.Sub(uint64_t(height) * channels * 2);
    std::vector<uint16_t> counts(size_t(uint64_t(used) * height));
    for (uint16_t& count : counts) count = table.U16BE();
    // The rows of the channels used must lie in the file and be able to fill the picture (a
    // packed byte gives at most 64 bytes: a two-byte run gives 128). Row counts that claim a
    // picture their data cannot fill are found here, before its memory is taken for it.
    uint64_t packedBytes = 0;
    for (const uint16_t count : counts) packedBytes += count;
    if (packedBytes > in.Left() || packedBytes * kPackBitsMostPerByte < rowBytes * height * used)
      ReadError(kFormatName);
    for (uint32_t c = 0; c < used; ++c) {
      // Rows of earlier channels are skipped by their counts.
      std::string& plane = planes[c];
      plane.assign(size_t(rowBytes * height), '\0');
      for (uint32_t y = 0; y < height; ++y) {
        const std::string packed = in.Bytes(counts[size_t(uint64_t(c) * height + y)]);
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
