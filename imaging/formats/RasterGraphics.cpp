// The further raster readers.
#include "imaging/formats/RasterGraphics.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/TiffGraphic.h"
#include "platform/Paths.h"

namespace kv::imaging {

namespace {

constexpr const char* kProgressText = "Transfering...";

[[noreturn]] void Invalid(const char* format) { throw EInvalidGraphic(InvalidFormatMessage(format)); }
[[noreturn]] void ReadError(const char* format) { throw EInvalidGraphic(StreamReadMessage(format)); }
[[noreturn]] void BadPalette(const char* format) { throw EInvalidGraphic(InvalidPaletteMessage(format)); }
[[noreturn]] void NotSupported(const std::string& what, const char* format) {
  throw EInvalidGraphic(NotSupportedMessage(what, format));
}

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Reads from a stream with every count checked against what it holds; offsets are from `base`.
class TReader {
 public:
  TReader(TStream& stream, const char* format)
      : s_(stream), format_(format), base_(stream.Position()), end_(stream.Size()) {}
  int64_t Base() const { return base_; }
  int64_t Left() { return std::max<int64_t>(0, end_ - s_.Position()); }
  int64_t Size() const { return end_ - base_; }
  std::string Take(uint64_t n) {
    if (n > uint64_t(Left())) ReadError(format_);
    std::string out(size_t(n), '\0');
    if (n != 0 && s_.Read(out.data(), int64_t(n)) != int64_t(n)) ReadError(format_);
    return out;
  }
  std::string At(uint64_t offset, uint64_t n) {
    if (offset > uint64_t(Size())) ReadError(format_);
    s_.SetPosition(base_ + int64_t(offset));
    return Take(n);
  }
  std::string Rest() { return Take(uint64_t(Left())); }
  void Seek(uint64_t offset) {
    if (offset > uint64_t(Size())) ReadError(format_);
    s_.SetPosition(base_ + int64_t(offset));
  }

 private:
  TStream& s_;
  const char* format_;
  int64_t base_, end_;
};

// A peek at the first bytes of a stream; the position is kept.
std::string Peek(TStream& stream, int64_t n) {
  const int64_t at = stream.Position();
  std::string out(size_t(std::max<int64_t>(0, std::min(n, stream.Size() - at))), '\0');
  if (!out.empty()) out.resize(size_t(std::max<int64_t>(0, stream.Read(out.data(), int64_t(out.size())))));
  stream.SetPosition(at);
  return out;
}

HPALETTE GreyPalette(int entries, bool inverted = false) {
  auto p = std::make_shared<TLogPalette>();
  for (int i = 0; i < entries; ++i) {
    const uint8_t v = uint8_t((inverted ? entries - 1 - i : i) * 255 / std::max(entries - 1, 1));
    p->Entries.push_back({v, v, v, 0});
  }
  return p;
}

// Progress as row x 100 / height, once per change.
class TProgress {
 public:
  TProgress(std::function<void(TProgressStage, uint8_t)> report, uint32_t height)
      : report_(std::move(report)), height_(std::max<uint32_t>(height, 1)) {
    report_(psStarting, 0);
  }
  void Row(uint32_t row) {
    const uint8_t p = uint8_t(uint64_t(row) * 100 / height_);
    if (p != last_) report_(psRunning, last_ = p);
  }
  void End() { report_(psEnding, 100); }

 private:
  std::function<void(TProgressStage, uint8_t)> report_;
  uint32_t height_;
  uint8_t last_ = 0;
};

void CheckSize(uint64_t w, uint64_t h, const char* format) {
  if (w == 0 || h == 0) Invalid(format);
  if (w * h > kMaxImagePixels)
    NotSupported("Images of more than " + std::to_string(kMaxImagePixels) + " pixels are", format);
}

}  // namespace

#define KV_PROGRESS(height)                                                                     \
  TProgress progress([this](TProgressStage stage, uint8_t p) { Progress(stage, p, kProgressText); }, \
                     height)

// ---------------------------------------------------------------------------------------------
// Targa

namespace {

bool TargaHeaderOk(const uint8_t* h) {
  const uint8_t type = h[2], mapType = h[1], size = h[16];
  return ((type >= 1 && type <= 3) || (type >= 9 && type <= 11)) && mapType <= 1 &&
         (size == 8 || size == 15 || size == 16 || size == 24 || size == 32);
}

}  // namespace

bool TTargaGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 19);
  return h.size() > 18 && TargaHeaderOk(Bytes(h));
}

