// The portable map reader.
#include "imaging/formats/PpmReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"

namespace kv::imaging {

using namespace reading;

namespace {

// The name given to read errors and the byte rules. The property and size checks use kFormatName.
constexpr const char* kPpmReadName = "PPM";

// Tokens of a portable map's header: "#" starts a comment that runs to the end of the line.
class TPnmText {
 public:
  explicit TPnmText(const std::string& data) : d_(data) {}
  // Skips space and comments, then needs a digit. More digits than fit are held at UINT32_MAX, so
  // "99999999999" gives 4294967295. At the end or at a non-digit it gives false and stays on that
  // character.
  bool Number(uint32_t& value) {
    SkipSpace();
    if (at_ >= d_.size() || d_[at_] < '0' || d_[at_] > '9') return false;
    uint64_t v = 0;
    while (at_ < d_.size() && d_[at_] >= '0' && d_[at_] <= '9') {
      v = std::min<uint64_t>(v * 10 + uint64_t(d_[at_] - '0'), UINT32_MAX);
      ++at_;
    }
    value = uint32_t(v);
    return true;
  }
  // One bit of a plain bitmap: digits need no space between them.
  bool Bit(uint32_t& value) {
    SkipSpace();
    if (at_ >= d_.size() || (d_[at_] != '0' && d_[at_] != '1')) return false;
    value = uint32_t(d_[at_++] - '0');
    return true;
  }
  void SkipSpace() {
    while (at_ < d_.size()) {
      const char c = d_[at_];
      // The comment stops before its line end, which the next pass skips as space.
      if (c == '#') {
        while (at_ < d_.size() && d_[at_] != '\n' && d_[at_] != '\r') ++at_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++at_;
      } else {
        break;
      }
    }
  }
  size_t At() const { return at_; }
  void Advance(size_t n) { at_ += n; }

 private:
  // Only a reference is kept, so the string must outlive the tokenizer.
  const std::string& d_;
  size_t at_ = 0;
};

}  // namespace

bool TPPMReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 3);
  // P1 to P3 are plain text and P4 to P6 binary. A third byte must also be there.
  return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6';
}

bool TPPMReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  // The header must lie in the first 4096 bytes. Comments that push it past them leave a number
  // missing and the file refused.
  const std::string h = Peek(stream, 4096);
  TPnmText text(h);
  text.Advance(2);
  const char kind = h[1];
  uint32_t w = 0, height = 0, maxValue = 1;
  if (!text.Number(w) || !text.Number(height)) return false;
  // Bitmaps have no largest value, and other kinds need one from 1 to 65535.
  if (kind != '1' && kind != '4' && (!text.Number(maxValue) || maxValue == 0 || maxValue > 65535))
    return false;
  TImageProperties& p = imageProperties_;
  p.Width = w;
  p.Height = height;
  p.Version = uint32_t(kind - '0');
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  // A largest value of 255 keeps 8 bits, and 256 and up give 16.
  p.BitsPerSample = bitmap ? 1 : maxValue > 255 ? 16 : 8;
  p.SamplesPerPixel = colour ? 3 : 1;
  p.BitsPerPixel = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
  p.ColorScheme = colour ? csRGB : csG;
  p.Compression = ctNone;
  // A zero size still fills the properties but returns false.
  return w > 0 && height > 0;
}

void TPPMReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kPpmReadName));
  // Holds the whole map from where the stream stands, so data[1] is the kind digit.
  const std::string data = in.Rest();
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const char kind = data[1];
  TPnmText text(data);
  text.Advance(2);
  uint32_t skip, maxValue = 1;
  // Width and height are already known, and these reads only pass over them.
  text.Number(skip);
  text.Number(skip);
  if (kind != '1' && kind != '4') text.Number(maxValue);
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  const bool binary = kind >= '4';
  const unsigned samples = colour ? 3 : 1, sampleBytes = maxValue > 255 ? 2 : 1;
  size_t at = text.At() + 1;  // one white-space character ends the header of a binary map
  // A P4 row of 10 pixels is 2 bytes. A P6 row of 10 pixels with a largest value of 65535 is 10 *
  // 3 * 2 = 60 bytes.
  const uint64_t binaryRow = bitmap ? (uint64_t(w) + 7) / 8 : uint64_t(w) * samples * sampleBytes;
  pixels.Reset(int(w), int(height), bitmap ? pf1bit : colour ? pf24bit : pf8bit);
  if (bitmap) {
    auto table = std::make_shared<TLogPalette>();
    table->Entries = {{255, 255, 255, 0}, {0, 0, 0, 0}};  // 1 is black
    pixels.SetPalette(table);
  } else if (!colour) {
    pixels.SetPalette(GreyPalette(256));
  }
  // Rounds to the nearest byte and holds values above the largest. With 15, a value of 7 gives
  // (1785 + 7) / 15 = 119.
  auto scale = [&](uint32_t v) {
    return uint8_t((uint64_t(std::min(v, maxValue)) * 255 + maxValue / 2) / maxValue);
  };
  std::vector<uint32_t> values(size_t(w) * samples);
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = pixels.ScanLine(int(y));
    if (binary) {
      // A row the data cannot hold is a read error. The first test keeps the subtraction from
      // wrapping.
      if (at > data.size() || data.size() - at < binaryRow) ReadError(kPpmReadName);
      const uint8_t* src = Bytes(data) + at;
      at += size_t(binaryRow);
      if (bitmap) {
        // Binary bitmap rows already match the buffer, with the first pixel in the highest bit and
        // bits meaning what the palette above gives them.
        std::memcpy(dst, src, size_t(binaryRow));
      } else {
        for (size_t i = 0; i < values.size(); ++i)
          values[i] = sampleBytes == 2 ? LoadU16BE(src + 2 * i) : src[i];
      }
    } else {
      for (uint32_t& v : values)
        if (!(bitmap ? text.Bit(v) : text.Number(v))) ReadError(kPpmReadName);
      if (bitmap)
        for (uint32_t x = 0; x < w; ++x)
          if (values[x]) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    if (!bitmap) {
      for (uint32_t x = 0; x < w; ++x) {
        if (colour) {
          // The file's red, green, blue are stored blue, green, red.
          dst[3 * x] = scale(values[3 * x + 2]);
          dst[3 * x + 1] = scale(values[3 * x + 1]);
          dst[3 * x + 2] = scale(values[3 * x]);
        } else {
          dst[x] = scale(values[x]);
        }
      }
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
