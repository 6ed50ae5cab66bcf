// The further raster readers.
#include "imaging/formats/RasterGraphics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/TiffDecoders.h"
#include "imaging/formats/TiffGraphic.h"
#include "platform/Paths.h"

namespace kv::imaging {

namespace {

// The text passed with every progress report that the readers below make through KV_PROGRESS.
constexpr const char* kProgressText = "Transfering...";

// Each of these four helpers throws EInvalidGraphic with a message built from the format name.
// Being [[noreturn]], a reader can end any failed check with one call, and the code after it may
// assume the check passed.
[[noreturn]] void Invalid(const char* format) {
  throw EInvalidGraphic(InvalidFormatMessage(format));
}
[[noreturn]] void ReadError(const char* format) {
  throw EInvalidGraphic(StreamReadMessage(format));
}
[[noreturn]] void BadPalette(const char* format) {
  throw EInvalidGraphic(InvalidPaletteMessage(format));
}
[[noreturn]] void NotSupported(const std::string& what, const char* format) {
  throw EInvalidGraphic(NotSupportedMessage(what, format));
}

// These read 16 and 32 bits from raw bytes; the caller must already have checked that the bytes
// exist. For example, bytes {0x34, 0x12} give 0x1234 through Le16 and 0x3412 through Be16.
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// Views a string's storage as unsigned bytes, so header fields read as 0..255 and not as signed
// chars.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Reads from a stream with every count checked against what it holds; offsets are from `base`.
class TReader {
 public:
  // The base is the stream's position when the reader is made and the end is the stream's size.
  // Offsets given later to At or Seek therefore count from where the reader was built, not from
  // the start of the stream.
  TReader(TStream& stream, const char* format)
      : s_(stream), format_(format), base_(stream.Position()), end_(stream.Size()) {}
  int64_t Base() const { return base_; }
  // Clamped at zero, so a position past the end leaves nothing to read instead of a negative
  // count.
  int64_t Left() { return std::max<int64_t>(0, end_ - s_.Position()); }
  int64_t Size() const { return end_ - base_; }
  // The count is checked before anything is allocated. A header field that claims more bytes than
  // remain raises the read error instead of making a huge string, and so does a short read.
  std::string Take(uint64_t n) {
    if (n > uint64_t(Left())) ReadError(format_);
    std::string out(size_t(n), '\0');
    if (n != 0 && s_.Read(out.data(), int64_t(n)) != int64_t(n)) ReadError(format_);
    return out;
  }
  // An offset equal to Size is allowed; only a zero-length Take can follow it.
  std::string At(uint64_t offset, uint64_t n) {
    if (offset > uint64_t(Size())) ReadError(format_);
    s_.SetPosition(base_ + int64_t(offset));
    return Take(n);
  }
  // Takes everything from the current position to the end, which leaves the stream at its end.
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
  // The position is saved here and restored below, so a probe never moves the stream that a later
  // load will read.
  const int64_t at = stream.Position();
  // The request is cut to what lies between the position and the end. The string is then shrunk to
  // what Read returned, so a short read gives a shorter string; callers test its size.
  std::string out(size_t(std::max<int64_t>(0, std::min(n, stream.Size() - at))), '\0');
  if (!out.empty())
    out.resize(size_t(std::max<int64_t>(0, stream.Read(out.data(), int64_t(out.size())))));
  stream.SetPosition(at);
  return out;
}

// Spreads the entries evenly from 0 to 255: two entries give 0 and 255, and sixteen give steps of
// 17. The max(entries - 1, 1) keeps a single entry from dividing by zero, and inverted reverses
// the order.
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
  // The height is clamped to 1 so that Row never divides by zero; the start is reported at once.
  TProgress(std::function<void(TProgressStage, uint8_t)> report, uint32_t height)
      : report_(std::move(report)), height_(std::max<uint32_t>(height, 1)) {
    report_(psStarting, 0);
  }
  void Row(uint32_t row) {
    // Reports only when the whole percentage changes. With a height of 200, row 1 gives 0 and
    // stays silent, while row 2 gives 1. The last zero-based row gives at most 99, and End then
    // reports 100.
    const uint8_t p = uint8_t(uint64_t(row) * 100 / height_);
    if (p != last_) report_(psRunning, last_ = p);
  }
  void End() { report_(psEnding, 100); }

 private:
  std::function<void(TProgressStage, uint8_t)> report_;
  uint32_t height_;
  uint8_t last_ = 0;
};

// A zero side is invalid. The product is taken in 64 bits, so two 32-bit sides cannot overflow
// before the comparison with kMaxImagePixels.
void CheckSize(uint64_t w, uint64_t h, const char* format) {
  if (w == 0 || h == 0) Invalid(format);
  if (w * h > kMaxImagePixels)
    NotSupported("Images of more than " + std::to_string(kMaxImagePixels) + " pixels are", format);
}

}  // namespace

// Declares a local named progress in the calling member function, forwarding each stage to that
// graphic's Progress. The reader must call progress.Row for each row and progress.End at the
// finish.
#define KV_PROGRESS(height) \
  TProgress progress(       \
      [this](TProgressStage stage, uint8_t p) { Progress(stage, p, kProgressText); }, height)

// ---------------------------------------------------------------------------------------------
// Targa

namespace {

// Accepts image types 1 to 3 and their run-length forms 9 to 11, a colour-map flag of 0 or 1, and
// the five pixel sizes that the loader handles.
bool TargaHeaderOk(const uint8_t* h) {
  const uint8_t type = h[2], mapType = h[1], size = h[16];
  return ((type >= 1 && type <= 3) || (type >= 9 && type <= 11)) && mapType <= 1 &&
         (size == 8 || size == 15 || size == 16 || size == 24 || size == 32);
}

}  // namespace

bool TTargaGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 19);
  // Asks for 19 bytes, one more than the header, so a file that holds only a header is not
  // claimed.
  return h.size() > 18 && TargaHeaderOk(Bytes(h));
}

bool TTargaGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 18);
  // Properties were reset above, so a refusal leaves the defaults in place. Only index 0 exists.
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
  // The low four bits of the descriptor count the alpha bits. Only a 32-bit pixel with a nonzero
  // count is treated as having alpha.
  p.HasAlpha = size == 32 && (b[17] & 15) != 0;
  p.Compression = type >= 9 ? ctRLE : ctNone;
  return p.Width > 0 && p.Height > 0;
}