bool TTargaGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 18);
  if (h.size() < 18 || index != 0 || !TargaHeaderOk(Bytes(h))) return false;
  const uint8_t* b = Bytes(h);
  TImageProperties& p = imageProperties_;
  p.Width = Le16(b + 12);
  p.Height = Le16(b + 14);
  const uint8_t size = b[16], type = b[2];
  p.BitsPerSample = 8;
  switch (size) {
    case 8:
      p.ColorScheme = type == 3 || type == 11 ? csG : csIndexed;
      p.SamplesPerPixel = 1;
      break;
    case 15:
    case 16:
      p.ColorScheme = csRGB;
      p.BitsPerSample = 5;
      p.SamplesPerPixel = 3;
      break;
    case 24:
      p.ColorScheme = csRGB;
      p.SamplesPerPixel = 3;
      break;
    default:
      p.ColorScheme = csRGBA;
      p.SamplesPerPixel = 4;
  }
  p.BitsPerPixel = size;
  p.HasAlpha = size == 32 && (b[17] & 15) != 0;
  p.Compression = type >= 9 ? ctRLE : ctNone;
  return p.Width > 0 && p.Height > 0;
}

void TTargaGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string header = in.Take(18);
  const uint8_t* h = Bytes(header);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const uint8_t type = h[2], size = h[16], descriptor = h[17];
  const bool indexed = type == 1 || type == 9, grey = type == 3 || type == 11;
  if ((indexed || grey) && size != 8) NotSupported(std::to_string(size) + "-bit indexes are", kFormatName);
  in.Take(h[0]);  // the image id
  HPALETTE palette;
  if (h[1] == 1) {
    const uint32_t first = Le16(h + 3), count = Le16(h + 5), depth = h[7];
    if (!(depth == 15 || depth == 16 || depth == 24 || depth == 32)) BadPalette(kFormatName);
    const uint32_t each = (depth + 7) / 8;
    const std::string map = in.Take(uint64_t(count) * each);
    auto table = std::make_shared<TLogPalette>();
    table->Entries.resize(256);
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
      const uint8_t* e = Bytes(map) + size_t(i) * each;
      TPaletteEntry& t = table->Entries[first + i];
      if (each == 2) {
        const uint32_t v = Le16(e);
        t = {uint8_t(((v >> 10) & 31) * 255 / 31), uint8_t(((v >> 5) & 31) * 255 / 31),
             uint8_t((v & 31) * 255 / 31), 0};
      } else {
        t = {e[2], e[1], e[0], 0};
      }
    }
    palette = table;
  }
  if (indexed && !palette) BadPalette(kFormatName);
  if (grey) palette = GreyPalette(256);
  const uint32_t bpp = (size + 7) / 8;
  const uint64_t total = uint64_t(w) * height * bpp;
  std::string data;
  if (type >= 9) {
    const std::string packed = in.Rest();
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    TTargaRLEDecoder(size).Decode(src, dst, int64_t(packed.size()), int64_t(w) * height);
  } else {
    data = in.Take(total);
  }
  const bool alpha = size == 32 && (descriptor & 15) != 0;
  const TPixelFormat format = indexed || grey ? pf8bit
                              : size <= 16     ? pf15bit
                              : alpha          ? pf32bit
                                               : pf24bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (palette) SetPalette(palette);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = Bytes(data) + uint64_t(topDown ? y : height - 1 - y) * w * bpp;
    uint8_t* dst = ScanLine(int(y));
    const uint32_t outBytes = format == pf24bit ? 3 : bpp;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* px = src + uint64_t(rightToLeft ? w - 1 - x : x) * bpp;
      std::memcpy(dst + uint64_t(x) * outBytes, px, outBytes);
    }
    progress.Row(y);
  }
  progress.End();
}

