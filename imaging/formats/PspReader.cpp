// The reader of the paint program's layered files.
#include "imaging/formats/PspReader.h"

#include <algorithm>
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
};

constexpr TByteRules kPspRules = FormatRules(TPSPReader::kFormatName);

// One block, read where its reader stood: its kind and its own range (the bytes after its
// header), which no read of the block can pass; the reader it came from goes on after it.
struct TPspBlock {
  uint32_t Kind = 0;
  uint32_t Initial = 0;  // major version 3: the length of the block's own data, before inner blocks
  TByteReader Body;
};

// The block that begins where `in` stands; a missing block mark is a damaged file.
TPspBlock ReadBlock(TByteReader& in, bool old) {
  if (in.Bytes(4) != std::string_view("~BK\0", 4)) Invalid(TPSPReader::kFormatName);
  const uint32_t kind = in.U16LE();
  const uint32_t initial = old ? in.U32LE() : 0;
  const uint32_t length = in.U32LE();
  if (initial > length) Invalid(TPSPReader::kFormatName);
  return {kind, initial, in.Sub(length)};
}

// A record of major version 4 and up, where `in` stands: its length (which counts itself), at
// least `least`, and the range of its fields after it; `in` goes on after the record.
TByteReader ReadRecord(TByteReader& in, uint32_t least) {
  const uint32_t n = in.U32LE();
  if (n < least) Invalid(TPSPReader::kFormatName);
  return in.Sub(n - 4);
}

