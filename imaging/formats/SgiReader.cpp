// The SGI reader.
#include "imaging/formats/SgiReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

// Reads SGI images, whose 512-byte header gives the magic number, the storage kind, the bytes per
// channel and the dimensions. ReadImageProperties records these values. Decode gathers every
// channel's rows, taken raw in file order or run-length decoded through start and length tables.
// It then turns the rows upright and writes grey, BGR or BGRA pixels, keeping one byte per sample.
bool TSGIReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 513);
  if (h.size() <= 512) return false;
  const uint8_t* b = Bytes(h);
  const uint32_t dimension = LoadU16BE(b + 4);
  return LoadU16BE(b) == 474 && (b[3] == 1 || b[3] == 2) && dimension >= 1 && dimension <= 3;
}

bool TSGIReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 512);
  if (h.size() < 512 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  if (LoadU16BE(b) != 474 || !(b[3] == 1 || b[3] == 2) || b[2] > 1) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  p.Width = LoadU16BE(b + 6);
  // Dimension 1 is a single row; a dimension of 2 or less has one channel, and dimension 3 takes
  // the channel count from offset 10.
  p.Height = LoadU16BE(b + 4) == 1 ? 1 : LoadU16BE(b + 8);
  const uint32_t z = LoadU16BE(b + 4) <= 2 ? 1 : LoadU16BE(b + 10);
  p.BitsPerSample = uint8_t(8 * b[3]);
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(z, 255));
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(p.BitsPerSample * z, 255));
  // Any channel count other than three or four is marked indexed; Decode shows the first channel
  // of one or two through a grey palette and refuses more than four.
  p.ColorScheme = z == 3 ? csRGB : z == 4 ? csRGBA : csIndexed;
  p.HasAlpha = z == 4;
  p.Compression = b[2] == 1 ? ctRLE : ctNone;
  return p.Width > 0 && p.Height > 0 && z > 0;
}

void TSGIReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  const std::string header = in.Bytes(512);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const uint32_t z = imageProperties_.SamplesPerPixel, bpc = imageProperties_.BitsPerSample / 8;
  // Checked before any row is read, since the pixel loop uses at most four channels.
  if (z > 4) NotSupported(std::to_string(z) + " channels are", kFormatName);
  const uint64_t rowBytes = uint64_t(w) * bpc;
  // Every channel's rows, bottom row first.
  std::vector<std::string> rows(size_t(z) * height);
  if (imageProperties_.Compression == ctRLE) {
    // The whole file, read through ranges: the tables of each row's place and length, then
    // each row where they say.
    const std::string bytes = in.BytesAt(0, uint64_t(in.Size()));
    TByteReader file(bytes.data(), bytes.size(), FormatRules(kFormatName));
    // Both tables hold one 32-bit entry per row per channel, channel by channel: with height 100
    // and three channels, each table is 1200 bytes, and channel 1's row 5 is entry 105.
    const uint64_t tableBytes = uint64_t(height) * z * 4;
    file.Seek(512);
    TByteReader starts = file.Sub(tableBytes);
    TByteReader lengths = file.Sub(tableBytes);
    for (uint64_t i = 0; i < uint64_t(height) * z; ++i) {
      const uint32_t at = starts.U32BE(), length = lengths.U32BE();
      // Offsets count from the file's start, so rows may lie anywhere and in any order.
      file.Seek(at);
      TByteReader packed = file.Sub(length);
      std::string& row = rows[size_t(i)];
      // Zero-filled to full length, so a short run leaves zeros at the row's end.
      row.assign(size_t(rowBytes), '\0');
      const uint8_t* src = packed.View(length);
      auto* dst = reinterpret_cast<uint8_t*>(row.data());
      TSGIRLEDecoder(int(bpc * 8)).Decode(src, dst, int64_t(length), int64_t(rowBytes));
    }
  } else {
    // Uncompressed rows follow the header in the same channel-major, bottom-first order that the
    // tables index.
    for (std::string& row : rows) row = in.Bytes(rowBytes);
  }
  const TPixelFormat format = z >= 4 ? pf32bit : z == 3 ? pf24bit : pf8bit;
  pixels.Recycle(int(w), int(height), format);
  if (format == pf8bit) pixels.SetPalette(GreyPalette(256));
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t fileRow = height - 1 - y;
    uint8_t* dst = pixels.ScanLine(int(y));
    auto sample = [&](uint32_t channel, uint32_t x) {
      // Sixteen-bit samples are big-endian, so the first byte of each pair is the high byte.
      return uint8_t(rows[size_t(channel) * height + fileRow][size_t(x) * bpc]);  // high byte
    };
    for (uint32_t x = 0; x < w; ++x) {
      if (format == pf8bit) {
        dst[x] = sample(0, x);
      } else {
        const unsigned out = format == pf32bit ? 4 : 3;
        dst[out * x] = sample(2, x);
        dst[out * x + 1] = sample(1, x);
        dst[out * x + 2] = sample(0, x);
        if (out == 4) dst[out * x + 3] = sample(3, x);
      }
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