void TTargaGraphic::LoadFromStream(TStream& stream) {
  // ReadImageProperties only peeks, so the reader built next has its base at the header's first
  // byte.
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string header = in.Take(18);
  const uint8_t* h = Bytes(header);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const uint8_t type = h[2], size = h[16], descriptor = h[17];
  const bool indexed = type == 1 || type == 9, grey = type == 3 || type == 11;
  // Palette and grey types are read only with 8-bit indexes.
  if ((indexed || grey) && size != 8)
    NotSupported(std::to_string(size) + "-bit indexes are", kFormatName);
  // Header byte 0 gives the length of the image id, which is skipped.
  in.Take(h[0]);  // the image id
  HPALETTE palette;
  if (h[1] == 1) {
    // The colour map gives its first index, its entry count and its entry depth. Entries that fall
    // past index 255 are read but dropped by the loop test, and indexes below first stay zeroed.
    // For example, first 250 with count 10 fills 250..255 and ignores four entries.
    const uint32_t first = Le16(h + 3), count = Le16(h + 5), depth = h[7];
    if (!(depth == 15 || depth == 16 || depth == 24 || depth == 32)) BadPalette(kFormatName);
    const uint32_t each = (depth + 7) / 8;
    const std::string map = in.Take(uint64_t(count) * each);
    auto table = std::make_shared<TLogPalette>();
    table->Entries.resize(256);
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
      const uint8_t* e = Bytes(map) + size_t(i) * each;
      TPaletteEntry& t = table->Entries[first + i];
      // Two-byte entries hold five bits per colour, with the top five bits going to red. Each is
      // scaled to 0..255: 31 gives 255 and 16 gives 131. Wider entries are stored blue first, and
      // any fourth byte is ignored.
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
  // A colour-mapped type needs its map. A grey type replaces any map with the even ramp.
  if (indexed && !palette) BadPalette(kFormatName);
  if (grey) palette = GreyPalette(256);
  const uint32_t bpp = (size + 7) / 8;
  // The unpacked size, for example 640 x 480 at 24 bits, is 921600 bytes.
  const uint64_t total = uint64_t(w) * height * bpp;
  std::string data;
  if (type >= 9) {
    // The packed input runs to the end of the stream, and the decoder stops after w x height
    // pixels. src and dst are advanced by the decoder, as the end test below relies on.
    const std::string packed = in.Rest();
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    TTargaRLEDecoder(size).Decode(src, dst, int64_t(packed.size()), int64_t(w) * height);
    // Packets that end before the last pixel: the file was cut short.
    if (dst != Bytes(data) + total) ReadError(kFormatName);
  } else {
    data = in.Take(total);
  }
  const bool alpha = size == 32 && (descriptor & 15) != 0;
  // Sizes 15 and 16 become pf15bit. A 32-bit file without alpha bits becomes pf24bit, and only the
  // first three bytes of each of its pixels are copied.
  const TPixelFormat format = indexed || grey ? pf8bit
                              : size <= 16    ? pf15bit
                              : alpha         ? pf32bit
                                              : pf24bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (palette) SetPalette(palette);
  // With bit 5 of the descriptor set, rows are stored top first; otherwise row y reads file row
  // height - 1 - y. Bit 4 mirrors the columns.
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
  // An empty bitmap writes nothing at all.
  if (Empty()) return;
  const TBitmap* source = this;
  TBitmap converted;
  const TPixelFormat format = PixelFormat();
  const bool indexed = format == pf8bit && Palette();
  // An 8-bit bitmap with a palette stays indexed, and 24- and 32-bit bitmaps are written as they
  // are. Any other format is converted to 24 bits on a copy, so this bitmap is left unchanged.
  if (!indexed && format != pf32bit && format != pf24bit) {
    converted.Assign(this);
    converted.SetPixelFormat(pf24bit);
    source = &converted;
  }
  const uint8_t size = indexed ? 8 : format == pf32bit ? 32 : 24;
  const uint32_t w = uint32_t(Width()), h = uint32_t(Height());
  // The header holds each side in 16 bits.
  if (w > 0xFFFF || h > 0xFFFF)
    throw EInvalidGraphic("Targa images are at most 65535 pixels a side");
  std::string out(18, '\0');
  out[1] = char(indexed ? 1 : 0);
  // Output is always run-length: type 9 with a colour map, or type 10 for true colour.
  out[2] = char(indexed ? 9 : 10);
  if (indexed) {
    // The map starts at index 0 and is 256 entries long (0x0100 little-endian in bytes 5 and 6),
    // with 24-bit entries.
    out[5] = char(0);
    out[6] = char(1);  // 256 entries
    out[7] = char(24);
  }
  out[12] = char(w);
  out[13] = char(w >> 8);
  out[14] = char(h);
  out[15] = char(h >> 8);
  out[16] = char(size);
  // Bit 0x20 marks rows stored from the top. 32-bit pictures also declare 8 alpha bits.
  out[17] = char(0x20 | (size == 32 ? 8 : 0));  // rows from the top
  if (indexed) {
    const auto& entries = Palette()->Entries;
    // The map is written blue, green, red. Indexes past the palette's entries are written as
    // zeros, so the map always holds the 256 entries that the header declares.
    for (size_t i = 0; i < 256; ++i) {
      const TPaletteEntry e = i < entries.size() ? entries[i] : TPaletteEntry{};
      out += char(e.Blue);
      out += char(e.Green);
      out += char(e.Red);
    }
  }
  TTargaRLEDecoder encoder(size);
  // One buffer, sized by the encoder for its worst case at this width, is reused for every row.
  // Each row is encoded on its own, so no packet crosses a row.
  std::string packed(size_t(encoder.MaxEncodedSize(w)), '\0');
  for (uint32_t y = 0; y < h; ++y) {
    const int64_t n =
        encoder.Encode(source->ScanLine(int(y)), reinterpret_cast<uint8_t*>(packed.data()), w);
    out.append(packed.data(), size_t(n));
  }
  stream.WriteString(out);
}

// ---------------------------------------------------------------------------------------------
// PCX

namespace {
// The name used in messages when the header itself is rejected.
constexpr const char* kPcxHeaderName = "PCX or SCR";
}

bool TPCXGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 129);
  // Needs more than the 128-byte header. It checks a first byte of 10 or 12, version 0, 2, 3 or 5,
  // and encoding 0 or 1.
  if (h.size() <= 128) return false;
  const uint8_t* b = Bytes(h);
  return (b[0] == 10 || b[0] == 12) && (b[1] == 0 || b[1] == 2 || b[1] == 3 || b[1] == 5) &&
         b[2] <= 1;
}

