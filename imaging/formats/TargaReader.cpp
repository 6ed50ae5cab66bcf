// The Targa reader and writer.
#include "imaging/formats/TargaReader.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"
#include "platform/ByteWriter.h"

namespace kv::imaging {

using namespace reading;

namespace {

// Reads and writes Targa files. TargaHeaderOk vets the 18-byte header for CanLoad and
// ReadImageProperties. Decode reads the header again, skips the id field, builds any colour map,
// unpacks the run-length data or takes the raw bytes, and copies the rows in the order the
// descriptor gives. Encode builds the whole file in memory, packing one row at a time, and writes
// it in one piece.
bool TargaHeaderOk(const uint8_t* h) {
  const uint8_t type = h[2], mapType = h[1], size = h[16];
  // Types 1 to 3 are raw indexed, true colour and grey, and 9 to 11 are their run-length forms;
  // the map type and the pixel size must also be among the known values.
  return ((type >= 1 && type <= 3) || (type >= 9 && type <= 11)) && mapType <= 1 &&
         (size == 8 || size == 15 || size == 16 || size == 24 || size == 32);
}

}  // namespace

bool TTargaReader::CanLoad(TStream& stream) {
  const std::string h = Peek(stream, 19);
  return h.size() > 18 && TargaHeaderOk(Bytes(h));
}

bool TTargaReader::ReadImageProperties(TStream& stream, uint32_t index) {
  imageProperties_ = TImageProperties();
  const std::string h = Peek(stream, 18);
  if (h.size() < 18 || index != 0 || !TargaHeaderOk(Bytes(h))) return false;
  const uint8_t* b = Bytes(h);
  TImageProperties& p = imageProperties_;
  p.Width = LoadU16LE(b + 12);
  p.Height = LoadU16LE(b + 14);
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
  // The descriptor's low four bits count the alpha bits per pixel; Decode reads 32-bit pixels
  // without them as 24 bits.
  p.HasAlpha = size == 32 && (b[17] & 15) != 0;
  p.Compression = type >= 9 ? ctRLE : ctNone;
  return p.Width > 0 && p.Height > 0;
}

void TTargaReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadImageProperties(stream, 0)) Invalid(kFormatName);
  TByteReader in(stream, FormatRules(kFormatName));
  const std::string header = in.Bytes(18);
  const uint8_t* h = Bytes(header);
  const uint32_t w = imageProperties_.Width, height = imageProperties_.Height;
  CheckSize(w, height, kFormatName);
  const uint8_t type = h[2], size = h[16], descriptor = h[17];
  const bool indexed = type == 1 || type == 9, grey = type == 3 || type == 11;
  if ((indexed || grey) && size != 8)
    NotSupported(std::to_string(size) + "-bit indexes are", kFormatName);
  in.Bytes(h[0]);  // the image id
  HPALETTE palette;
  if (h[1] == 1) {
    // The map covers entries first to first + count - 1; bytes for entries at 256 or beyond are
    // read past but not kept, and entries the map does not set keep their default value.
    const uint32_t first = LoadU16LE(h + 3), count = LoadU16LE(h + 5), depth = h[7];
    if (!(depth == 15 || depth == 16 || depth == 24 || depth == 32)) BadPalette(kFormatName);
    const uint32_t each = (depth + 7) / 8;
    const std::string map = in.Bytes(uint64_t(count) * each);
    auto table = std::make_shared<TLogPalette>();
    table->Entries.resize(256);
    for (uint32_t i = 0; i < count && first + i < 256; ++i) {
      const uint8_t* e = Bytes(map) + size_t(i) * each;
      TPaletteEntry& t = table->Entries[first + i];
      if (each == 2) {
        const uint32_t v = LoadU16LE(e);
        // Five bits each of red, green and blue, scaled to 0 to 255: 0x7FFF gives 255, 255, 255.
        t = {uint8_t(((v >> 10) & 31) * 255 / 31), uint8_t(((v >> 5) & 31) * 255 / 31),
             uint8_t((v & 31) * 255 / 31), 0};
      } else {
        // Entries of 24 or 32 bits are stored blue, green, red; the fourth byte of a 32-bit entry
        // is skipped.
        t = {e[2], e[1], e[0], 0};
      }
    }
    palette = table;
  }
  if (indexed && !palette) BadPalette(kFormatName);
  // A true-colour file of 8-bit pixels holds one sample a pixel, as an indexed one does: an
  // index into its colour map, or a grey level when it has none.
  const bool oneSample = size == 8;
  // Grey files always get the linear grey palette, which replaces any colour map.
  if (grey || (oneSample && !palette)) palette = GreyPalette(256);
  const uint32_t bpp = (size + 7) / 8;
  const uint64_t total = uint64_t(w) * height * bpp;
  std::string data;
  if (type >= 9) {
    const std::string packed = in.Rest();
    // A run packet, the most a byte can give, repeats one pixel 128 times: data too short to
    // fill the picture is found here, before the picture's memory is taken for it.
    if (uint64_t(w) * height > uint64_t(packed.size()) / (1 + bpp) * 128) ReadError(kFormatName);
    data.assign(size_t(total), '\0');
    const uint8_t* src = Bytes(packed);
    auto* dst = reinterpret_cast<uint8_t*>(data.data());
    TTargaRLEDecoder(size).Decode(src, dst, int64_t(packed.size()), int64_t(w) * height);
    // Packets that end before the last pixel: the file was cut short.
    if (dst != Bytes(data) + total) ReadError(kFormatName);
  } else {
    data = in.Bytes(total);
  }
  const bool alpha = size == 32 && (descriptor & 15) != 0;
  // 8-bit pixels of any type become indexes, and 15 or 16-bit pixels keep their two bytes as
  // pf15bit.
  const TPixelFormat format = oneSample ? pf8bit : size <= 16 ? pf15bit : alpha ? pf32bit : pf24bit;
  pixels.Recycle(int(w), int(height), format);
  pixels.SetPalette(palette);
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  TRowProgress progress(*this, height);
  for (uint32_t y = 0; y < height; ++y) {
    // Descriptor bit 0x20 means rows are stored top first; otherwise row y is taken counting from
    // the end of the data.
    const uint8_t* src = Bytes(data) + uint64_t(topDown ? y : height - 1 - y) * w * bpp;
    uint8_t* dst = pixels.ScanLine(int(y));
    // Source pixels stay bpp apart; for a 32-bit pixel read as 24 bits, only its first three bytes
    // are copied.
    const uint32_t outBytes = format == pf24bit ? 3 : bpp;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* px = src + uint64_t(rightToLeft ? w - 1 - x : x) * bpp;
      std::memcpy(dst + uint64_t(x) * outBytes, px, outBytes);
    }
    progress.Row(y);
  }
  progress.End();
}

