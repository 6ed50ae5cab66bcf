// The PCX reader.
#include "imaging/formats/PcxReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {
constexpr const char* kPcxHeaderName = "PCX or SCR";
}

// Needs more than the 128-byte header, a first byte of 10 or 12, a version of 0, 2, 3 or 5, and an
// encoding byte of 0 or 1.
bool TPCXReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 129);
  if (h.size() <= 128) return false;
  const uint8_t* b = Bytes(h);
  return (b[0] == 10 || b[0] == 12) && (b[1] == 0 || b[1] == 2 || b[1] == 3 || b[1] == 5) &&
         b[2] <= 1;
}

bool TPCXReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 128);
  if (h.size() < 128 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  if (b[0] != 10 && b[0] != 205) return false;
  // The window's corners are inclusive, so xmin 0 and xmax 639 give a width of 640. A max below
  // its min is refused.
  const int32_t xmin = int32_t(LoadU16LE(b + 4)), ymin = int32_t(LoadU16LE(b + 6));
  const int32_t xmax = int32_t(LoadU16LE(b + 8)), ymax = int32_t(LoadU16LE(b + 10));
  if (xmax < xmin || ymax < ymin) return false;
  TImageProperties& p = imageProperties_;
  p.Version = b[1];
  p.Width = uint32_t(xmax - xmin + 1);
  p.Height = uint32_t(ymax - ymin + 1);
  p.SamplesPerPixel = b[65];
  p.BitsPerSample = b[3];
  // Bits per sample times planes, held to a byte. More than 8, as with 8 bits in 3 planes, makes
  // the picture RGB.
  p.BitsPerPixel = uint8_t(std::min(b[3] * b[65], 255));
  p.ColorScheme = p.BitsPerPixel > 8 ? csRGB : csIndexed;
  p.Compression = b[2] == 1 ? ctRLE : ctNone;
  p.XResolution = float(LoadU16LE(b + 12));
  p.YResolution = float(LoadU16LE(b + 14));
  return true;
}

void TPCXReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  // Fills imageProperties_, whose width and height are read below. A header it refuses stops the
  // decode.
  if (!ReadImageProperties(stream, 0)) Invalid(kPcxHeaderName);
  TByteReader in(stream, FormatRules(kFormatName));
  const std::string header = in.Bytes(128);
  const uint8_t* h = Bytes(header);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kPcxHeaderName);
  const unsigned bits = h[3], planes = h[65], bytesPerLine = LoadU16LE(h + 66);
  const bool layoutOk = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                        (bits == 1 && planes <= 4) || (bits == 8 && (planes == 3 || planes == 4));
  if (!layoutOk || planes == 0)
    NotSupported(std::to_string(planes) + " planes of " + std::to_string(bits) + " bits are",
                 kFormatName);
  // A line holds its pixels and at most a little padding.
  const uint64_t needed = (uint64_t(w) * bits + 7) / 8;
  // With 1 bit and a width of 640 the line needs 80 bytes, so a count from 80 to 96 is taken.
  if (bytesPerLine < needed || bytesPerLine > needed + 16) Invalid(kPcxHeaderName);
  // Each line holds its planes one after another, each bytesPerLine long.
  const uint64_t lineBytes = uint64_t(bytesPerLine) * planes, total = lineBytes * height;
  std::string data;
  uint64_t dataEnd = 128 + total;  // where the pixel data ends in the file
  if (h[2] == 1) {
    const std::string packed = in.Rest();
    // Two bytes give at most a run of 63: data too short to fill the picture is found here,
    // before the picture's memory is taken for it.
    if (total > uint64_t(packed.size()) / 2 * 63 + packed.size() % 2) ReadError(kFormatName);
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    // The decoder moves src and dst as it goes, and both are read back below.
    TPCXRLEDecoder().Decode(src, dst, int64_t(packed.size()), int64_t(total));
    // Runs that end before the last line is full: the file was cut short.
    if (dst != Bytes(data) + total) ReadError(kFormatName);
    // The packed bytes the runs used end the pixel data, so a colour table is looked for from
    // there.
    dataEnd = 128 + uint64_t(src - Bytes(packed));
  } else {
    data = in.Bytes(total);
  }
  HPALETTE palette;
  TPixelFormat format = pf24bit;
  if (bits == 8 && planes == 1) {
    format = pf8bit;
    palette = GreyPalette(256);
    // A colour table begun after the pixels but cut short would leave the picture grey.
    if (const uint64_t after = uint64_t(in.Size()) - dataEnd;
        after > 0 && after < 769 && uint8_t(in.BytesAt(dataEnd, 1)[0]) == 12)
      ReadError(kFormatName);
    // The 256-colour table closes the file: a 12, then 768 bytes.
    if (in.Size() >= 128 + 769) {
      const std::string tail = in.BytesAt(uint64_t(in.Size()) - 769, 769);
      // Without the 12 mark the grey table stays.
      if (uint8_t(tail[0]) == 12) {
        auto table = std::make_shared<TLogPalette>();
        for (int i = 0; i < 256; ++i)
          table->Entries.push_back({uint8_t(tail[size_t(1 + 3 * i)]),
                                    uint8_t(tail[size_t(2 + 3 * i)]),
                                    uint8_t(tail[size_t(3 + 3 * i)]), 0});
        palette = table;
      }
    }
  } else if (bits == 1 && planes == 1) {
    format = pf1bit;
    palette = GreyPalette(2);
  } else if (bits * planes <= 4) {
    // Two-bit indexes in one plane, 4-bit ones, or 1 bit in two to four planes take the header's
    // 16-entry table at bytes 16 to 63.
    format = pf4bit;
    auto table = std::make_shared<TLogPalette>();
    for (int i = 0; i < 16; ++i)
      table->Entries.push_back({h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i], 0});
    palette = table;
  } else if (planes == 4) {
    format = pf32bit;
  }
  pixels.Reset(int(w), int(height), format);
  pixels.SetPalette(palette);
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = Bytes(data) + y * lineBytes;
    uint8_t* dst = pixels.ScanLine(int(y));
    // These layouts already match the buffer's row: one plane, with the first pixel in the highest
    // bits.
    if (format == pf8bit || format == pf1bit || (format == pf4bit && bits == 4)) {
      std::memcpy(dst, line, size_t((uint64_t(w) * bits + 7) / 8));
    } else if (format == pf4bit) {
      // Index bits from each plane (plane 0 the lowest), or 2-bit indexes widened to 4.
      for (uint32_t x = 0; x < w; ++x) {
        unsigned v = 0;
        if (bits == 2) {
          // Pixel 5 lies in byte 1, at shift 6 - 2 * 1 = 4.
          v = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        } else {
          for (unsigned p = 0; p < planes; ++p)
            v |= unsigned((line[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
        }
        // An even x fills the high nibble and an odd x the low one.
        dst[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
      }
    } else {
      const unsigned out = format == pf32bit ? 4 : 3;
      for (uint32_t x = 0; x < w; ++x) {
        // The planes come red, green, blue (then alpha), and the buffer takes blue, green, red
        // (then alpha).
        dst[out * x] = line[2 * bytesPerLine + x];
        dst[out * x + 1] = line[bytesPerLine + x];
        dst[out * x + 2] = line[x];
        if (out == 4) dst[out * x + 3] = line[3 * bytesPerLine + x];
      }
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