void TTargaGraphic::SaveToStream(TStream& stream) const {
  if (Empty()) return;
  const TBitmap* source = this;
  TBitmap converted;
  const TPixelFormat format = PixelFormat();
  const bool indexed = format == pf8bit && Palette();
  if (!indexed && format != pf32bit && format != pf24bit) {
    converted.Assign(this);
    converted.SetPixelFormat(pf24bit);
    source = &converted;
  }
  const uint8_t size = indexed ? 8 : format == pf32bit ? 32 : 24;
  const uint32_t w = uint32_t(Width()), h = uint32_t(Height());
  if (w > 0xFFFF || h > 0xFFFF) throw EInvalidGraphic("Targa images are at most 65535 pixels a side");
  std::string out(18, '\0');
  out[1] = char(indexed ? 1 : 0);
  out[2] = char(indexed ? 9 : 10);
  if (indexed) {
    out[5] = char(0);
    out[6] = char(1);  // 256 entries
    out[7] = char(24);
  }
  out[12] = char(w);
  out[13] = char(w >> 8);
  out[14] = char(h);
  out[15] = char(h >> 8);
  out[16] = char(size);
  out[17] = char(0x20 | (size == 32 ? 8 : 0));  // rows from the top
  if (indexed) {
    const auto& entries = Palette()->Entries;
    for (size_t i = 0; i < 256; ++i) {
      const TPaletteEntry e = i < entries.size() ? entries[i] : TPaletteEntry{};
      out += char(e.Blue);
      out += char(e.Green);
      out += char(e.Red);
    }
  }
  TTargaRLEDecoder encoder(size);
  std::string packed(size_t(encoder.MaxEncodedSize(w)), '\0');
  for (uint32_t y = 0; y < h; ++y) {
    const int64_t n = encoder.Encode(source->ScanLine(int(y)), reinterpret_cast<uint8_t*>(packed.data()), w);
    out.append(packed.data(), size_t(n));
  }
  stream.WriteString(out);
}

// ---------------------------------------------------------------------------------------------
// PCX

namespace {
constexpr const char* kPcxHeaderName = "PCX or SCR";
}

bool TPCXGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 129);
  if (h.size() <= 128) return false;
  const uint8_t* b = Bytes(h);
  return (b[0] == 10 || b[0] == 12) && (b[1] == 0 || b[1] == 2 || b[1] == 3 || b[1] == 5) && b[2] <= 1;
}

bool TPCXGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 128);
  if (h.size() < 128 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  if (b[0] != 10 && b[0] != 205) return false;
  const int32_t xmin = int32_t(Le16(b + 4)), ymin = int32_t(Le16(b + 6));
  const int32_t xmax = int32_t(Le16(b + 8)), ymax = int32_t(Le16(b + 10));
  if (xmax < xmin || ymax < ymin) return false;
  TImageProperties& p = imageProperties_;
  p.Version = b[1];
  p.Width = uint32_t(xmax - xmin + 1);
  p.Height = uint32_t(ymax - ymin + 1);
  p.SamplesPerPixel = b[65];
  p.BitsPerSample = b[3];
  p.BitsPerPixel = uint8_t(std::min(b[3] * b[65], 255));
  p.ColorScheme = p.BitsPerPixel > 8 ? csRGB : csIndexed;
  p.Compression = b[2] == 1 ? ctRLE : ctNone;
  p.XResolution = float(Le16(b + 12));
  p.YResolution = float(Le16(b + 14));
  return true;
}

void TPCXGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kPcxHeaderName);
  TReader in(stream, kFormatName);
  const std::string header = in.Take(128);
  const uint8_t* h = Bytes(header);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kPcxHeaderName);
  const unsigned bits = h[3], planes = h[65], bytesPerLine = Le16(h + 66);
  const bool layoutOk = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                        (bits == 1 && planes <= 4) || (bits == 8 && (planes == 3 || planes == 4));
  if (!layoutOk || planes == 0) NotSupported(std::to_string(planes) + " planes of " + std::to_string(bits) + " bits are", kFormatName);
  // A line holds its pixels and at most a little padding.
  const uint64_t needed = (uint64_t(w) * bits + 7) / 8;
  if (bytesPerLine < needed || bytesPerLine > needed + 16) Invalid(kPcxHeaderName);
  const uint64_t lineBytes = uint64_t(bytesPerLine) * planes, total = lineBytes * height;
  std::string data;
  if (h[2] == 1) {
    const std::string packed = in.Rest();
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    TPCXRLEDecoder().Decode(src, dst, int64_t(packed.size()), int64_t(total));
  } else {
    data = in.Take(total);
  }
  HPALETTE palette;
  TPixelFormat format = pf24bit;
  if (bits == 8 && planes == 1) {
    format = pf8bit;
    palette = GreyPalette(256);
    // The 256-colour table closes the file: a 12, then 768 bytes.
    if (in.Size() >= 128 + 769) {
      const std::string tail = in.At(uint64_t(in.Size()) - 769, 769);
      if (uint8_t(tail[0]) == 12) {
        auto table = std::make_shared<TLogPalette>();
        for (int i = 0; i < 256; ++i)
          table->Entries.push_back({uint8_t(tail[size_t(1 + 3 * i)]), uint8_t(tail[size_t(2 + 3 * i)]),
                                    uint8_t(tail[size_t(3 + 3 * i)]), 0});
        palette = table;
      }
    }
  } else if (bits == 1 && planes == 1) {
    format = pf1bit;
    palette = GreyPalette(2);
  } else if (bits * planes <= 4) {
    format = pf4bit;
    auto table = std::make_shared<TLogPalette>();
    for (int i = 0; i < 16; ++i)
      table->Entries.push_back({h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i], 0});
    palette = table;
  } else if (planes == 4) {
    format = pf32bit;
  }
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (palette) SetPalette(palette);
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = Bytes(data) + y * lineBytes;
    uint8_t* dst = ScanLine(int(y));
    if (format == pf8bit || format == pf1bit || (format == pf4bit && bits == 4)) {
      std::memcpy(dst, line, size_t((uint64_t(w) * bits + 7) / 8));
    } else if (format == pf4bit) {
      // Index bits from each plane (plane 0 the lowest), or 2-bit indexes widened to 4.
      for (uint32_t x = 0; x < w; ++x) {
        unsigned v = 0;
        if (bits == 2) {
          v = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        } else {
          for (unsigned p = 0; p < planes; ++p)
            v |= unsigned((line[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
        }
        dst[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
      }
    } else {
      const unsigned out = format == pf32bit ? 4 : 3;
      for (uint32_t x = 0; x < w; ++x) {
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

// ---------------------------------------------------------------------------------------------
// SGI

bool TSGIGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 513);
  if (h.size() <= 512) return false;
  const uint8_t* b = Bytes(h);
  const uint32_t dimension = Be16(b + 4);
  return Be16(b) == 474 && (b[3] == 1 || b[3] == 2) && dimension >= 1 && dimension <= 3;
}

bool TSGIGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 512);
  if (h.size() < 512 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  if (Be16(b) != 474 || !(b[3] == 1 || b[3] == 2) || b[2] > 1) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  p.Width = Be16(b + 6);
  p.Height = Be16(b + 4) == 1 ? 1 : Be16(b + 8);
  const uint32_t z = Be16(b + 4) <= 2 ? 1 : Be16(b + 10);
  p.BitsPerSample = uint8_t(8 * b[3]);
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(z, 255));
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(p.BitsPerSample * z, 255));
  p.ColorScheme = z == 3 ? csRGB : z == 4 ? csRGBA : csIndexed;
  p.HasAlpha = z == 4;
  p.Compression = b[2] == 1 ? ctRLE : ctNone;
  return p.Width > 0 && p.Height > 0 && z > 0;
}

void TSGIGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string header = in.Take(512);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const uint32_t z = imageProperties_.SamplesPerPixel, bpc = imageProperties_.BitsPerSample / 8;
  if (z > 4) NotSupported(std::to_string(z) + " channels are", kFormatName);
  const uint64_t rowBytes = uint64_t(w) * bpc;
  // Every channel's rows, bottom row first.
  std::vector<std::string> rows(size_t(z) * height);
  if (imageProperties_.Compression == ctRLE) {
    const uint64_t tableBytes = uint64_t(height) * z * 4;
    const std::string starts = in.Take(tableBytes), lengths = in.Take(tableBytes);
    const std::string file = in.At(0, uint64_t(in.Size()));
    for (uint64_t i = 0; i < uint64_t(height) * z; ++i) {
      const uint64_t at = Be32(Bytes(starts) + 4 * i), length = Be32(Bytes(lengths) + 4 * i);
      if (at > file.size() || length > file.size() - at) ReadError(kFormatName);
      std::string& row = rows[size_t(i)];
      row.assign(size_t(rowBytes), '\0');
      const uint8_t* src = Bytes(file) + at;
      auto* dst = reinterpret_cast<uint8_t*>(row.data());
      TSGIRLEDecoder(int(bpc * 8)).Decode(src, dst, int64_t(length), int64_t(rowBytes));
    }
  } else {
    for (std::string& row : rows) row = in.Take(rowBytes);
  }
  const TPixelFormat format = z >= 4 ? pf32bit : z == 3 ? pf24bit : pf8bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (format == pf8bit) SetPalette(GreyPalette(256));
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t fileRow = height - 1 - y;
    uint8_t* dst = ScanLine(int(y));
    auto sample = [&](uint32_t channel, uint32_t x) {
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

// ---------------------------------------------------------------------------------------------
// Autodesk

bool TAutodeskGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 32);
  return h.size() == 32 && Le16(Bytes(h)) == 0x9119 && h[10] == 8 && h[11] == 0;
}

