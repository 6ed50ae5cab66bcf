// The reader of the paint program's layered files.
#include "imaging/formats/PspReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"
#include "imaging/formats/TiffDecoders.h"

namespace kv::imaging {

using namespace reading;

//
// After the 32-byte signature and the major and minor version (u16 each, like every number
// here little-endian) come blocks: "~BK\0", the block's kind (u16), for major version 3 the
// length of its own data before any inner blocks (u32), then the length of everything after
// the header (u32). Major versions 4 and up start each record inside a block with its own
// length, so newer, longer records are skipped over. The blocks read: the image attributes
// (first), the palette, and the layer bank with a block per layer, each layer with its channel
// blocks (compressed length, uncompressed length, bitmap kind, channel kind, data).

namespace {

constexpr char kPspSignature[] = "Paint Shop Pro Image File\n\x1a";
constexpr size_t kPspSignatureSize = sizeof(kPspSignature) - 1;  // then zeros up to 32
constexpr uint64_t kPspHeaderSize = 36;
constexpr uint32_t kPspAttributesSize = 38;  // the image attributes' fields read

enum TPspBlockKind : uint32_t {
  pbImage = 0,
  pbPalette = 2,
  pbLayerBank = 3,
  pbLayer = 4,
  pbChannel = 5,
};
enum TPspBitmapKind : uint32_t { pkImage = 0, pkTransparencyMask = 1 };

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

// Reads of the file's bytes, each bounded by a limit inside the file; past it raises the stream
// read error.
class TPspFile {
 public:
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
  // n bytes at `at`, which must lie before `limit`, itself inside the file.
  const uint8_t* Check(uint64_t at, uint64_t n, uint64_t limit) const {
    TByteReader r(data_, size_t(std::min(limit, size_)), FormatRules(TPSPReader::kFormatName));
    if (limit > size_) r.Fail(TByteFault::kPastEnd);
    r.Seek(at);
    return r.View(n);
  }
  uint32_t U8(uint64_t at, uint64_t limit) const { return *Check(at, 1, limit); }
  uint32_t U16(uint64_t at, uint64_t limit) const { return Le16(Check(at, 2, limit)); }
  uint32_t U32(uint64_t at, uint64_t limit) const { return Le32(Check(at, 4, limit)); }
  int32_t I32(uint64_t at, uint64_t limit) const { return int32_t(U32(at, limit)); }

