// The RLA reader.
#include "imaging/formats/RlaReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {

// Reads RLA files from a fixed 740-byte header that gives the window, the channel and matte counts
// and the depth. ReadImageProperties turns that header into properties. Decode checks those
// properties again, then follows a table of row offsets to each channel's run-length record and
// lays the rows out as grey or BGR(A) scan lines.
constexpr int kRlaHeader = 740;

struct TRlaHeader {
  int32_t left, right, bottom, top;
  uint32_t channels, mattes, channelBits;
  std::string channelName;
};

// Fills r from at least 740 bytes and accepts only an rgb or xyz channel name, a window with right
// not below left and top not below bottom, one or three colour channels and at most one matte.
bool ParseRla(const std::string& h, TRlaHeader& r) {
  if (h.size() < size_t(kRlaHeader)) return false;
  const uint8_t* b = Bytes(h);
  r.left = int16_t(LoadU16BE(b + 8));
  r.right = int16_t(LoadU16BE(b + 10));
  r.bottom = int16_t(LoadU16BE(b + 12));
  r.top = int16_t(LoadU16BE(b + 14));
  r.channels = LoadU16BE(b + 20);
  r.mattes = LoadU16BE(b + 22);
  r.channelBits = LoadU16BE(b + 658);
  // The name is the bytes from offset 580 up to the first zero, or 32 bytes, whichever comes
  // first.
  r.channelName = std::string(h.c_str() + 580, strnlen(h.c_str() + 580, 32));
  return (r.channelName == "rgb" || r.channelName == "xyz") && r.right >= r.left &&
         r.top >= r.bottom && (r.channels == 1 || r.channels == 3) && r.mattes <= 1;
}

}  // namespace

bool TRLAReader::CanLoad(TStream& stream) {
  TRlaHeader r;
  const std::string h = Peek(stream, kRlaHeader + 1);
  // Needs at least one byte past the header, so a file that holds only a header is not claimed.
  return h.size() > size_t(kRlaHeader) && ParseRla(h, r);
}

bool TRLAReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  TRlaHeader r;
  if (index != 0 || !ParseRla(Peek(stream, kRlaHeader), r)) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  // Left 0 and right 639 give 640 columns; the checks in ParseRla keep the difference from going
  // negative.
  p.Width = uint32_t(r.right - r.left + 1);
  p.Height = uint32_t(r.top - r.bottom + 1);
  p.BitsPerSample = uint8_t(std::min<uint32_t>(r.channelBits, 255));
  p.SamplesPerPixel = uint8_t(r.channels + r.mattes);
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(r.channelBits * p.SamplesPerPixel, 255));
  p.ColorScheme = r.channels == 1 ? csG : r.mattes ? csRGBA : csRGB;
  p.HasAlpha = r.mattes != 0;
  p.Compression = ctRLE;
  return true;
}

void TRLAReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  TRlaHeader r;
  ParseRla(in.Bytes(kRlaHeader), r);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  if (r.channelBits != 8)
    NotSupported(std::to_string(r.channelBits) + "-bit channels are", kFormatName);
  // The whole file, read through ranges: the table of each row's place, then each row's record
  // of every channel (its length, then its packed bytes).
  const std::string bytes = in.BytesAt(0, uint64_t(in.Size()));
  TByteReader file(bytes.data(), bytes.size(), FormatRules(kFormatName));
  file.Seek(kRlaHeader);
  // One 32-bit big-endian offset for each row, counted from the file's start, right after the
  // header.
  TByteReader table = file.Sub(uint64_t(height) * 4);
  const uint32_t planes = r.channels + r.mattes;
  const TPixelFormat format = r.channels == 1 ? pf8bit : r.mattes ? pf32bit : pf24bit;
  pixels.Recycle(int(w), int(height), format);
  if (format == pf8bit) pixels.SetPalette(GreyPalette(256));
  std::vector<std::vector<uint8_t>> channel(planes, std::vector<uint8_t>(w));
  TRowProgress progress(*this, height);
  for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
    file.Seek(table.U32BE());
    for (uint32_t c = 0; c < planes; ++c) {
      // Each channel's record is a 16-bit length followed by that many packed bytes; the
      // sub-reader keeps decoding within them.
      TByteReader record = file.Sub(file.U16BE());
      // Zeroed first, so pixels that a short record does not reach stay zero.
      std::fill(channel[c].begin(), channel[c].end(), 0);
      const uint8_t* src = record.View(record.Size());
      uint8_t* dst = channel[c].data();
      TRLADecoder().Decode(src, dst, int64_t(record.Size()), w);
    }
    const uint32_t y = height - 1 - fileRow;  // the first row stored is the bottom one
    uint8_t* out = pixels.ScanLine(int(y));
    for (uint32_t x = 0; x < w; ++x) {
      if (format == pf8bit) {
        out[x] = channel[0][x];
        continue;
      }
      const unsigned n = format == pf32bit ? 4 : 3;
      // Channel 0 is red, so it goes last in the blue-green-red order of the scan line; the matte
      // becomes the fourth byte.
      out[n * x] = channel[2][x];
      out[n * x + 1] = channel[1][x];
      out[n * x + 2] = channel[0][x];
      if (n == 4) out[n * x + 3] = channel[3][x];
    }
    progress.Row(fileRow);
  }
  progress.End();
}

}  // namespace kv::imaging