bool TAutodeskGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 32);
  TImageProperties& p = imageProperties_;
  p.Width = Le16(Bytes(h) + 2);
  p.Height = Le16(Bytes(h) + 4);
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ctNone;
  return p.Width > 0 && p.Height > 0;
}

void TAutodeskGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  in.Take(32);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const std::string map = in.Take(768);
  auto palette = std::make_shared<TLogPalette>();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = Bytes(map) + 3 * i;
    // Six bits a value: above 63 the value does not fit a byte once multiplied by 4.
    if (e[0] > 63 || e[1] > 63 || e[2] > 63) BadPalette(kFormatName);
    palette->Entries.push_back({uint8_t(e[0] * 4), uint8_t(e[1] * 4), uint8_t(e[2] * 4), 0});
  }
  SetPixelFormat(pf8bit);
  SetSize(int(w), int(height));
  SetPalette(palette);
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    const std::string row = in.Take(w);
    std::memcpy(ScanLine(int(y)), row.data(), w);
    progress.Row(y);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Photo-CD

namespace {

constexpr int64_t kPcdHeader = 6144;
constexpr uint64_t kPcdBaseOffsets[3] = {0x2000, 0xB800, 0x30000};

bool PcdOverview(const std::string& h) { return h.compare(0, 7, "PCD_OPA") == 0; }
bool PcdImage(const std::string& h) { return h.size() > 2050 && h.compare(2048, 3, "PCD") == 0; }

}  // namespace

bool TPCDGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, kPcdHeader + 1);
  return int64_t(h.size()) > kPcdHeader && (PcdOverview(h) || PcdImage(h));
}

bool TPCDGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, kPcdHeader);
  if (int64_t(h.size()) < kPcdHeader || !(PcdOverview(h) || PcdImage(h))) return false;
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
  p.Version = Be16(Bytes(h) + 10);
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& stream) {
  const uint32_t index = 2;
  if (!ReadImageProperties(stream, index)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string h = in.Take(kPcdHeader);
  if (PcdOverview(h)) NotSupported("Overview files are", kFormatName);
  const uint32_t rotation = uint8_t(h[3586]) & 3;
  const uint32_t w = 192u << index, height = 128u << index;  // as stored, before turning
  const std::string data = in.At(kPcdBaseOffsets[index], uint64_t(w) * height * 3 / 2);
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
  SetPixelFormat(pf24bit);
  SetSize(int(turned ? height : w), int(turned ? w : height));
  std::vector<uint8_t> ycc(size_t(w) * 3), bgr(size_t(w) * 3);
  KV_PROGRESS(height);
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
      std::memcpy(ScanLine(int(ty)) + 3 * uint64_t(tx), bgr.data() + 3 * x, 3);
    }
    progress.Row(y);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Portable maps

namespace {

constexpr const char* kPpmReadName = "PPM";

// Tokens of a portable map's header: "#" starts a comment that runs to the end of the line.
class TPnmText {
 public:
  explicit TPnmText(const std::string& data) : d_(data) {}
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
  const std::string& d_;
  size_t at_ = 0;
};

}  // namespace

bool TPPMGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 3);
  return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6';
}