bool TPCXGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 128);
  if (h.size() < 128 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  if (b[0] != 10 && b[0] != 205) return false;
  // The picture window is inclusive: xmin 0 and xmax 639 give a width of 640. An inverted window
  // is refused.
  const int32_t xmin = int32_t(Le16(b + 4)), ymin = int32_t(Le16(b + 6));
  const int32_t xmax = int32_t(Le16(b + 8)), ymax = int32_t(Le16(b + 10));
  if (xmax < xmin || ymax < ymin) return false;
  TImageProperties& p = imageProperties_;
  p.Version = b[1];
  p.Width = uint32_t(xmax - xmin + 1);
  p.Height = uint32_t(ymax - ymin + 1);
  p.SamplesPerPixel = b[65];
  p.BitsPerSample = b[3];
  // Capped at 255 so the value fits a byte. For example, 8 bits in 3 planes gives 24 and a colour
  // scheme of RGB.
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
  // The accepted layouts are a single plane of 1, 2, 4 or 8 bits, up to four 1-bit planes, or
  // three or four 8-bit planes. The zero test also refuses the 1-bit case with no planes, which
  // the second clause would otherwise admit.
  const bool layoutOk = (planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8)) ||
                        (bits == 1 && planes <= 4) || (bits == 8 && (planes == 3 || planes == 4));
  if (!layoutOk || planes == 0)
    NotSupported(std::to_string(planes) + " planes of " + std::to_string(bits) + " bits are",
                 kFormatName);
  // A line holds its pixels and at most a little padding.
  const uint64_t needed = (uint64_t(w) * bits + 7) / 8;
  // A plane's line must hold its bits: a width of 100 at 1 bit needs 13 bytes, so 13 to 29 are
  // accepted.
  if (bytesPerLine < needed || bytesPerLine > needed + 16) Invalid(kPcxHeaderName);
  // Each line holds its planes one after another, each bytesPerLine long.
  const uint64_t lineBytes = uint64_t(bytesPerLine) * planes, total = lineBytes * height;
  std::string data;
  uint64_t dataEnd = 128 + total;  // where the pixel data ends in the file
  if (h[2] == 1) {
    const std::string packed = in.Rest();
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    // The decoder fills exactly total bytes, running across line ends, and advances src past what
    // it consumed. That lets dataEnd below find where the pixel data ends in the file.
    TPCXRLEDecoder().Decode(src, dst, int64_t(packed.size()), int64_t(total));
    // Runs that end before the last line is full: the file was cut short.
    if (dst != Bytes(data) + total) ReadError(kFormatName);
    dataEnd = 128 + uint64_t(src - Bytes(packed));
  } else {
    data = in.Take(total);
  }
  HPALETTE palette;
  TPixelFormat format = pf24bit;
  if (bits == 8 && planes == 1) {
    format = pf8bit;
    // The ramp stays in place when no colour table is found.
    palette = GreyPalette(256);
    // A colour table begun after the pixels but cut short would leave the picture grey.
    if (const uint64_t after = uint64_t(in.Size()) - dataEnd;
        after > 0 && after < 769 && uint8_t(in.At(dataEnd, 1)[0]) == 12)
      ReadError(kFormatName);
    // The 256-colour table closes the file: a 12, then 768 bytes.
    if (in.Size() >= 128 + 769) {
      // The table is taken from the last 769 bytes of the file, wherever the pixel data ended, and
      // is used only when its first byte is 12.
      const std::string tail = in.At(uint64_t(in.Size()) - 769, 769);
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
    // Two grey entries, black then white, so a 0 bit shows black.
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
    // The file's line already has the bitmap's layout when it is one plane of 8, 1 or 4 bits.
    if (format == pf8bit || format == pf1bit || (format == pf4bit && bits == 4)) {
      std::memcpy(dst, line, size_t((uint64_t(w) * bits + 7) / 8));
    } else if (format == pf4bit) {
      // Index bits from each plane (plane 0 the lowest), or 2-bit indexes widened to 4.
      for (uint32_t x = 0; x < w; ++x) {
        unsigned v = 0;
        if (bits == 2) {
          // Four pixels sit in each byte, the first in the top bits. For example, x = 5 is in byte
          // 1 at shift 4.
          v = (line[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        } else {
          // Bit x of plane p becomes bit p of the index. Set bits in planes 0 and 2, with plane 1
          // clear, give index 5.
          for (unsigned p = 0; p < planes; ++p)
            v |= unsigned((line[p * bytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
        }
        // Even pixels go to the high nibble and odd pixels to the low nibble.
        dst[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
      }
    } else {
      // The third plane goes to each pixel's first byte and the first plane to its third. A fourth
      // plane fills the fourth byte.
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
  // Needs the full 512-byte header plus one byte. It checks magic 474, 1 or 2 bytes per channel,
  // and a dimension of 1 to 3.
  const uint32_t dimension = Be16(b + 4);
  return Be16(b) == 474 && (b[3] == 1 || b[3] == 2) && dimension >= 1 && dimension <= 3;
}

bool TSGIGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 512);
  if (h.size() < 512 || index != 0) return false;
  const uint8_t* b = Bytes(h);
  // Byte 2 selects verbatim (0) or run-length (1) storage; any other value is refused.
  if (Be16(b) != 474 || !(b[3] == 1 || b[3] == 2) || b[2] > 1) return false;
  TImageProperties& p = imageProperties_;
  p.Options = ioBigEndian;
  p.Width = Be16(b + 6);
  // A dimension of 1 is a single row. Dimensions up to 2 have one channel, and a dimension of 3
  // takes the channel count from byte 10.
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
  // More than four channels are refused. Two channels load as grey from channel 0 only.
  if (z > 4) NotSupported(std::to_string(z) + " channels are", kFormatName);
  const uint64_t rowBytes = uint64_t(w) * bpc;
  // Every channel's rows, bottom row first.
  std::vector<std::string> rows(size_t(z) * height);
  if (imageProperties_.Compression == ctRLE) {
    // Two tables of height x z big-endian 32-bit values follow the header: the start offsets, then
    // the lengths.
    const uint64_t tableBytes = uint64_t(height) * z * 4;
    const std::string starts = in.Take(tableBytes), lengths = in.Take(tableBytes);
    // The whole file is read because the start offsets count from its first byte.
    const std::string file = in.At(0, uint64_t(in.Size()));
    for (uint64_t i = 0; i < uint64_t(height) * z; ++i) {
      const uint64_t at = Be32(Bytes(starts) + 4 * i), length = Be32(Bytes(lengths) + 4 * i);
      // A start at the very end with a length of 0 passes; anything reaching past the file is
      // refused.
      if (at > file.size() || length > file.size() - at) ReadError(kFormatName);
      std::string& row = rows[size_t(i)];
      row.assign(size_t(rowBytes), '\0');
      const uint8_t* src = Bytes(file) + at;
      auto* dst = reinterpret_cast<uint8_t*>(row.data());
      // The row was zeroed just above, so a run that ends early leaves zeros. The decoder is told
      // the bits per channel.
      TSGIRLEDecoder(int(bpc * 8)).Decode(src, dst, int64_t(length), int64_t(rowBytes));
    }
  } else {
    // Verbatim rows follow the header in the same channel-major order.
    for (std::string& row : rows) row = in.Take(rowBytes);
  }
  // One or two channels give grey, three give 24 bits, and four give 32.
  const TPixelFormat format = z >= 4 ? pf32bit : z == 3 ? pf24bit : pf8bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (format == pf8bit) SetPalette(GreyPalette(256));
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t fileRow = height - 1 - y;
    uint8_t* dst = ScanLine(int(y));
    auto sample = [&](uint32_t channel, uint32_t x) {
      // For 16-bit samples, the byte at x x 2 is the big-endian high byte.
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
  // Needs exactly 32 header bytes, with magic 0x9119 little-endian and bytes 10 and 11 holding 8
  // and 0.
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
  // The 256 palette entries follow the 32-byte header, three bytes each.
  const std::string map = in.Take(768);
  auto palette = std::make_shared<TLogPalette>();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = Bytes(map) + 3 * i;
    // Six bits a value: above 63 the value does not fit a byte once multiplied by 4.
    if (e[0] > 63 || e[1] > 63 || e[2] > 63) BadPalette(kFormatName);
    // Multiplying by 4 maps 63 to 252.
    palette->Entries.push_back({uint8_t(e[0] * 4), uint8_t(e[1] * 4), uint8_t(e[2] * 4), 0});
  }
  SetPixelFormat(pf8bit);
  SetSize(int(w), int(height));
  SetPalette(palette);
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows are stored top to bottom, w bytes each with no padding. A file cut short raises the
    // read error in Take.
    const std::string row = in.Take(w);
    std::memcpy(ScanLine(int(y)), row.data(), w);
    progress.Row(y);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Photo-CD

namespace {

// Image data for resolutions 0, 1 and 2 starts at these fixed offsets after a 6144-byte header.
constexpr int64_t kPcdHeader = 6144;
constexpr uint64_t kPcdBaseOffsets[3] = {0x2000, 0xB800, 0x30000};

// Overview files begin with "PCD_OPA"; image files hold "PCD" at offset 2048.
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
  // Image indexes are clamped to 5, and an overview is always resolution 0. Each step doubles both
  // sides, so resolution 2 is 768 x 512.
  const uint32_t resolution = PcdOverview(h) ? 0 : std::min<uint32_t>(index, 5);
  // The low two bits of byte 3586 give the rotation. Values 1 and 3 swap the sides.
  const uint32_t rotation = uint8_t(h[3586]) & 3;
  TImageProperties& p = imageProperties_;
  p.Width = 192u << resolution;
  p.Height = 128u << resolution;
  if (rotation == 1 || rotation == 3) std::swap(p.Width, p.Height);
  p.ColorScheme = csPhotoYCC;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.BitsPerPixel = 24;
  // Resolutions 0 to 2 are stored plainly; larger ones use Huffman coding.
  p.Compression = resolution < 3 ? ctNone : ctPCDHuffmann;
  p.Version = Be16(Bytes(h) + 10);
  return true;
}

void TPCDGraphic::LoadFromStream(TStream& stream) {
  // Loading always reads resolution 2, which is 768 x 512 before turning.
  const uint32_t index = 2;
  if (!ReadImageProperties(stream, index)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  const std::string h = in.Take(kPcdHeader);
  if (PcdOverview(h)) NotSupported("Overview files are", kFormatName);
  const uint32_t rotation = uint8_t(h[3586]) & 3;
  const uint32_t w = 192u << index, height = 128u << index;  // as stored, before turning
  // Chroma has half the resolution both ways, so the data takes 1.5 bytes per pixel: 768 x 512 x
  // 1.5 = 589824 bytes.
  const std::string data = in.At(kPcdBaseOffsets[index], uint64_t(w) * height * 3 / 2);
  TColorManager& cm = ColorManager();
  // The colour manager is set from PhotoYCC to BGR at 3 x 8 bits, so each converted row is already
  // in the bitmap's byte order.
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
    // A pair of rows takes w x 3 bytes: 2w of luma, then w / 2 of each chroma. For w = 768 that
    // puts c1 at 1536 and c2 at 1920.
    const uint8_t* luma = pair + uint64_t(y & 1) * w;
    const uint8_t* c1 = pair + 2 * uint64_t(w);
    const uint8_t* c2 = c1 + w / 2;
    for (uint32_t x = 0; x < w; ++x) {
      ycc[3 * x] = luma[x];
      // Each chroma sample serves two columns of both rows in the pair.
      ycc[3 * x + 1] = c1[x / 2];
      ycc[3 * x + 2] = c2[x / 2];
    }
    cm.ConvertRow({ycc.data()}, bgr.data(), w);
    for (uint32_t x = 0; x < w; ++x) {
      // Rotation 1 turns the picture a quarter left, 3 a quarter right, 2 half a turn.
      uint32_t tx = x, ty = y;
      // A turned picture is height pixels wide and w high. Source pixel (x, y) lands at column y,
      // row w - 1 - x.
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
      // ScanLine is looked up per pixel because a turn scatters one source row over many target
      // rows.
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
  // Keeps a reference, so the string must outlive this object.
  explicit TPnmText(const std::string& data) : d_(data) {}
  // Returns false without moving past anything but spaces when the next token is not a digit. The
  // value is clamped at UINT32_MAX, so a long run of digits never overflows.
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
      // A comment stops at either line-end character, which is then skipped as space.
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
  // Needs only "P1" to "P6".
  return h.size() >= 3 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6';
}

bool TPPMGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  const std::string h = Peek(stream, 4096);
  TPnmText text(h);
  // Skips the two-character magic.
  text.Advance(2);
  const char kind = h[1];
  uint32_t w = 0, height = 0, maxValue = 1;
  if (!text.Number(w) || !text.Number(height)) return false;
  // P1 and P4 carry no maximum; the others need 1 to 65535. Only the first 4096 bytes are
  // searched, so a header longer than that is refused.
  if (kind != '1' && kind != '4' && (!text.Number(maxValue) || maxValue == 0 || maxValue > 65535))
    return false;
  TImageProperties& p = imageProperties_;
  p.Width = w;
  p.Height = height;
  p.Version = uint32_t(kind - '0');
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  // A maximum above 255 means two bytes per sample.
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
  // The header is parsed again only to find where the pixels start; the sizes are already known.
  text.Number(skip);
  text.Number(skip);
  if (kind != '1' && kind != '4') text.Number(maxValue);
  const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
  const bool binary = kind >= '4';
  const unsigned samples = colour ? 3 : 1, sampleBytes = maxValue > 255 ? 2 : 1;
  size_t at = text.At() + 1;  // one white-space character ends the header of a binary map
  // A binary row is packed bits padded to a byte for a bitmap, so a width of 10 takes 2 bytes.
  // Otherwise it takes width x samples x bytes per sample, so 10 colour pixels with a maximum of
  // 255 take 30 bytes.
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
  // Scales with rounding and clamps values above the maximum. With a maximum of 15, a value of 7
  // gives (1785 + 7) / 15 = 119.
  auto scale = [&](uint32_t v) {
    return uint8_t((uint64_t(std::min(v, maxValue)) * 255 + maxValue / 2) / maxValue);
  };
  std::vector<uint32_t> values(size_t(w) * samples);
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = ScanLine(int(y));
    if (binary) {
      if (at > data.size() || data.size() - at < binaryRow) ReadError(kPpmReadName);
      const uint8_t* src = Bytes(data) + at;
      at += size_t(binaryRow);
      if (bitmap) {
        // P4 rows already match the 1-bit layout, with the first pixel in the highest bit.
        std::memcpy(dst, src, size_t(binaryRow));
      } else {
        for (size_t i = 0; i < values.size(); ++i)
          values[i] = sampleBytes == 2 ? Be16(src + 2 * i) : src[i];
      }
    } else {
      // Plain values are read one by one across line breaks. A missing or non-numeric token raises
      // the read error.
      for (uint32_t& v : values)
        if (!(bitmap ? text.Bit(v) : text.Number(v))) ReadError(kPpmReadName);
      if (bitmap)
        for (uint32_t x = 0; x < w; ++x)
          if (values[x]) dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    if (!bitmap) {
      for (uint32_t x = 0; x < w; ++x) {
        if (colour) {
          // Samples are stored red first and written blue first.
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
  // Claims any stream of seven or more bytes whose first two 16-bit values are nonzero.
  return h.size() > 6 && Le16(Bytes(h)) > 0 && Le16(Bytes(h) + 2) > 0;
}

bool TCUTGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  // The header alone is enough here: a file that ends after it lacks its rows and is read as
  // cut short.
  const std::string h = Peek(stream, 6);
  if (index != 0 || h.size() < 6 || Le16(Bytes(h)) == 0 || Le16(Bytes(h) + 2) == 0) return false;
  TImageProperties& p = imageProperties_;
  p.Width = Le16(Bytes(h));
  p.Height = Le16(Bytes(h) + 2);
  p.ColorScheme = csIndexed;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.BitsPerPixel = 8;
  // Rows are always run-length packed.
  p.Compression = ctRLE;
  return true;
}

void TCUTGraphic::LoadFromFile(const std::string& fileName) {
  // The palette file beside the picture, found as the file names of data files are.
  filePalette_ = nullptr;
  // The extension is cut only when the last dot lies after the last separator: "dir.v2/pic" keeps
  // its whole name, while "dir/pic.cut" gives "dir/pic".
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of("/\\");
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? fileName
                               : fileName.substr(0, dot);
  const std::string palName = ResolveFileNameCase(stem + ".pal");
  if (FileExists(palName)) {
    TFileStream pal(palName, FileMode::OpenRead);
    // A 40-byte header ("AH", the largest index and the largest red, green and blue), then
    // entries of three 16-bit values that never straddle a 512-byte block.
    TReader in(pal, kFormatName);
    const std::string h = in.Take(40);
    const uint8_t* b = Bytes(h);
    // Fields 12 to 18 hold the largest index and the red, green and blue maxima. Entries are
    // scaled by these maxima, so with maxR 63, a red of 63 gives 255 and 32 gives 129.
    const uint32_t last = Le16(b + 12), maxR = Le16(b + 14), maxG = Le16(b + 16),
                   maxB = Le16(b + 18);
    if (h[0] != 'A' || h[1] != 'H' || last > 255 || maxR == 0 || maxG == 0 || maxB == 0)
      BadPalette(kFormatName);
    const std::string body = in.Rest();
    auto table = std::make_shared<TLogPalette>();
    size_t at = 0;
    for (uint32_t i = 0; i <= last; ++i) {
      // Block positions count the 40-byte header too. Once fewer than six bytes remain in a
      // 512-byte block, reading skips to the next block. Entry 78 would start at 40 + 468 = 508,
      // so 4 bytes are skipped to 512.
      if ((40 + at) % 512 > 512 - 6) at += 512 - (40 + at) % 512;
      if (at + 6 > body.size()) BadPalette(kFormatName);
      const uint8_t* e = Bytes(body) + at;
      at += 6;
      const uint32_t r = Le16(e), g = Le16(e + 2), bl = Le16(e + 4);
      if (r > maxR || g > maxG || bl > maxB) BadPalette(kFormatName);
      table->Entries.push_back(
          {uint8_t(r * 255 / maxR), uint8_t(g * 255 / maxG), uint8_t(bl * 255 / maxB), 0});
    }
    // The palette is kept only for the base load and cleared after it, so a later stream load on
    // its own falls back to grey.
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
  // One decoder serves every row and keeps src moving across them. RowEnded tells whether the last
  // row was closed by its zero byte.
  TCUTRLEDecoder decoder;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* const row = ScanLine(int(y));
    uint8_t* dst = row;
    // Each call is limited to the bytes left and to w pixels.
    decoder.Decode(src, dst, end - src, w);
    // A row that its closing 0 byte ends early keeps black pixels; a row that the input ends
    // before it is full was cut short.
    if (dst != row + w && !decoder.RowEnded()) ReadError(kFormatName);
    progress.Row(y);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Alias/Wavefront RLA

namespace {

// The header is 740 bytes. The window is four signed big-endian 16-bit values from byte 8, the
// channel name is at 580, and the channel bits are at 658.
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
  // strnlen stops at 32, so a name without a terminator cannot run on.
  r.channelName = std::string(h.c_str() + 580, strnlen(h.c_str() + 580, 32));
  // Only "rgb" or "xyz" names with 1 or 3 colour channels and at most one matte are accepted.
  return (r.channelName == "rgb" || r.channelName == "xyz") && r.right >= r.left &&
         r.top >= r.bottom && (r.channels == 1 || r.channels == 3) && r.mattes <= 1;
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
  // The window is inclusive: left 0 and right 511 give a width of 512.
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
  if (r.channelBits != 8)
    NotSupported(std::to_string(r.channelBits) + "-bit channels are", kFormatName);
  // One 32-bit offset per stored row follows the header, counted from the file's first byte.
  const std::string table = in.Take(uint64_t(height) * 4);
  const std::string file = in.At(0, uint64_t(in.Size()));
  const uint32_t planes = r.channels + r.mattes;
  const TPixelFormat format = r.channels == 1 ? pf8bit : r.mattes ? pf32bit : pf24bit;
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (format == pf8bit) SetPalette(GreyPalette(256));
  // One buffer per plane is reused for every row.
  std::vector<std::vector<uint8_t>> channel(planes, std::vector<uint8_t>(w));
  KV_PROGRESS(height);
  for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
    uint64_t at = Be32(Bytes(table) + 4 * fileRow);
    for (uint32_t c = 0; c < planes; ++c) {
      // Starting at the row's offset, each plane is a 16-bit length followed by that many packed
      // bytes, and the next plane follows directly.
      if (at + 2 > file.size()) ReadError(kFormatName);
      const uint64_t length = Be16(Bytes(file) + at);
      at += 2;
      if (length > file.size() - at) ReadError(kFormatName);
      // Zeroed first, so a run that ends early leaves black.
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
      // Planes 0 to 2 are written in reverse order, and the matte fills the fourth byte.
      out[n * x] = channel[2][x];
      out[n * x + 1] = channel[1][x];
      out[n * x + 2] = channel[0][x];
      if (n == 4) out[n * x + 3] = channel[3][x];
    }
    // Progress counts stored rows, not output rows.
    progress.Row(fileRow);
  }
  progress.End();
}

// ---------------------------------------------------------------------------------------------
// Photoshop

bool TPSDGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 26);
  // Needs the whole 26-byte header, the "8BPS" mark and version 1.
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
  // Height precedes width in the header.
  const uint32_t channels = Be16(b + 12), depth = Be16(b + 22), mode = Be16(b + 24);
  p.Height = Be32(b + 14);
  p.Width = Be32(b + 18);
  p.BitsPerSample = uint8_t(std::min<uint32_t>(depth, 255));
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(channels, 255));
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(depth * channels, 255));
  // Indexed by colour mode: modes 5 to 7 and anything past 9 are unknown. RGB with four or more
  // channels is reported as RGBA.
  static constexpr TColorScheme kModes[10] = {csIndexed, csG,       csIndexed, csRGB, csCMYK,
                                              csUnknown, csUnknown, csUnknown, csG,   csCIELab};
  p.ColorScheme = mode < 10 ? kModes[mode] : csUnknown;
  if (p.ColorScheme == csRGB && channels >= 4) p.ColorScheme = csRGBA;
  p.HasAlpha = p.ColorScheme == csRGBA;
  return p.Width > 0 && p.Height > 0 && channels > 0 && (depth == 1 || depth == 8 || depth == 16) &&
         p.ColorScheme != csUnknown;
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
  // A depth of 1 is read only in mode 0, and mode 0 only with a depth of 1.
  if (bitmapMode != (depth == 1))
    NotSupported(std::to_string(depth) + "-bit samples in this mode are", kFormatName);
  // Three sections follow, each with a big-endian 32-bit length. The mode data is kept for the
  // palette, and Take refuses any length beyond the file.
  const std::string modeData = in.Take(Be32(Bytes(in.Take(4))));
  in.Take(Be32(Bytes(in.Take(4))));  // image resources
  in.Take(Be32(Bytes(in.Take(4))));  // layers and masks
  // 0 is raw and 1 is PackBits rows; anything else is refused.
  const uint32_t compression = Be16(Bytes(in.Take(2)));
  if (compression > 1)
    NotSupported("The compression scheme is " + std::to_string(compression), kFormatName);
  HPALETTE palette;
  // The number of planes actually read: one for bitmap, grey and indexed images, three or four for
  // RGB, and four for CMYK.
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
      // The table holds 256 reds, then 256 greens, then 256 blues.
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
      // The fourth CMYK channel is used as black, not alpha, so the result is 24 bits.
      format = pf24bit;
      break;
    default:
      NotSupported("Colour mode " + std::to_string(mode) + " is", kFormatName);
  }
  // The merged image: every channel's rows, plane after plane.
  const uint64_t rowBytes = (uint64_t(w) * depth + 7) / 8;
  std::vector<std::string> planes(used);
  if (compression == 1) {
    // The count table covers every channel, unused ones too, in channel-major order. Since the
    // packed rows follow in that order, reading the used channels first keeps them aligned, and
    // rows of any further channels are never read.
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
    // Raw planes lie one after another, each rowBytes x height bytes.
    for (uint32_t c = 0; c < used; ++c) planes[c] = in.Take(rowBytes * height);
  }
  SetPixelFormat(format);
  SetSize(int(w), int(height));
  if (palette) SetPalette(palette);
  const unsigned step = depth == 16 ? 2 : 1;  // 16-bit samples: the high byte
  KV_PROGRESS(height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = ScanLine(int(y));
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
        // Each colour is scaled by the black value. C 200, M 255, Y 255 and K 255 give red 200,
        // green 255 and blue 255; a K of 128 halves all three.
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

// ---------------------------------------------------------------------------------------------
// The paint program's layered files
//
// After the 32-byte signature and the major and minor version (u16 each, like every number
// here little-endian) come blocks: "~BK\0", the block's kind (u16), for major version 3 the
// length of its own data before any inner blocks (u32), then the length of everything after
// the header (u32). Major versions 4 and up start each record inside a block with its own
// length, so newer, longer records are skipped over. The blocks read: the image attributes
// (first), the palette, and the layer bank with a block per layer, each layer with its channel
// blocks (compressed length, uncompressed length, bitmap kind, channel kind, data).

namespace {

// The signature's characters without the final null; the rest of the first 32 bytes are not
// compared.
constexpr char kPspSignature[] = "Paint Shop Pro Image File\n\x1a";
constexpr size_t kPspSignatureSize = sizeof(kPspSignature) - 1;  // then zeros up to 32
// The 32-byte signature area plus the major and minor versions.
constexpr uint64_t kPspHeaderSize = 36;
constexpr uint32_t kPspAttributesSize = 38;  // the image attributes' fields read

enum TPspBlockKind : uint32_t {
  pbImage = 0,
  pbPalette = 2,
  pbLayerBank = 3,
  pbLayer = 4,
  pbChannel = 5,
};
// Only image bitmaps and transparency masks are read from a layer's channels.
enum TPspBitmapKind : uint32_t { pkImage = 0, pkTransparencyMask = 1 };

// Two little-endian halves, low first.
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// The attributes of the image block, as the file holds them.
struct TPspAttributes {
  uint32_t Major = 0, Minor = 0;
  int32_t Width = 0, Height = 0;
  double Resolution = 0;
  uint8_t Metric = 0;        // 1 per inch, 2 per centimetre
  uint32_t Compression = 0;  // 0 none, 1 run-length, 2 LZ77
  uint32_t BitDepth = 0;
  bool Greyscale = false;
  uint64_t BlocksStart = 0;  // the block after the image block
};

// Bounds-checked reads of the file's bytes; past a limit raises the stream read error.
class TPspFile {
 public:
  // Holds a pointer only, so the bytes must outlive this object.
  TPspFile(const uint8_t* data, uint64_t size, uint32_t major)
      : data_(data), size_(size), major_(major) {}

  struct TBlock {
    uint32_t Kind = 0;
    uint64_t Data = 0;     // the first byte after the header
    uint64_t Initial = 0;  // major version 3: the end of the block's own data
    uint64_t End = 0;
  };

  uint64_t Size() const { return size_; }
  bool Old() const { return major_ == 3; }
  // Written with subtraction so that at + n cannot overflow. The limit must lie inside the file,
  // and both the start and the end must lie inside the limit.
  const uint8_t* Check(uint64_t at, uint64_t n, uint64_t limit) const {
    if (limit > size_ || at > limit || n > limit - at) ReadError(TPSPGraphic::kFormatName);
    return data_ + at;
  }
  uint32_t U8(uint64_t at, uint64_t limit) const { return *Check(at, 1, limit); }
  uint32_t U16(uint64_t at, uint64_t limit) const { return Le16(Check(at, 2, limit)); }
  uint32_t U32(uint64_t at, uint64_t limit) const { return Le32(Check(at, 4, limit)); }
  int32_t I32(uint64_t at, uint64_t limit) const { return int32_t(U32(at, limit)); }

  // The block at `at`, which must end by `limit`; a missing block mark is a damaged file.
  TBlock Block(uint64_t at, uint64_t limit) const {
    const uint8_t* mark = Check(at, 4, limit);
    if (std::memcmp(mark, "~BK\0", 4) != 0) Invalid(TPSPGraphic::kFormatName);
    TBlock b;
    b.Kind = U16(at + 4, limit);
    uint64_t length;
    // Version 3 headers are 14 bytes long; later ones are 10. With version 3, a block at 36 with
    // an initial length of 20 and a total of 100 gives Data 50, Initial 70 and End 150.
    if (Old()) {
      const uint32_t initial = U32(at + 6, limit);
      length = U32(at + 10, limit);
      b.Data = at + 14;
      if (initial > length) Invalid(TPSPGraphic::kFormatName);
      b.Initial = b.Data + initial;
    } else {
      length = U32(at + 6, limit);
      b.Data = at + 10;
    }
    // The whole block must fit inside its limit, so inner blocks are bounded by their parent.
    Check(b.Data, length, limit);
    b.End = b.Data + length;
    return b;
  }
  // A record of major version 4 and up: its length, at least `least` and inside the block.
  uint64_t Record(uint64_t at, uint32_t least, uint64_t limit) const {
    // The length counts its own four bytes, so callers find what follows the record at at + n.
    const uint32_t n = U32(at, limit);
    if (n < least) Invalid(TPSPGraphic::kFormatName);
    Check(at, n, limit);
    return n;
  }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint32_t major_;
};

// The header and the image block; false when they are not this format's.
bool ReadPspAttributes(const uint8_t* data, uint64_t size, TPspAttributes& a) {
  if (size < kPspHeaderSize || std::memcmp(data, kPspSignature, kPspSignatureSize) != 0)
    return false;
  a.Major = Le16(data + 32);
  a.Minor = Le16(data + 34);
  if (a.Major < 3) return false;
  // Failures inside TPspFile become a plain false, so a probe of a damaged file answers without
  // throwing.
  try {
    const TPspFile f(data, size, a.Major);
    const TPspFile::TBlock b = f.Block(kPspHeaderSize, size);
    if (b.Kind != pbImage) return false;
    uint64_t at = b.Data;
    if (!f.Old()) {
      // From version 4, the attributes record must hold its length plus the 38 bytes read, which
      // start after that length.
      f.Record(b.Data, 4 + kPspAttributesSize, b.End);
      at += 4;
    }
    const uint8_t* p = f.Check(at, kPspAttributesSize, b.End);
    a.Width = int32_t(Le32(p));
    a.Height = int32_t(Le32(p + 4));
    // The resolution is a little-endian 64-bit double.
    a.Resolution = std::bit_cast<double>(uint64_t(Le32(p + 8)) | uint64_t(Le32(p + 12)) << 32);
    a.Metric = p[16];
    // Compression is at byte 17 and bit depth at byte 19 (both 16-bit); byte 27 flags greyscale.
    a.Compression = Le16(p + 17);
    a.BitDepth = Le16(p + 19);
    a.Greyscale = p[27] != 0;
    a.BlocksStart = b.End;
  } catch (const EInvalidGraphic&) {
    return false;
  }
  return a.Width > 0 && a.Height > 0;
}

// A layer's channel, unpacked: `rows` rows of `stride` bytes.
struct TPspChannel {
  std::vector<uint8_t> Bytes;
  uint64_t Stride = 0;
};

TPspChannel UnpackPspChannel(const TPspFile& f, const TPspFile::TBlock& block,
                             const TPspAttributes& a, uint32_t width, uint32_t rows,
                             uint32_t bits) {
  // In version 3 the packed bytes start where the block's own data ends. Later versions start them
  // after the channel's record, whose fields begin after its length.
  uint64_t at = block.Data, data;
  if (f.Old()) {
    data = block.Initial;
  } else {
    data = block.Data + f.Record(block.Data, 16, block.End);
    at += 4;
  }
  const uint32_t packed = f.U32(at, block.End), unpacked = f.U32(at + 4, block.End);
  const uint8_t* source = f.Check(data, packed, block.End);
  // Rows may be padded up to a 4-byte boundary; the unpacked length tells the row's size.
  const uint64_t rowBytes = (uint64_t(width) * bits + 7) / 8;
  TPspChannel c;
  // Row stride comes from the unpacked length. At 4 bits and a width of 10, rows need 5 bytes, so
  // 80 unpacked bytes over 10 rows gives 8, which is accepted; 90 would give 9 and be refused.
  c.Stride = unpacked / rows;
  if (c.Stride < rowBytes || c.Stride > rowBytes + 3) Invalid(TPSPGraphic::kFormatName);
  c.Bytes.assign(size_t(c.Stride * rows), 0);
  uint8_t* target = c.Bytes.data();
  const int64_t room = int64_t(c.Bytes.size());
  switch (a.Compression) {
    case 0:
      // The copy is limited to the buffer; a short input leaves zeros.
      std::memcpy(target, source, size_t(std::min<uint64_t>(packed, c.Bytes.size())));
      break;
    case 1:
      TPSPRLEDecoder().Decode(source, target, packed, room);
      break;
    default:
      try {
        // A broken LZ77 stream is reported as an invalid file.
        TLZ77Decoder().Decode(source, target, packed, room);
      } catch (const EGraphicCompression&) {
        Invalid(TPSPGraphic::kFormatName);
      }
  }
  return c;
}

// Sample x of a channel row of 1, 4 or 8 bits, the first pixel in the highest bits.
uint8_t PspSample(const uint8_t* row, uint32_t x, uint32_t bits) {
  switch (bits) {
    case 1:
      // For example, x = 10 is byte 1 at shift 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

// One visible raster layer as the file places it.
struct TPspLayer {
  int32_t Left = 0, Top = 0;
  uint32_t Width = 0, Height = 0;
  uint8_t Opacity = 255;
  TPspChannel Channels[4];  // index or grey, or red, green, blue
  // Marks which of the four channels the layer supplied.
  bool Has[4] = {};
  TPspChannel Mask;
  bool HasMask = false;
};

}  // namespace

bool TPSPGraphic::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, int64_t(kPspHeaderSize));
  return h.size() == kPspHeaderSize &&
         std::memcmp(h.data(), kPspSignature, kPspSignatureSize) == 0 && Le16(Bytes(h) + 32) >= 3;
}

bool TPSPGraphic::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  // The image block lies right after the header: its length bounds what is read.
  const std::string head = Peek(stream, int64_t(kPspHeaderSize + 14));
  const uint64_t at = kPspHeaderSize;
  const bool old = Le16(Bytes(head) + 32) == 3;
  // In version 3 the block length sits at offset 46; later versions keep it at offset 42.
  if (head.size() < at + (old ? 14 : 10)) return false;
  const uint64_t length = Le32(Bytes(head) + at + (old ? 10 : 6));
  // If the length claims more than the stream holds, Peek returns less and the block check then
  // refuses it.
  const std::string bytes = Peek(stream, int64_t(at + (old ? 14 : 10) + length));
  TPspAttributes a;
  if (!ReadPspAttributes(Bytes(bytes), bytes.size(), a)) return false;
  TImageProperties& p = imageProperties_;
  p.Version = a.Major;
  p.Width = uint32_t(a.Width);
  p.Height = uint32_t(a.Height);
  if (a.BitDepth == 24) {
    p.ColorScheme = csRGB;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
  } else {
    p.ColorScheme = a.Greyscale ? csG : csIndexed;
    p.BitsPerSample = uint8_t(std::min<uint32_t>(a.BitDepth, 255));
    p.SamplesPerPixel = 1;
  }
  p.BitsPerPixel = uint8_t(std::min<uint32_t>(p.BitsPerSample * p.SamplesPerPixel, 255));
  static constexpr uint32_t kKinds[3] = {ctNone, ctRLE, ctLZ77};
  p.Compression = a.Compression < 3 ? kKinds[a.Compression] : ctUnknown;
  // Per-centimetre values become per inch, so 118.11 gives about 300. Values that are not finite,
  // negative or implausibly large become 0.
  double dpi = a.Metric == 2 ? a.Resolution * 2.54 : a.Resolution;
  if (!std::isfinite(dpi) || dpi < 0 || dpi > 1e9) dpi = 0;
  p.XResolution = p.YResolution = float(dpi);
  return true;
}

void TPSPGraphic::LoadFromStream(TStream& stream) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TReader in(stream, kFormatName);
  // The whole remaining stream is held in memory; file offsets count from the reader's base.
  const std::string file = in.Rest();
  TPspAttributes a;
  if (!ReadPspAttributes(Bytes(file), file.size(), a)) Invalid(kFormatName);
  const uint32_t width = uint32_t(a.Width), height = uint32_t(a.Height);
  CheckSize(width, height, kFormatName);
  const uint32_t depth = a.BitDepth;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    NotSupported(std::to_string(depth) + "-bit images are", kFormatName);
  if (a.Compression > 2)
    NotSupported("The compression scheme is " + std::to_string(a.Compression), kFormatName);
  const TPspFile f(Bytes(file), file.size(), a.Major);

  // The palette and the layers, in the order the blocks come. Layers are laid bottom first over
  // a transparent canvas of B, G, R, A pixels as they are read; the first waits, as it may be
  // the only one.
  std::vector<TPaletteEntry> palette;
  bool hasPalette = false;
  // Runs before any layer is laid and again at the end. Grey files without a palette get a ramp of
  // 2^depth entries, and other files need one. Padding to 256 entries keeps every 8-bit index in
  // range.
  auto settlePalette = [&] {
    if (depth > 8 || palette.size() == 256) return;
    if (!hasPalette) {
      if (!a.Greyscale) BadPalette(kFormatName);
      palette = GreyPalette(1 << depth)->Entries;
    }
    palette.resize(256);  // indexes past the file's entries show black
  };
  std::vector<uint8_t> canvas;
  // Each pixel's alpha is opacity x mask / 255, laid over the canvas. Alpha 128 over an opaque
  // pixel gives below = 127 and out = 255, so a red of 200 over 0 becomes (25600 + 127) / 255 =
  // 100.
  auto composite = [&](const TPspLayer& layer) {
    settlePalette();
    // The canvas is made on the first laying and starts fully transparent.
    if (canvas.empty()) canvas.assign(size_t(uint64_t(width) * height * 4), 0);
    // Clipped to the canvas: a layer at Left -5 that is 20 wide on a 10-wide canvas covers x 0 to
    // 9, reading its columns from 5.
    const int64_t x0 = std::max<int64_t>(layer.Left, 0), y0 = std::max<int64_t>(layer.Top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(layer.Left) + layer.Width, width);
    const int64_t y1 = std::min<int64_t>(int64_t(layer.Top) + layer.Height, height);
    for (int64_t y = y0; y < y1; ++y) {
      const uint64_t ly = uint64_t(y - layer.Top);
      const uint8_t* rows[4];
      for (int c = 0; c < 4; ++c)
        rows[c] =
            layer.Has[c] ? layer.Channels[c].Bytes.data() + ly * layer.Channels[c].Stride : nullptr;
      const uint8_t* mask =
          layer.HasMask ? layer.Mask.Bytes.data() + ly * layer.Mask.Stride : nullptr;
      for (int64_t x = x0; x < x1; ++x) {
        const uint32_t lx = uint32_t(x - layer.Left);
        uint8_t rgb[3];
        if (depth == 24) {
          // Channels 1 to 3 are red, green and blue. rgb stays red first, and px[2 - c] writes it
          // in blue-first order.
          rgb[0] = rows[1][lx], rgb[1] = rows[2][lx], rgb[2] = rows[3][lx];
        } else {
          const TPaletteEntry& e = palette[PspSample(rows[0], lx, depth)];
          rgb[0] = e.Red, rgb[1] = e.Green, rgb[2] = e.Blue;
        }
        const uint32_t alpha = mask ? layer.Opacity * mask[lx] / 255 : layer.Opacity;
        uint8_t* px = canvas.data() + (uint64_t(y) * width + uint64_t(x)) * 4;
        const uint32_t below = px[3] * (255 - alpha) / 255, out = alpha + below;
        // When both the layer and the canvas are transparent, the pixel is left untouched.
        if (out == 0) continue;
        for (int c = 0; c < 3; ++c)
          px[2 - c] = uint8_t((rgb[c] * alpha + px[2 - c] * below + out / 2) / out);
        px[3] = uint8_t(out);
      }
    }
  };
  // The first layer is held back so that, if it stays alone and qualifies, its indexes can be kept
  // as they are.
  std::optional<TPspLayer> first;
  uint64_t layerCount = 0;
  auto readLayer = [&](const TPspFile::TBlock& b) {
    uint64_t fields, channels;
    if (f.Old()) {
      // Version 3 puts the fields after a 256-byte name and the channel blocks after the block's
      // own data.
      fields = b.Data + 256;  // the name, 256 bytes
      channels = b.Initial;
    } else {
      // The info record holds a 16-bit name length at +4, then the name, then the fields, which
      // need 36 bytes. A bitmap record follows, and the channel blocks come after it.
      const uint64_t info = f.Record(b.Data, 6, b.End);
      fields = b.Data + 6 + f.U16(b.Data + 4, b.Data + info);
      if (fields + 36 > b.Data + info) Invalid(kFormatName);
      const uint64_t bitmaps = f.Record(b.Data + info, 8, b.End);
      channels = b.Data + info + bitmaps;
    }
    const uint64_t fieldsEnd = f.Old() ? b.Initial : b.End;
    // The rectangle's left, top, right and bottom sit at 1, 5, 9 and 13, opacity at 33 and flags
    // at 35; flag bit 0 marks a visible layer.
    const int32_t left = f.I32(fields + 1, fieldsEnd), top = f.I32(fields + 5, fieldsEnd);
    const int32_t right = f.I32(fields + 9, fieldsEnd), bottom = f.I32(fields + 13, fieldsEnd);
    const uint32_t opacity = f.U8(fields + 33, fieldsEnd), flags = f.U8(fields + 35, fieldsEnd);
    if ((flags & 1) == 0) return;  // hidden
    // Right and bottom are exclusive, so left 0 and right 10 give a width of 10. The difference is
    // taken in 64 bits.
    const int64_t w = int64_t(right) - left, h = int64_t(bottom) - top;
    if (w <= 0 || h <= 0) return;  // an empty layer
    CheckSize(uint64_t(w), uint64_t(h), kFormatName);
    TPspLayer layer;
    layer.Left = left;
    layer.Top = top;
    layer.Width = uint32_t(w);
    layer.Height = uint32_t(h);
    layer.Opacity = uint8_t(opacity);
    bool any = false;
    for (uint64_t at = channels; at < b.End;) {
      const TPspFile::TBlock c = f.Block(at, b.End);
      at = c.End;
      if (c.Kind != pbChannel) continue;
      // The bitmap kind and channel kind follow the two lengths, after the record length from
      // version 4 on.
      const uint64_t kinds = f.Old() ? c.Data + 8 : c.Data + 12;
      const uint32_t bitmap = f.U16(kinds, c.End), channel = f.U16(kinds + 2, c.End);
      if (bitmap == pkTransparencyMask) {
        layer.Mask = UnpackPspChannel(f, c, a, layer.Width, layer.Height, 8);
        layer.HasMask = true;
      } else if (bitmap == pkImage && channel < 4 && (depth == 24) == (channel != 0)) {
        layer.Channels[channel] =
            UnpackPspChannel(f, c, a, layer.Width, layer.Height, depth == 24 ? 8 : depth);
        layer.Has[channel] = any = true;
      }
    }
    if (!any) return;  // no pixels: an adjustment or vector layer
    // A layer with some pixels but missing any channel it needs is invalid.
    if (depth == 24 ? !(layer.Has[1] && layer.Has[2] && layer.Has[3]) : !layer.Has[0])
      Invalid(kFormatName);
    // The second visible layer first lays the held one, then itself; every later layer is laid at
    // once, bottom first.
    if (++layerCount == 1) {
      first = std::move(layer);
      return;
    }
    if (first) {
      composite(*first);
      first.reset();
    }
    composite(layer);
  };
  // Only palette and layer-bank blocks among the top-level blocks after the image block are used.
  for (uint64_t at = a.BlocksStart; at < f.Size();) {
    const TPspFile::TBlock b = f.Block(at, f.Size());
    at = b.End;
    if (b.Kind == pbPalette) {
      // Version 3 has the count at Data and entries at Data + 4. Later versions have the count
      // after the record length and entries after the record. Each entry is four bytes, blue
      // first.
      uint64_t entries = b.Data + 4;
      if (!f.Old()) entries = b.Data + f.Record(b.Data, 8, b.End);
      const uint32_t count = f.U32(f.Old() ? b.Data : b.Data + 4, b.End);
      // 1 to 256 entries, all inside the block.
      if (count == 0 || count > 256 || entries + uint64_t(count) * 4 > b.End)
        BadPalette(kFormatName);
      palette.clear();
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = f.Check(entries + 4 * i, 4, b.End);
        palette.push_back({e[2], e[1], e[0], 0});
      }
      hasPalette = true;
    } else if (b.Kind == pbLayerBank) {
      // Version 3 layer blocks follow the bank's own data.
      for (uint64_t l = f.Old() ? b.Initial : b.Data; l < b.End;) {
        const TPspFile::TBlock layer = f.Block(l, b.End);
        l = layer.End;
        if (layer.Kind == pbLayer) readLayer(layer);
      }
    }
  }
  // A file without a visible raster layer is invalid.
  if (layerCount == 0) Invalid(kFormatName);
  settlePalette();

  KV_PROGRESS(height);
  // Indexes are kept only for a single unmasked, fully opaque layer covering exactly the canvas.
  // Its palette is cut to 2^depth entries, 16 for 4 bits.
  if (first && depth <= 8 && !first->HasMask && first->Opacity == 255 && first->Left == 0 &&
      first->Top == 0 && first->Width == width && first->Height == height) {
    // One whole layer of indexes: its rows are the bitmap's (first pixel in the highest bits).
    auto table = std::make_shared<TLogPalette>();
    table->Entries.assign(palette.begin(), palette.begin() + (1 << depth));
    SetPixelFormat(depth == 1 ? pf1bit : depth == 4 ? pf4bit : pf8bit);
    SetSize(int(width), int(height));
    SetPalette(table);
    const TPspChannel& rows = first->Channels[0];
    const size_t rowBytes = (size_t(width) * depth + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
      // Only rowBytes are copied, since the stride may add up to 3 padding bytes.
      std::memcpy(ScanLine(int(y)), rows.Bytes.data() + y * rows.Stride, rowBytes);
      progress.Row(y);
    }
    progress.End();
    return;
  }
  // A single layer that did not qualify, for example a masked one, is laid now.
  if (first) composite(*first);
  bool opaque = true;
  // The image is opaque only if every alpha is 255; a 24-bit layer that leaves part of the canvas
  // uncovered gives 32 bits.
  for (size_t i = 3; i < canvas.size() && opaque; i += 4) opaque = canvas[i] == 255;
  SetPixelFormat(opaque ? pf24bit : pf32bit);
  SetSize(int(width), int(height));
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = canvas.data() + uint64_t(y) * width * 4;
    uint8_t* out = ScanLine(int(y));
    if (opaque) {
      // Keeps the first three bytes of each pixel: blue, green and red.
      for (uint32_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, src + 4 * x, 3);
    } else {
      std::memcpy(out, src, size_t(width) * 4);
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