  // The block at `at`, which must end by `limit`; a missing block mark is a damaged file.
  TBlock Block(uint64_t at, uint64_t limit) const {
    const uint8_t* mark = Check(at, 4, limit);
    if (std::memcmp(mark, "~BK\0", 4) != 0) Invalid(TPSPReader::kFormatName);
    TBlock b;
    b.Kind = U16(at + 4, limit);
    uint64_t length;
    if (Old()) {
      const uint32_t initial = U32(at + 6, limit);
      length = U32(at + 10, limit);
      b.Data = at + 14;
      if (initial > length) Invalid(TPSPReader::kFormatName);
      b.Initial = b.Data + initial;
    } else {
      length = U32(at + 6, limit);
      b.Data = at + 10;
    }
    Check(b.Data, length, limit);
    b.End = b.Data + length;
    return b;
  }
  // A record of major version 4 and up: its length, at least `least` and inside the block.
  uint64_t Record(uint64_t at, uint32_t least, uint64_t limit) const {
    const uint32_t n = U32(at, limit);
    if (n < least) Invalid(TPSPReader::kFormatName);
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
  try {
    const TPspFile f(data, size, a.Major);
    const TPspFile::TBlock b = f.Block(kPspHeaderSize, size);
    if (b.Kind != pbImage) return false;
    uint64_t at = b.Data;
    if (!f.Old()) {
      f.Record(b.Data, 4 + kPspAttributesSize, b.End);
      at += 4;
    }
    const uint8_t* p = f.Check(at, kPspAttributesSize, b.End);
    a.Width = int32_t(Le32(p));
    a.Height = int32_t(Le32(p + 4));
    a.Resolution = std::bit_cast<double>(uint64_t(Le32(p + 8)) | uint64_t(Le32(p + 12)) << 32);
    a.Metric = p[16];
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
  c.Stride = unpacked / rows;
  if (c.Stride < rowBytes || c.Stride > rowBytes + 3) Invalid(TPSPReader::kFormatName);
  c.Bytes.assign(size_t(c.Stride * rows), 0);
  uint8_t* target = c.Bytes.data();
  const int64_t room = int64_t(c.Bytes.size());
  switch (a.Compression) {
    case 0:
      std::memcpy(target, source, size_t(std::min<uint64_t>(packed, c.Bytes.size())));
      break;
    case 1:
      TPSPRLEDecoder().Decode(source, target, packed, room);
      break;
    default:
      try {
        TLZ77Decoder().Decode(source, target, packed, room);
      } catch (const EGraphicCompression&) {
        Invalid(TPSPReader::kFormatName);
      }
  }
  return c;
}

// Sample x of a channel row of 1, 4 or 8 bits, the first pixel in the highest bits.
uint8_t PspSample(const uint8_t* row, uint32_t x, uint32_t bits) {
  switch (bits) {
    case 1:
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
  bool Has[4] = {};
  TPspChannel Mask;
  bool HasMask = false;
};

}  // namespace

bool TPSPReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, int64_t(kPspHeaderSize));
  return h.size() == kPspHeaderSize &&
         std::memcmp(h.data(), kPspSignature, kPspSignatureSize) == 0 && Le16(Bytes(h) + 32) >= 3;
}

bool TPSPReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  // The image block lies right after the header: its length bounds what is read.
  const std::string head = Peek(stream, int64_t(kPspHeaderSize + 14));
  const uint64_t at = kPspHeaderSize;
  const bool old = Le16(Bytes(head) + 32) == 3;
  if (head.size() < at + (old ? 14 : 10)) return false;
  const uint64_t length = Le32(Bytes(head) + at + (old ? 10 : 6));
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
  double dpi = a.Metric == 2 ? a.Resolution * 2.54 : a.Resolution;
  if (!std::isfinite(dpi) || dpi < 0 || dpi > 1e9) dpi = 0;
  p.XResolution = p.YResolution = float(dpi);
  return true;
}

void TPSPReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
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
  auto settlePalette = [&] {
    if (depth > 8 || palette.size() == 256) return;
    if (!hasPalette) {
      if (!a.Greyscale) BadPalette(kFormatName);
      palette = GreyPalette(1 << depth)->Entries;
    }
    palette.resize(256);  // indexes past the file's entries show black
  };
  std::vector<uint8_t> canvas;
  auto composite = [&](const TPspLayer& layer) {
    settlePalette();
    if (canvas.empty()) canvas.assign(size_t(uint64_t(width) * height * 4), 0);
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
          rgb[0] = rows[1][lx], rgb[1] = rows[2][lx], rgb[2] = rows[3][lx];
        } else {
          const TPaletteEntry& e = palette[PspSample(rows[0], lx, depth)];
          rgb[0] = e.Red, rgb[1] = e.Green, rgb[2] = e.Blue;
        }
        const uint32_t alpha = mask ? layer.Opacity * mask[lx] / 255 : layer.Opacity;
        uint8_t* px = canvas.data() + (uint64_t(y) * width + uint64_t(x)) * 4;
        const uint32_t below = px[3] * (255 - alpha) / 255, out = alpha + below;
        if (out == 0) continue;
        for (int c = 0; c < 3; ++c)
          px[2 - c] = uint8_t((rgb[c] * alpha + px[2 - c] * below + out / 2) / out);
        px[3] = uint8_t(out);
      }
    }
  };
  std::optional<TPspLayer> first;
  uint64_t layerCount = 0;
  auto readLayer = [&](const TPspFile::TBlock& b) {
    uint64_t fields, channels;
    if (f.Old()) {
      fields = b.Data + 256;  // the name, 256 bytes
      channels = b.Initial;
    } else {
      const uint64_t info = f.Record(b.Data, 6, b.End);
      fields = b.Data + 6 + f.U16(b.Data + 4, b.Data + info);
      if (fields + 36 > b.Data + info) Invalid(kFormatName);
      const uint64_t bitmaps = f.Record(b.Data + info, 8, b.End);
      channels = b.Data + info + bitmaps;
    }
    const uint64_t fieldsEnd = f.Old() ? b.Initial : b.End;
    const int32_t left = f.I32(fields + 1, fieldsEnd), top = f.I32(fields + 5, fieldsEnd);
    const int32_t right = f.I32(fields + 9, fieldsEnd), bottom = f.I32(fields + 13, fieldsEnd);
    const uint32_t opacity = f.U8(fields + 33, fieldsEnd), flags = f.U8(fields + 35, fieldsEnd);
    if ((flags & 1) == 0) return;  // hidden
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
    if (depth == 24 ? !(layer.Has[1] && layer.Has[2] && layer.Has[3]) : !layer.Has[0])
      Invalid(kFormatName);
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
  for (uint64_t at = a.BlocksStart; at < f.Size();) {
    const TPspFile::TBlock b = f.Block(at, f.Size());
    at = b.End;
    if (b.Kind == pbPalette) {
      uint64_t entries = b.Data + 4;
      if (!f.Old()) entries = b.Data + f.Record(b.Data, 8, b.End);
      const uint32_t count = f.U32(f.Old() ? b.Data : b.Data + 4, b.End);
      if (count == 0 || count > 256 || entries + uint64_t(count) * 4 > b.End)
        BadPalette(kFormatName);
      palette.clear();
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = f.Check(entries + 4 * i, 4, b.End);
        palette.push_back({e[2], e[1], e[0], 0});
      }
      hasPalette = true;
    } else if (b.Kind == pbLayerBank) {
      for (uint64_t l = f.Old() ? b.Initial : b.Data; l < b.End;) {
        const TPspFile::TBlock layer = f.Block(l, b.End);
        l = layer.End;
        if (layer.Kind == pbLayer) readLayer(layer);
      }
    }
  }
  if (layerCount == 0) Invalid(kFormatName);
  settlePalette();

  TRowProgress progress(*this, height);
  if (first && depth <= 8 && !first->HasMask && first->Opacity == 255 && first->Left == 0 &&
      first->Top == 0 && first->Width == width && first->Height == height) {
    // One whole layer of indexes: its rows are the bitmap's (first pixel in the highest bits).
    auto table = std::make_shared<TLogPalette>();
    table->Entries.assign(palette.begin(), palette.begin() + (1 << depth));
    pixels.Recycle(int(width), int(height), depth == 1 ? pf1bit : depth == 4 ? pf4bit : pf8bit);
    pixels.SetPalette(table);
    const TPspChannel& rows = first->Channels[0];
    const size_t rowBytes = (size_t(width) * depth + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(pixels.ScanLine(int(y)), rows.Bytes.data() + y * rows.Stride, rowBytes);
      progress.Row(y);
    }
    progress.End();
    return;
  }
  if (first) composite(*first);
  bool opaque = true;
  for (size_t i = 3; i < canvas.size() && opaque; i += 4) opaque = canvas[i] == 255;
  pixels.Recycle(int(width), int(height), opaque ? pf24bit : pf32bit);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* src = canvas.data() + uint64_t(y) * width * 4;
    uint8_t* out = pixels.ScanLine(int(y));
    if (opaque) {
      for (uint32_t x = 0; x < width; ++x) std::memcpy(out + 3 * x, src + 4 * x, 3);
    } else {
      std::memcpy(out, src, size_t(width) * 4);
    }
    progress.Row(y);
  }
  progress.End();
}

}  // namespace kv::imaging