bool TPPMGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 4096);
  TPnmText text(h);
  text.Advance(2);
  const char kind = h[1];
  uint32_t w = 0, height = 0, maxValue = 1;
  if (!text.Number(w) || !text.Number(height)) return false;
  if (kind != '1' && kind != '4' && (!text.Number(maxValue) || maxValue == 0 || maxValue > 65535))
    return false;
  TImageProperties& p = imageProperties_;
  p.Width = w;
  p.Height = height;
  p.Version = uint32_t(kind - '0');
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  p.BitsPerSample = bitmap ? 1 : maxValue > 255 ? 16 : 8;
  p.SamplesPerPixel = colour ? 3 : 1;
  p.BitsPerPixel = uint8_t(p.BitsPerSample * p.SamplesPerPixel);
  p.ColorScheme = colour ? csRGB : csG;
  p.Compression = ctNone;
  return w > 0 && height > 0;
}

void TPPMGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kPpmReadName);
  const std::string data = in.Rest();
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const char kind = data[1];
  TPnmText text(data);
  text.Advance(2);
  uint32_t skip, maxValue = 1;
  text.Number(skip);
  text.Number(skip);
  if (kind != '1' && kind != '4') text.Number(maxValue);
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  const bool binary = kind >= '4';
  const unsigned samples = colour ? 3 : 1, sampleBytes = maxValue > 255 ? 2 : 1;
  size_t at = text.At() + 1;  // one white-space character ends the header of a binary map
  const uint64_t binaryRow = bitmap ? (uint64_t(w) + 7) / 8 : uint64_t(w) * samples * sampleBytes;
  SetPixelFormat(bitmap ? pf1bit : colour ? pf24bit : pf8bit);
  SetSize(int(w), int(height));
  if (bitmap) {
    auto table = std::make_shared<TLogPalette>();
    table->Entries = {{255, 255, 255, 0}, {0, 0, 0, 0}};  // 1 is black
    SetPalette(table);
  } else if (!colour) {
    SetPalette(GreyPalette(256));
  }
  auto scale = [&](uint32_t v) { return uint8_t((uint64_t(std::min(v, maxValue)) * 255 + maxValue / 2) / maxValue); };
  std::vector<uint32_t> values(size_t(w) * samples);
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = ScanLine(int(y));
    if (binary) {
      if (at > data.size() || data.size() - at < binaryRow) ReadError(kPpmReadName);
      const uint8_t* src = Bytes(data) + at;
      at += size_t(binaryRow);
      if (bitmap) {
        std::memcpy(dst, src, size_t(binaryRow));
      } else {
        for (size_t i = 0; i < values.size(); ++i)
          values[i] = sampleBytes == 2 ? Be16(src + 2 * i) : src[i];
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

// ---------------------------------------------------------------------------------------------
// Dr. Halo CUT

bool TCUTGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 7);
  return h.size() > 6 && Le16(Bytes(h)) > 0 && Le16(Bytes(h) + 2) > 0;
}