void TTargaReader::Encode(const TPixelBuffer& pixels, TStream& stream) {
  if (pixels.Empty()) return;
  const TPixelFormat format = pixels.PixelFormat();
  const bool indexed = format == pf8bit && pixels.Palette();
  if (!indexed && format != pf32bit && format != pf24bit)
    throw EInvalidGraphic("Targa files are written from 8-bit indexes, 24 or 32 bits");
  const uint8_t size = indexed ? 8 : format == pf32bit ? 32 : 24;
  const uint32_t w = uint32_t(pixels.Width()), h = uint32_t(pixels.Height());
  if (w > 0xFFFF || h > 0xFFFF)
    throw EInvalidGraphic("Targa images are at most 65535 pixels a side");
  TByteWriter out;
  out.U8(0);                     // no identification field
  out.U8(indexed ? 1 : 0);       // colour map type
  out.U8(indexed ? 9 : 10);      // run-length indexes or true colour
  out.U16LE(0);                  // first colour map entry
  out.U16LE(indexed ? 256 : 0);  // colour map entries
  out.U8(indexed ? 24 : 0);      // bits per colour map entry
  out.U16LE(0);                  // x origin
  out.U16LE(0);                  // y origin
  out.U16LE(uint16_t(w));
  out.U16LE(uint16_t(h));
  out.U8(size);
  // 0x20 marks rows stored top first, matching the scan-line order below; 8 alpha bits are
  // declared for 32-bit pixels.
  out.U8(uint8_t(0x20 | (size == 32 ? 8 : 0)));  // rows from the top
  if (indexed) {
    const auto& entries = pixels.Palette()->Entries;
    for (size_t i = 0; i < 256; ++i) {
      // All 256 entries are written whatever the palette's size; missing ones are written from a
      // default TPaletteEntry.
      const TPaletteEntry e = i < entries.size() ? entries[i] : TPaletteEntry{};
      out.U8(e.Blue);
      out.U8(e.Green);
      out.U8(e.Red);
    }
  }
  TTargaRLEDecoder encoder(size);
  // One buffer of the worst-case packed size of a row is reused for every row.
  std::string packed(size_t(encoder.MaxEncodedSize(w)), '\0');
  for (uint32_t y = 0; y < h; ++y) {
    // Each row is packed on its own, so no run crosses the end of a row, and only the n bytes
    // produced are appended.
    const int64_t n =
        encoder.Encode(pixels.ScanLine(int(y)), reinterpret_cast<uint8_t*>(packed.data()), w);
    out.Raw(packed.data(), size_t(n));
  }
  stream.WriteString(out.Bytes());
}

}  // namespace kv::imaging