// The header and the image block; false when they are not this format's. `in` then stands after
// the image block.
bool ReadPspAttributes(TByteReader& in, TPspAttributes& a) {
  try {
    if (in.Left() < kPspHeaderSize || in.Bytes(kPspSignatureSize) != kPspSignature) return false;
    in.Seek(32);
    a.Major = in.U16LE();
    a.Minor = in.U16LE();
    if (a.Major < 3) return false;
    const bool old = a.Major == 3;
    TPspBlock b = ReadBlock(in, old);
    if (b.Kind != pbImage) return false;
    auto fields = [&](TByteReader& f) {
      f.Require(kPspAttributesSize);
      a.Width = f.I32LE();
      a.Height = f.I32LE();
      a.Resolution = f.F64LE();
      a.Metric = f.U8();
      a.Compression = f.U16LE();
      a.BitDepth = f.U16LE();
      f.Skip(6);  // planes, colours
      a.Greyscale = f.U8() != 0;
    };
    if (old) {
      fields(b.Body);
    } else {
      TByteReader record = ReadRecord(b.Body, 4 + kPspAttributesSize);
      fields(record);
    }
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

// The fields that lead a channel block.
struct TPspChannelInfo {
  uint32_t Packed = 0, Unpacked = 0;
  uint32_t Bitmap = 0, Channel = 0;
};

// Reads the channel block's fields; its body then stands at the packed data.
TPspChannelInfo ReadChannelInfo(TPspBlock& block, bool old) {
  auto fields = [](TByteReader& f) {
    TPspChannelInfo c;
    c.Packed = f.U32LE();
    c.Unpacked = f.U32LE();
    c.Bitmap = f.U16LE();
    c.Channel = f.U16LE();
    return c;
  };
  if (old) {
    TByteReader own = block.Body.Sub(block.Initial);
    return fields(own);
  }
  TByteReader record = ReadRecord(block.Body, 16);
  return fields(record);
}

// The packed data, which lies in the channel's block, unpacked.
TPspChannel UnpackPspChannel(TByteReader& data, const TPspChannelInfo& info,
                             const TPspAttributes& a, uint32_t width, uint32_t rows,
                             uint32_t bits) {
  const uint8_t* source = data.View(info.Packed);
  // Rows may be padded up to a 4-byte boundary; the unpacked length tells the row's size.
  const uint64_t rowBytes = (uint64_t(width) * bits + 7) / 8;
  TPspChannel c;
  c.Stride = info.Unpacked / rows;
  if (c.Stride < rowBytes || c.Stride > rowBytes + 3) Invalid(TPSPReader::kFormatName);
  c.Bytes.assign(size_t(c.Stride * rows), 0);
  uint8_t* target = c.Bytes.data();
  const int64_t room = int64_t(c.Bytes.size());
  switch (a.Compression) {
    case 0:
      std::memcpy(target, source, size_t(std::min<uint64_t>(info.Packed, c.Bytes.size())));
      break;
    case 1:
      TPSPRLEDecoder().Decode(source, target, info.Packed, room);
      break;
    default:
      try {
        TLZ77Decoder().Decode(source, target, info.Packed, room);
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
         std::memcmp(h.data(), kPspSignature, kPspSignatureSize) == 0 &&
         LoadU16LE(h.data() + 32) >= 3;
}

bool TPSPReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  if (index != 0 || !CanLoad(stream)) return false;
  // Only the header and the image block's fields are read, through their ranges.
  const int64_t at = stream.Position();
  TPspAttributes a;
  bool read = false;
  try {
    TByteReader in(stream, kPspRules);
    read = ReadPspAttributes(in, a);
  } catch (...) {
    stream.SetPosition(at);
    throw;
  }
  stream.SetPosition(at);
  if (!read) return false;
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
  // The file is read into memory once; every block and record is then read through its own
  // range of it, nested in its block's.
  const std::string file = TByteReader(stream, kPspRules).Rest();
  TByteReader in(file.data(), file.size(), kPspRules);
  TPspAttributes a;
  if (!ReadPspAttributes(in, a)) Invalid(kFormatName);
  const bool old = a.Major == 3;
  const uint32_t width = uint32_t(a.Width), height = uint32_t(a.Height);
  CheckSize(width, height, kFormatName);
  const uint32_t depth = a.BitDepth;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 24)
    NotSupported(std::to_string(depth) + "-bit images are", kFormatName);
  if (a.Compression > 2)
    NotSupported("The compression scheme is " + std::to_string(a.Compression), kFormatName);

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
  // The layer's fields: its rectangle, opacity and visibility.
  struct TLayerFields {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    uint32_t Opacity = 0, Flags = 0;
  };
  auto layerFields = [&](TByteReader& f) {
    if (f.Left() < 36) Invalid(kFormatName);
    TLayerFields l;
    f.Skip(1);  // the layer's kind
    l.Left = f.I32LE();
    l.Top = f.I32LE();
    l.Right = f.I32LE();
    l.Bottom = f.I32LE();
    f.Skip(16);  // the saved rectangle
    l.Opacity = f.U8();
    f.Skip(1);  // blending
    l.Flags = f.U8();
    return l;
  };
  auto readLayer = [&](TPspBlock& b) {
    TLayerFields fields;
    if (old) {
      TByteReader own = b.Body.Sub(b.Initial);
      own.Skip(256);  // the name
      fields = layerFields(own);
    } else {
      TByteReader info = ReadRecord(b.Body, 6);
      const uint32_t nameLength = info.U16LE();
      if (nameLength > info.Left()) Invalid(kFormatName);
      info.Skip(nameLength);
      fields = layerFields(info);
      ReadRecord(b.Body, 8);  // the counts of its bitmaps and channels
    }
    // The channel blocks take the rest of the layer's block.
    if ((fields.Flags & 1) == 0) return;  // hidden
    const int64_t w = int64_t(fields.Right) - fields.Left;
    const int64_t h = int64_t(fields.Bottom) - fields.Top;
    if (w <= 0 || h <= 0) return;  // an empty layer
    CheckSize(uint64_t(w), uint64_t(h), kFormatName);
    TPspLayer layer;
    layer.Left = fields.Left;
    layer.Top = fields.Top;
    layer.Width = uint32_t(w);
    layer.Height = uint32_t(h);
    layer.Opacity = uint8_t(fields.Opacity);
    bool any = false;
    while (!b.Body.AtEnd()) {
      TPspBlock c = ReadBlock(b.Body, old);
      if (c.Kind != pbChannel) continue;
      const TPspChannelInfo info = ReadChannelInfo(c, old);
      if (info.Bitmap == pkTransparencyMask) {
        layer.Mask = UnpackPspChannel(c.Body, info, a, layer.Width, layer.Height, 8);
        layer.HasMask = true;
      } else if (info.Bitmap == pkImage && info.Channel < 4 &&
                 (depth == 24) == (info.Channel != 0)) {
        layer.Channels[info.Channel] =
            UnpackPspChannel(c.Body, info, a, layer.Width, layer.Height, depth == 24 ? 8 : depth);
        layer.Has[info.Channel] = any = true;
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
  while (!in.AtEnd()) {
    TPspBlock b = ReadBlock(in, old);
    if (b.Kind == pbPalette) {
      uint32_t count;
      if (old) {
        count = b.Body.U32LE();
      } else {
        TByteReader record = ReadRecord(b.Body, 8);
        count = record.U32LE();
      }
      // The entries follow: blue, green, red and a byte unused.
      if (count == 0 || count > 256 || !b.Body.Fits(count, 4)) BadPalette(kFormatName);
      palette.clear();
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = b.Body.View(4);
        palette.push_back({e[2], e[1], e[0], 0});
      }
      hasPalette = true;
    } else if (b.Kind == pbLayerBank) {
      if (old) b.Body.Skip(b.Initial);
      while (!b.Body.AtEnd()) {
        TPspBlock layer = ReadBlock(b.Body, old);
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