bool TCUTGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 6);
  TImageProperties& p = imageProperties_;
  p.Width = Le16(Bytes(h));
  p.Height = Le16(Bytes(h) + 2);
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  p.Compression = ctRLE;
  return true;
}

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
  // The palette file beside the picture, found as the file names of data files are.
  filePalette_ = nullptr;
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("/\\");
  const std::string stem =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? fileName : fileName.substr(0, dot);
  const std::string palName = ResolveFileNameCase(stem + ".pal");
  if (FileExists(palName)) {
    TFileStream pal(palName, FileMode::OpenRead);
    // A 40-byte header ("AH", the largest index and the largest red, green and blue), then
    // entries of three 16-bit values that never straddle a 512-byte block.
    TReader in(pal, kFormatName);
    const std::string h = in.Take(40);
    const uint8_t* b = Bytes(h);
    const uint32_t last = Le16(b + 12), maxR = Le16(b + 14), maxG = Le16(b + 16), maxB = Le16(b + 18);
    if (h[0] != 'A' || h[1] != 'H' || last > 255 || maxR == 0 || maxG == 0 || maxB == 0)
      BadPalette(kFormatName);
    const std::string body = in.Rest();
    auto table = std::make_shared<TLogPalette>();
    size_t at = 0;
    for (uint32_t i = 0; i <= last; ++i) {
      if ((40 + at) % 512 > 512 - 6) at += 512 - (40 + at) % 512;
      if (at + 6 > body.size()) BadPalette(kFormatName);
      const uint8_t* e = Bytes(body) + at;
      at += 6;
      const uint32_t r = Le16(e), g = Le16(e + 2), bl = Le16(e + 4);
      if (r > maxR || g > maxG || bl > maxB) BadPalette(kFormatName);
      table->Entries.push_back({uint8_t(r * 255 / maxR), uint8_t(g * 255 / maxG), uint8_t(bl * 255 / maxB), 0});
    }
    filePalette_ = table;
  }
  TGraphic::LoadFromFile(fileName);
  filePalette_ = nullptr;
}

void TCUTGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  in.Take(6);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const std::string packed = in.Rest();
  SetPixelFormat(pf8bit);
  SetSize(int(w), int(height));
  SetPalette(filePalette_ ? filePalette_ : GreyPalette(256));
  const uint8_t* src = Bytes(packed);
  const uint8_t* end = src + packed.size();
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    if (src >= end) ReadError(kFormatName);
    uint8_t* dst = ScanLine(int(y));
    TCUTRLEDecoder().Decode(src, dst, end - src, w);
    progress.Row(y);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Alias/Wavefront RLA

namespace {

constexpr int kRlaHeader = 740;

struct TRlaHeader {
  int32_t left, right, bottom, top;
  uint32_t channels, mattes, channelBits;
  std::string channelName;
};

bool ParseRla(const std::string& h, TRlaHeader& r) {
  if (h.size() < size_t(kRlaHeader)) return false;
  const uint8_t* b = Bytes(h);
  r.left = int16_t(Be16(b + 8));
  r.right = int16_t(Be16(b + 10));
  r.bottom = int16_t(Be16(b + 12));
  r.top = int16_t(Be16(b + 14));
  r.channels = Be16(b + 20);
  r.mattes = Be16(b + 22);
  r.channelBits = Be16(b + 658);
  r.channelName = std::string(h.c_str() + 580, strnlen(h.c_str() + 580, 32));
  return (r.channelName == "rgb" || r.channelName == "xyz") && r.right >= r.left && r.top >= r.bottom &&
         (r.channels == 1 || r.channels == 3) && r.mattes <= 1;
}

}  // namespace

bool TRLAGraphic::CanLoad(TStream& stream) {
  TRlaHeader r;
  const std::string h = Peek(stream, kRlaHeader + 1);
  return h.size() > size_t(kRlaHeader) && ParseRla(h, r);
}

bool TRLAGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  TRlaHeader r;
  if (index != 0 || !ParseRla(Peek(stream, kRlaHeader), r)) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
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

void TRLAGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  TRlaHeader r;
  ParseRla(in.Take(kRlaHeader), r);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  if (r.channelBits != 8) NotSupported(std::to_string(r.channelBits) + "-bit channels are", kFormatName);
  const std::string table = in.Take(uint64_t(height) * 4);
  const std::string file = in.At(0, uint64_t(in.Size()));
  const uint32_t planes = r.channels + r.mattes;
  const TPixelFormat format = r.channels == 1 ? pf8bit : r.mattes ? pf32bit : pf24bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (format == pf8bit) SetPalette(GreyPalette(256));
  std::vector<std::vector<uint8_t>> channel(planes, std::vector<uint8_t>(w));
  KV_PROGRESS(height);
  for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
    uint64_t at = Be32(Bytes(table) + 4 * fileRow);
    for (uint32_t c = 0; c < planes; ++c) {
      if (at + 2 > file.size()) ReadError(kFormatName);
      const uint64_t length = Be16(Bytes(file) + at);
      at += 2;
      if (length > file.size() - at) ReadError(kFormatName);
      std::fill(channel[c].begin(), channel[c].end(), 0);
      const uint8_t* src = Bytes(file) + at;
      uint8_t* dst = channel[c].data();
      TRLADecoder().Decode(src, dst, int64_t(length), w);
      at += length;
    }
    const uint32_t y = height - 1 - fileRow;  // the first row stored is the bottom one
    uint8_t* out = ScanLine(int(y));
    for (uint32_t x = 0; x < w; ++x) {
      if (format == pf8bit) {
        out[x] = channel[0][x];
        continue;
      }
      const unsigned n = format == pf32bit ? 4 : 3;
      out[n * x] = channel[2][x];
      out[n * x + 1] = channel[1][x];
      out[n * x + 2] = channel[0][x];
      if (n == 4) out[n * x + 3] = channel[3][x];
    }
    progress.Row(fileRow);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Photoshop

bool TPSDGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 26);
  return h.size() == 26 && h.compare(0, 4, "8BPS") == 0 && Be16(Bytes(h) + 4) == 1;
}

bool TPSDGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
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
  static constexpr TColorScheme kModes[10] = {csIndexed, csG,     csIndexed, csRGB,   csCMYK,
                                              csUnknown, csUnknown, csUnknown, csG, csCIELab};
  p.ColorScheme = mode < 10 ? kModes[mode] : csUnknown;
  if (p.ColorScheme == csRGB && channels >= 4) p.ColorScheme = csRGBA;
  p.HasAlpha = p.ColorScheme == csRGBA;
  return p.Width > 0 && p.Height > 0 && channels > 0 &&
         (depth == 1 || depth == 8 || depth == 16) && p.ColorScheme != csUnknown;
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string header = in.Take(26);
  const uint8_t* b = Bytes(header);
  const uint32_t channels = Be16(b + 12), depth = Be16(b + 22), mode = Be16(b + 24);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const bool bitmapMode = mode == 0;
  if (bitmapMode != (depth == 1)) NotSupported(std::to_string(depth) + "-bit samples in this mode are", kFormatName);
  const std::string modeData = in.Take(Be32(Bytes(in.Take(4))));
  in.Take(Be32(Bytes(in.Take(4))));  // image resources
  in.Take(Be32(Bytes(in.Take(4))));  // layers and masks
  const uint32_t compression = Be16(Bytes(in.Take(2)));
  if (compression > 1) NotSupported("The compression scheme is " + std::to_string(compression), kFormatName);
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
    const std::string counts = in.Take(uint64_t(height) * channels * 2);
    for (uint32_t c = 0; c < used; ++c) {
      // Rows of earlier channels are skipped by their counts.
      std::string& plane = planes[c];
      plane.assign(size_t(rowBytes * height), '\0');
      for (uint32_t y = 0; y < height; ++y) {
        const std::string packed = in.Take(Be16(Bytes(counts) + 2 * (uint64_t(c) * height + y)));
        const uint8_t* src = Bytes(packed);
        auto* dst = reinterpret_cast<uint8_t*>(plane.data()) + y * rowBytes;
        TPackbitsRLEDecoder().Decode(src, dst, int64_t(packed.size()), int64_t(rowBytes));
      }
    }
  } else {
    for (uint32_t c = 0; c < used; ++c) planes[c] = in.Take(rowBytes * height);
  }
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (palette) SetPalette(palette);
  const unsigned step = depth == 16 ? 2 : 1;  // 16-bit samples: the high byte
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = ScanLine(int(y));
    auto sample = [&](uint32_t c, uint32_t x) { return uint8_t(planes[c][size_t(y * rowBytes + uint64_t(x) * step)]); };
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
