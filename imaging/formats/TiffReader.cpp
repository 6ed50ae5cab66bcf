// The TIFF and EPS readers.
#include "imaging/formats/TiffReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"
#include "imaging/formats/TiffDecoders.h"
#include "imaging/png/PngFilters.h"

namespace kv::imaging {

using namespace reading;

namespace {

constexpr const char* kTiff = TTIFFReader::kFormatName;
constexpr const char* kEps = TEPSReader::kFormatName;

enum : uint16_t {
  tBYTE = 1,
  tASCII,
  tSHORT,
  tLONG,
  tRATIONAL,
  tSBYTE,
  tUNDEFINED,
  tSSHORT,
  tSLONG,
  tSRATIONAL,
  tFLOAT,
  tDOUBLE,
};

int TypeSize(uint16_t type) {
  static constexpr int kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

// The file header (byte order, version, first directory), a directory entry, and the least a
// directory takes (its entry count and the next directory's offset).
constexpr uint64_t kTiffHeaderSize = 8;
constexpr uint64_t kEntrySize = 12;
constexpr uint64_t kSmallestDirectory = 6;

// Every read of the TIFF data stays inside the stream: past it is the stream read error.
constexpr TByteRules kTiffRules = FormatRules(kTiff);
// The EPS header before the TIFF preview: 30 bytes, little-endian.
constexpr uint32_t kEpsHeaderSize = 30;
constexpr TByteRules kEpsRules = FormatRules(kEps);

TCompressionType CompressionKind(uint32_t value) {
  switch (value) {
    case 1:
      return ctNone;
    case 2:
      return ctFaxRLE;
    case 3:
      return ctFaxCCITT3;
    case 4:
      return ctFaxCCITT4;
    case 5:
      return ctLZW;
    case 6:
      return ctOJPEG;
    case 7:
      return ctJPEG;
    case 8:
    case 32946:
      return ctLZ77;
    case 32947:
      return ctDCS;
    case 34661:
      return ctJBIG;
    case 32766:
      return ctNext;
    case 32771:
      return ctFaxRLEW;
    case 32773:
      return ctPackedBits;
    case 32809:
      return ctThunderscan;
    case 32895:
      return ctIT8CTPAD;
    case 32896:
      return ctIT8LW;
    case 32897:
      return ctIT8MP;
    case 32898:
      return ctIT8BL;
    case 32908:
      return ctPixarFilm;
    case 32909:
      return ctPixarLog;
    default:
      return ctUnknown;
  }
}

// The compression kinds' names in messages.
const char* CompressionName(uint32_t kind) {
  static constexpr const char* kNames[] = {"unknown",
                                           "uncompressed",
                                           "run-length",
                                           "PackBits",
                                           "LZW",
                                           "fax group 3",
                                           "fax run-length",
                                           "fax group 4",
                                           "fax run-length (word-aligned)",
                                           "deflate",
                                           "JPEG",
                                           "old-style JPEG",
                                           "ThunderScan",
                                           "NeXT",
                                           "IT8 CT padding",
                                           "IT8 line work",
                                           "IT8 monochrome picture",
                                           "IT8 binary line art",
                                           "Pixar film",
                                           "Pixar log",
                                           "DCS",
                                           "JBIG",
                                           "Photo-CD Huffman"};
  return kind < std::size(kNames) ? kNames[kind] : "unknown";
}

uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Rows copied as they are.
class TCopyDecoder : public TRunLengthOnlyDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& target, int64_t packedSize,
              int64_t unpackedSize) override {
    const int64_t n = std::max<int64_t>(0, std::min(packedSize, unpackedSize));
    std::memcpy(target, source, size_t(n));
    source += n;
    target += n;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Directory

TByteReader TTIFFReader::Data(TStream& stream) const {
  return TByteReader(stream, uint64_t(base_), uint64_t(std::max(stream.Size(), base_)), kTiffRules);
}

bool TTIFFReader::FindTag(uint16_t tag, size_t& index) const {
  auto it = std::lower_bound(directory_.begin(), directory_.end(), tag,
                             [](const TIFDEntry& e, uint16_t t) { return e.Tag < t; });
  index = size_t(it - directory_.begin());
  return it != directory_.end() && it->Tag == tag;
}

uint32_t TTIFFReader::GetValue(uint16_t tag, uint32_t defaultValue, uint32_t& count) const {
  size_t i;
  count = 0;
  if (!FindTag(tag, i)) return defaultValue;
  const TIFDEntry& e = directory_[i];
  count = e.DataLength;
  if (count != 1) return e.Offset;
  switch (e.DataType) {
    case tBYTE:
      return e.Offset & 0xFF;
    case tSHORT:
    case tSSHORT:
      return e.Offset & 0xFFFF;
    case tLONG:
    case tSLONG:
      return e.Offset;
    default:
      return defaultValue;
  }
}

uint32_t TTIFFReader::GetValue(uint16_t tag, uint32_t defaultValue) const {
  uint32_t count;
  return GetValue(tag, defaultValue, count);
}

float TTIFFReader::GetFloatValue(TStream& stream, uint16_t tag, float defaultValue) const {
  size_t i;
  if (!FindTag(tag, i) || directory_[i].DataLength != 1) return defaultValue;
  const std::vector<float> one = GetFloatList(stream, tag);
  return one.empty() ? defaultValue : one[0];
}

template <class T>
std::vector<T> TTIFFReader::ReadList(TStream& stream, uint16_t tag) const {
  size_t i;
  if (!FindTag(tag, i)) return {};
  const TIFDEntry& e = directory_[i];
  const int size = TypeSize(e.DataType);
  if (size == 0 || e.DataLength == 0) return {};
  const uint64_t total = uint64_t(size) * e.DataLength;
  std::string data;
  bool bigEndian = false;
  if (total <= 4) {
    // The elements sit in the value field from its lowest byte up.
    data.resize(4);
    for (int k = 0; k < 4; ++k) data[size_t(k)] = char(e.Offset >> (8 * k));
  } else {
    data = Data(stream).BytesAt(e.Offset, total);
    bigEndian = imageProperties_.Options & ioBigEndian;
  }
  std::vector<T> out;
  out.reserve(e.DataLength);
  const uint8_t* p = Bytes(data);
  for (uint32_t k = 0; k < e.DataLength; ++k, p += size) {
    double v = 0;
    switch (e.DataType) {
      case tSBYTE:
        v = int8_t(*p);
        break;
      case tSSHORT:
        v = int16_t(LoadU16(p, bigEndian));
        break;
      case tSHORT:
        v = LoadU16(p, bigEndian);
        break;
      case tSLONG:
        v = int32_t(LoadU32(p, bigEndian));
        break;
      case tLONG:
        v = LoadU32(p, bigEndian);
        break;
      case tRATIONAL:
      case tSRATIONAL: {
        const uint32_t n = LoadU32(p, bigEndian), d = LoadU32(p + 4, bigEndian);
        const double num = e.DataType == tSRATIONAL ? double(int32_t(n)) : double(n);
        const double den = e.DataType == tSRATIONAL ? double(int32_t(d)) : double(d);
        v = den == 0 ? 0 : num / den;
        break;
      }
      case tFLOAT:
        v = std::bit_cast<float>(LoadU32(p, bigEndian));
        break;
      case tDOUBLE: {
        const uint64_t hi = LoadU32(p, bigEndian), lo = LoadU32(p + 4, bigEndian);
        v = std::bit_cast<double>(bigEndian ? hi << 32 | lo : lo << 32 | hi);
        break;
      }
      default:
        v = *p;
    }
    if constexpr (std::is_integral_v<T>) {
      // Not-a-number and negative values count as 0.
      out.push_back(!(v > 0)                                     ? T(0)
                    : v >= double(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max()
                                                                 : T(v));
    } else {
      out.push_back(T(v));
    }
  }
  return out;
}

std::vector<uint8_t> TTIFFReader::GetByteList(TStream& stream, uint16_t tag) const {
  std::vector<uint32_t> wide = ReadList<uint32_t>(stream, tag);
  return std::vector<uint8_t>(wide.begin(), wide.end());
}
std::vector<uint32_t> TTIFFReader::GetU32List(TStream& stream, uint16_t tag) const {
  return ReadList<uint32_t>(stream, tag);
}
std::vector<float> TTIFFReader::GetFloatList(TStream& stream, uint16_t tag) const {
  return ReadList<float>(stream, tag);
}

// ---------------------------------------------------------------------------------------------
// Properties

bool TTIFFReader::CanLoad(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  const std::string head = Peek(stream, kTiffHeaderSize);
  if (left <= int64_t(kTiffHeaderSize) || head.size() != kTiffHeaderSize) return false;
  const uint8_t* h = Bytes(head);
  const bool ii = h[0] == 'I' && h[1] == 'I', mm = h[0] == 'M' && h[1] == 'M';
  return (ii || mm) && LoadU16(h + 2, mm) == 42 && int64_t(LoadU32(h + 4, mm)) < left;
}

void TTIFFReader::ClearImage() {
  imageProperties_ = TImageProperties();
  directory_.clear();
  yCbCrPositioning_ = 1;
  yCbCrCoefficients_ = {0.299f, 0.587f, 0.114f};
}

bool TTIFFReader::ReadImageProperties(TStream& stream, uint32_t index) {
  // Reading leaves the stream where it found it, so that a caller may ask for another image or
  // decode the same stream afterwards.
  const int64_t start = stream.Position();
  bool found = false;
  try {
    found = ReadDirectory(stream, index);
  } catch (const EInvalidGraphic&) {
    found = false;  // a value beyond the stream: no image to tell of
  } catch (...) {
    stream.SetPosition(start);
    throw;
  }
  stream.SetPosition(start);
  return found;
}

bool TTIFFReader::ReadDirectory(TStream& stream, uint32_t index) {
  base_ = stream.Position();
  ClearImage();
  TImageProperties& p = imageProperties_;
  TByteReader in = Data(stream);
  const uint64_t available = in.Size();
  if (available < kTiffHeaderSize) return false;
  const std::string header = in.Bytes(kTiffHeaderSize);
  const uint8_t* h = Bytes(header);
  bool bigEndian;
  if (h[0] == 'I' && h[1] == 'I')
    bigEndian = false;
  else if (h[0] == 'M' && h[1] == 'M')
    bigEndian = true;
  else
    return false;
  if (bigEndian) p.Options |= ioBigEndian;
  p.Version = LoadU16(h + 2, bigEndian);
  p.FirstIFD = LoadU32(h + 4, bigEndian);
  if (p.Version != 42) return false;

  // The directory chain; a loop or an offset past the stream ends it. No chain can hold more
  // directories than the stream has room for (kSmallestDirectory bytes each).
  uint64_t offset = p.FirstIFD;
  uint32_t count = 0;
  for (uint64_t walked = 0;; ++walked) {
    if (offset + 2 > available || walked > available / kSmallestDirectory) return false;
    in.Seek(offset);
    count = in.U16(bigEndian);
    if (index == 0) break;
    const uint64_t nextAt = offset + 2 + uint64_t(count) * kEntrySize;
    if (nextAt + 4 > available) return false;
    in.Seek(nextAt);
    const uint32_t next = in.U32(bigEndian);
    if (next == 0) return false;
    --index;
    offset = next;
  }
  const std::string entries = in.Bytes(uint64_t(count) * kEntrySize);
  directory_.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = Bytes(entries) + size_t(k) * kEntrySize;
    TIFDEntry& d = directory_[k];
    d.Tag = uint16_t(LoadU16(e, bigEndian));
    d.DataType = uint16_t(LoadU16(e + 2, bigEndian));
    d.DataLength = LoadU32(e + 4, bigEndian);
    const int size = TypeSize(d.DataType);
    const uint64_t total = uint64_t(size) * d.DataLength;
    if (bigEndian && size != 0 && total <= 4) {
      // Each element in the file's byte order, placed from the lowest byte up.
      d.Offset = 0;
      for (uint32_t i = 0; i < d.DataLength; ++i) {
        const uint8_t* v = e + 8 + i * uint32_t(size);
        const uint32_t element = size == 1 ? *v : size == 2 ? LoadU16(v, true) : LoadU32(v, true);
        d.Offset |= element << (8 * i * uint32_t(size));
      }
    } else {
      d.Offset = LoadU32(e + 8, bigEndian);
    }
  }
  std::sort(directory_.begin(), directory_.end(),
            [](const TIFDEntry& a, const TIFDEntry& b) { return a.Tag < b.Tag; });

  p.Width = GetValue(256, 0);
  p.Height = GetValue(257, 0);
  if (p.Width == 0 || p.Height == 0) return false;
  p.RowsPerStrip = GetU32List(stream, 278);
  if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == 0xFFFFFFFFu) p.RowsPerStrip = {p.Height};
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(GetValue(277, 1), 255));
  const std::vector<uint32_t> bits = GetU32List(stream, 258);
  p.BitsPerSample = uint8_t(bits.empty() ? 1 : std::min<uint32_t>(bits[0], 255));
  p.TileWidth = GetValue(322, 0);
  p.TileLength = GetValue(323, 0);
  if (p.TileWidth > 0 && p.TileLength > 0) p.Options |= ioTiled;
  const uint32_t photometric = GetValue(262, 0);
  const std::vector<uint32_t> extra = GetU32List(stream, 338);
  p.HasAlpha =
      !extra.empty() && std::all_of(extra.begin(), extra.end(), [](uint32_t v) { return v <= 2; });
  p.BitsPerPixel = uint8_t(std::min(int(p.BitsPerSample) * p.SamplesPerPixel, 255));
  p.Compression = CompressionKind(GetValue(259, 0));
  switch (photometric) {
    case 0:
      p.ColorScheme = csG;
      p.Options |= ioMinIsWhite;
      break;
    case 1:
      p.ColorScheme = csG;
      break;
    case 2:
      p.ColorScheme = p.SamplesPerPixel < 4 ? csRGB : csRGBA;
      break;
    case 3:
      p.ColorScheme = csIndexed;
      break;
    case 5:
      p.ColorScheme = csCMYK;
      break;
    case 6: {
      p.ColorScheme = csYCbCr;
      p.YCbCrSubSampling = GetByteList(stream, 530);
      if (p.YCbCrSubSampling.size() < 2) p.YCbCrSubSampling = {2, 2};
      p.YCbCrSubSampling.resize(2);
      yCbCrPositioning_ = GetValue(531, 1);
      const std::vector<float> c = GetFloatList(stream, 529);
      if (c.size() >= 3) yCbCrCoefficients_ = {c[0], c[1], c[2]};
      break;
    }
    case 8:
      p.ColorScheme = csCIELab;
      break;
    default:
      p.ColorScheme = csUnknown;
  }
  p.JPEGColorMode = 0;
  p.JPEGTablesMode = 3;
  p.PlanarConfig = GetValue(284, 0);
  p.XResolution = GetFloatValue(stream, 282, 0);
  p.YResolution = GetFloatValue(stream, 283, 0);
  if (GetValue(296, 2) == 3) {
    p.XResolution *= 2.54f;
    p.YResolution *= 2.54f;
  }
  p.Predictor = GetValue(317, 0);
  if (GetValue(266, 1) == 2) p.Options |= ioReversed;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

void TTIFFReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadDirectory(stream, 0)) Invalid(kTiff);
  const TImageProperties p = imageProperties_;
  if (p.Options & ioTiled) NotSupported("Tiled images are", kTiff);
  const uint32_t w = p.Width, h = p.Height;
  if (uint64_t(w) * h > kMaxImagePixels)
    NotSupported("Images of more than " + std::to_string(kMaxImagePixels) + " pixels are", kTiff);
  const uint32_t kind = p.Compression;
  switch (kind) {
    case ctNone:
    case ctPackedBits:
    case ctFaxCCITT3:
    case ctFaxRLE:
    case ctFaxRLEW:
    case ctLZ77:
    case ctJPEG:
    case ctThunderscan:
      break;
    default:
      NotSupported(std::string("The compression scheme is ") + CompressionName(kind), kTiff);
  }
  const unsigned bps = p.BitsPerSample, spp = p.SamplesPerPixel;
  if (!(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16) || spp == 0)
    NotSupported(std::to_string(bps) + " bits per sample are", kTiff);
  const bool fax = kind == ctFaxCCITT3 || kind == ctFaxRLE || kind == ctFaxRLEW;
  if ((fax && (bps != 1 || spp != 1)) || (kind == ctThunderscan && (bps != 4 || spp != 1)) ||
      (kind == ctJPEG && bps != 8))
    NotSupported(std::to_string(bps) + "-bit samples with " + CompressionName(kind) + " are",
                 kTiff);
  if (p.ColorScheme == csUnknown)
    NotSupported("Photometric interpretation " + std::to_string(GetValue(262, 0)) + " is", kTiff);
  const bool bigEndian = p.Options & ioBigEndian;
  const bool planar = p.PlanarConfig == 2 && spp > 1;
  const bool jpeg = kind == ctJPEG;
  const bool indexed = p.ColorScheme == csIndexed, grey = p.ColorScheme == csG;
  // JPEG strips decode to one sample a pixel for grey and three otherwise, whatever the file
  // claims: a count that differs would size the rows unlike the samples read from them.
  const unsigned jpegComponents = grey ? 1 : 3;
  if (jpeg && spp != jpegComponents)
    NotSupported(std::to_string(spp) + " samples per pixel with JPEG are", kTiff);
  const bool subsampled = p.ColorScheme == csYCbCr && !jpeg &&
                          (p.YCbCrSubSampling[0] != 1 || p.YCbCrSubSampling[1] != 1);
  if ((planar && (jpeg || subsampled)) || (indexed && spp != 1))
    NotSupported(std::to_string(spp) + " samples per pixel in this layout are", kTiff);
  const uint32_t predictor = kind == ctLZ77 ? p.Predictor : 1;
  if (predictor > 2) NotSupported("The predictor " + std::to_string(predictor) + " is", kTiff);
  if (predictor == 2 && bps != 8 && bps != 16)
    NotSupported("Horizontal differencing of " + std::to_string(bps) + "-bit samples is", kTiff);
  const unsigned subH = subsampled ? p.YCbCrSubSampling[0] : 1;
  const unsigned subV = subsampled ? p.YCbCrSubSampling[1] : 1;
  if (subsampled && (bps != 8 || spp != 3))
    NotSupported("Subsampled YCbCr with " + std::to_string(bps) + "-bit samples is", kTiff);

  // The colour manager: the file's samples to a row of the pixels.
  TColorManager& cm = ColorManager();
  TColorScheme source = p.ColorScheme;
  if (grey && spp >= 2) source = csGA;
  if (jpeg && p.ColorScheme == csYCbCr) source = csRGB;  // libjpeg turns it to RGB
  const bool alpha = p.HasAlpha && (source == csRGBA || source == csGA) && !grey;
  uint8_t targetBits = 8;
  if (grey || indexed) targetBits = bps == 1 ? 1 : bps <= 4 ? 4 : 8;
  try {
    cm.SourceOptions = bigEndian ? coNeedByteSwap : 0;
    if (source == csCIELab) cm.SourceOptions |= coLabByteRange;
    cm.TargetOptions = 0;
    cm.SetSourceBitsPerSample(uint8_t(bps));
    cm.SetSourceSamplesPerPixel(uint8_t(spp));
    cm.SetSourceColorScheme(source);
    if (subsampled || (p.ColorScheme == csYCbCr && !jpeg)) {
      std::vector<float> coefficients(yCbCrCoefficients_.begin(), yCbCrCoefficients_.end());
      cm.SetYCbCrParameters(coefficients, uint8_t(subH), uint8_t(subV));
    }
    if (grey || indexed) {
      cm.SetTargetColorScheme(indexed ? csIndexed : csG);
      cm.SetTargetSamplesPerPixel(1);
      cm.SetTargetBitsPerSample(targetBits);
    } else {
      cm.SetTargetColorScheme(alpha ? csBGRA : csBGR);
      cm.SetTargetSamplesPerPixel(alpha ? 4 : 3);
      cm.SetTargetBitsPerSample(8);
    }
    // A trial pixel: a layout the manager has no converter for is refused here, before the
    // pixels change.
    uint64_t in[8] = {}, out[8] = {};
    std::vector<const void*> planes(planar ? spp : 1, in);
    cm.ConvertRow(planes, out, 1);
  } catch (const EColorConversionError& e) {
    NotSupported(std::string("This colour format (") + e.what() + ") is", kTiff);
  }

  // The palette.
  HPALETTE palette;
  if (indexed) {
    if (bps > 8) NotSupported("Palettes of " + std::to_string(bps) + "-bit indexes are", kTiff);
    const std::vector<uint32_t> map = GetU32List(stream, 320);
    const size_t n = size_t(1) << bps;
    if (map.size() < 3 * n) throw EInvalidGraphic(InvalidPaletteMessage(kTiff));
    auto table = std::make_shared<TLogPalette>();
    for (size_t i = 0; i < n; ++i)
      table->Entries.push_back(
          {uint8_t(map[i] >> 8), uint8_t(map[n + i] >> 8), uint8_t(map[2 * n + i] >> 8), 0});
    palette = table;
  } else if (grey) {
    const int n = 1 << std::min(bps, 8u);
    auto table = std::make_shared<TLogPalette>();
    const bool minIsWhite = p.Options & ioMinIsWhite;
    for (int i = 0; i < n; ++i) {
      const uint8_t v = uint8_t((minIsWhite ? n - 1 - i : i) * 255 / (n - 1));
      table->Entries.push_back({v, v, v, 0});
    }
    palette = table;
  }

  // The strips.
  const std::vector<uint32_t> offsets = GetU32List(stream, 273);
  std::vector<uint32_t> counts = GetU32List(stream, 279);
  // Uncompressed strips without their byte counts have the sizes their rows give, as for a
  // count of 0.
  if (counts.empty() && kind == ctNone) counts.assign(offsets.size(), 0);
  if (offsets.empty() || offsets.size() != counts.size()) ReadError(kTiff);
  const uint32_t rowsPerStrip = std::min(std::max<uint32_t>(p.RowsPerStrip[0], 1), h);
  const uint32_t stripsPerPlane = uint32_t((uint64_t(h) + rowsPerStrip - 1) / rowsPerStrip);
  const unsigned planes = planar ? spp : 1;
  // Bytes of one decoded row of one plane (of a row of subsampling units when subsampled).
  const uint64_t rowBytes = jpeg         ? uint64_t(w) * jpegComponents
                            : subsampled ? (uint64_t(w) + subH - 1) / subH * (subH * subV + 2)
                                         : (uint64_t(w) * bps * (planar ? 1 : spp) + 7) / 8;
  const uint64_t rowsPerUnitRow = subV;

  // Every strip the image needs lies in the stream, or the pixels stay as they were.
  TByteReader strips = Data(stream);
  for (uint64_t i = 0; i < uint64_t(stripsPerPlane) * planes; ++i) {
    if (i >= offsets.size()) ReadError(kTiff);
    const uint64_t bytes = kind == ctNone && counts[i] == 0 ? 0 : counts[i];
    if (offsets[i] > strips.Size() || bytes > strips.Size() - offsets[i]) ReadError(kTiff);
  }

  std::unique_ptr<TDecoder> decoder;
  switch (kind) {
    case ctPackedBits:
      decoder = std::make_unique<TPackbitsRLEDecoder>();
      break;
    case ctLZ77:
      decoder = std::make_unique<TLZ77Decoder>();
      break;
    case ctThunderscan:
      decoder = std::make_unique<TThunderDecoder>(w);
      break;
    case ctJPEG: {
      size_t i;
      std::string tables;
      if (FindTag(347, i)) {
        const TIFDEntry& e = directory_[i];
        tables = e.DataLength <= 4 ? std::string() : strips.BytesAt(e.Offset, e.DataLength);
      }
      decoder = std::make_unique<TTIFFJPEGDecoder>(std::move(tables), p.ColorScheme == csYCbCr);
      break;
    }
    case ctFaxCCITT3:
    case ctFaxRLE:
    case ctFaxRLEW: {
      const auto faxKind = kind == ctFaxCCITT3 ? TCCITTDecoder::fkGroup3
                           : kind == ctFaxRLE  ? TCCITTDecoder::fkRLE
                                               : TCCITTDecoder::fkRLEW;
      // White runs come out as 0 bits whatever the photometric value: the grey palette shows
      // them as the picture's photometric value says.
      decoder = std::make_unique<TCCITTDecoder>(faxKind, GetValue(292, 0), w);
      break;
    }
    default:
      decoder = std::make_unique<TCopyDecoder>();
      break;
  }

  pixels.Recycle(int(w), int(h),
                 grey || indexed ? (targetBits == 1   ? pf1bit
                                    : targetBits == 4 ? pf4bit
                                                      : pf8bit)
                 : alpha         ? pf32bit
                                 : pf24bit);
  pixels.SetPalette(palette);

  Progress(psStarting, 0, kProgressText);
  std::vector<std::vector<uint8_t>> buffers(planes);
  std::vector<uint8_t> expanded, raw;
  uint32_t row = 0;
  uint8_t lastPercent = 0;
  for (uint32_t strip = 0; row < h; ++strip) {
    const uint32_t rows = std::min(rowsPerStrip, h - row);
    const uint64_t unitRows = (rows + rowsPerUnitRow - 1) / rowsPerUnitRow;
    const uint64_t expected = rowBytes * unitRows;
    for (unsigned plane = 0; plane < planes; ++plane) {
      const uint64_t index = uint64_t(plane) * stripsPerPlane + strip;
      if (index >= offsets.size()) ReadError(kTiff);
      std::vector<uint8_t>& buffer = buffers[plane];
      // The LZ77 decoder writes every byte of the strip (zeros past its data); the others leave
      // what their data does not reach as it is, which must then read 0.
      if (kind == ctLZ77)
        buffer.resize(size_t(expected));
      else
        buffer.assign(size_t(expected), 0);
      uint64_t packed = counts[index];
      if (packed == 0 && kind == ctNone)
        packed = expected;  // an uncompressed strip's size is known
      if (kind == ctNone) packed = std::min(packed, expected);
      if (kind == ctNone) {
        // Rows as they are: read straight into the strip's buffer.
        strips.Seek(offsets[index]);
        strips.Read(buffer.data(), packed);
        if (p.Options & ioReversed)
          for (uint64_t i = 0; i < packed; ++i) buffer[i] = ReverseBits(buffer[i]);
      } else {
        strips.Seek(offsets[index]);
        strips.Require(packed);
        raw.resize(size_t(packed));
        strips.Read(raw.data(), packed);
        if (p.Options & ioReversed)
          for (uint8_t& c : raw) c = ReverseBits(c);
        const uint8_t* src = raw.data();
        uint8_t* dst = buffer.data();
        try {
          decoder->DecodeInit();
          decoder->Decode(src, dst, int64_t(raw.size()), int64_t(expected));
          decoder->DecodeEnd();
        } catch (const EGraphicCompression&) {
          Invalid(kTiff);
        }
      }
      if (jpeg && static_cast<TTIFFJPEGDecoder*>(decoder.get())->OutputComponents() != 0 &&
          unsigned(static_cast<TTIFFJPEGDecoder*>(decoder.get())->OutputComponents()) !=
              jpegComponents)
        Invalid(kTiff);
      if (predictor == 2 && subsampled) {
        // Subsampled strips hold rows of units, not of pixels. Writers difference them as
        // libtiff does: in pieces of a unit row divided by the vertical subsampling, three
        // samples apart. The pieces tile the strip's buffer, and none runs past it; a piece
        // shorter than three samples holds no difference.
        const uint64_t piece = std::max<uint64_t>(rowBytes / subV, 1);
        for (uint64_t at = 0; at < buffer.size(); at += piece) {
          const uint64_t n = std::min(piece, buffer.size() - at);
          if (n > 3) PngUndoSubInPlace(buffer.data() + at, size_t(n), 3);
        }
      } else if (predictor == 2) {
        // Horizontal differencing undone, sample by sample of the same channel.
        const unsigned stride = planar ? 1 : spp;
        for (uint32_t r = 0; r < rows; ++r) {
          uint8_t* line = buffer.data() + r * rowBytes;
          const uint64_t samples = uint64_t(w) * stride;
          if (bps == 8) {
            // The sums of PNG's Sub filter, a pixel at a time.
            PngUndoSubInPlace(line, size_t(samples), stride);
          } else {
            for (uint64_t i = stride; i < samples; ++i) {
              uint8_t* s = line + 2 * i;
              const uint8_t* before = s - 2 * stride;
              const uint32_t v = LoadU16(s, bigEndian) + LoadU16(before, bigEndian);
              s[bigEndian ? 0 : 1] = uint8_t(v >> 8);
              s[bigEndian ? 1 : 0] = uint8_t(v);
            }
          }
        }
      }
    }
    // Subsampled units to whole pixels of Y, Cb, Cr.
    const uint8_t* rowsStart = buffers[0].data();
    uint64_t lineBytes = rowBytes;
    if (subsampled) {
      lineBytes = uint64_t(w) * 3;
      expanded.assign(size_t(lineBytes * rows), 0);
      const uint64_t units = (uint64_t(w) + subH - 1) / subH, unitSize = subH * subV + 2;
      for (uint64_t ur = 0; ur < unitRows; ++ur)
        for (uint64_t u = 0; u < units; ++u) {
          const uint8_t* unit = buffers[0].data() + (ur * units + u) * unitSize;
          const uint8_t cb = unit[subH * subV], cr = unit[subH * subV + 1];
          for (unsigned j = 0; j < subV; ++j)
            for (unsigned i = 0; i < subH; ++i) {
              const uint64_t y = ur * subV + j, x = u * subH + i;
              if (y >= rows || x >= w) continue;
              uint8_t* px = expanded.data() + y * lineBytes + x * 3;
              px[0] = unit[j * subH + i];
              px[1] = cb;
              px[2] = cr;
            }
        }
      rowsStart = expanded.data();
    }
    std::vector<const void*> sources(planes);
    for (uint32_t r = 0; r < rows; ++r, ++row) {
      for (unsigned plane = 0; plane < planes; ++plane)
        sources[plane] = (plane == 0 ? rowsStart : buffers[plane].data()) + r * lineBytes;
      cm.ConvertRow(sources, pixels.ScanLine(int(row)), w);
      const uint8_t percent = uint8_t(uint64_t(row) * 100 / h);
      if (percent != lastPercent) {
        lastPercent = percent;
        Progress(psRunning, percent, kProgressText);
      }
    }
  }
  Progress(psEnding, 100, kProgressText);
}

// ---------------------------------------------------------------------------------------------
// EPS

namespace {

constexpr uint32_t kEpsMagic = 0xC6D3D0C5u;

}  // namespace

bool TEPSReader::CanLoad(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  const std::string head = Peek(stream, kEpsHeaderSize);
  if (left <= kEpsHeaderSize || head.size() != kEpsHeaderSize) return false;
  const uint8_t* h = Bytes(head);
  // The preview may begin right after the header, as decoding allows.
  return LoadU32LE(h) == kEpsMagic && LoadU32LE(h + 20) >= kEpsHeaderSize && LoadU32LE(h + 24) > 0;
}

bool TEPSReader::ReadImageProperties(TStream& stream, uint32_t index) {
  ClearImage();
  const int64_t start = stream.Position();
  const std::string head = Peek(stream, kEpsHeaderSize);
  if (head.size() != kEpsHeaderSize) return false;
  const uint8_t* h = Bytes(head);
  const uint32_t offset = LoadU32LE(h + 20);
  // The preview lies after the header, inside the stream.
  if (LoadU32LE(h) != kEpsMagic || offset < kEpsHeaderSize || offset > stream.Size() - start)
    return false;
  stream.SetPosition(start + offset);
  bool found = false;
  try {
    found = TTIFFReader::ReadImageProperties(stream, index);
  } catch (...) {
    stream.SetPosition(start);
    throw;
  }
  stream.SetPosition(start);
  return found;
}

void TEPSReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  TByteReader in(stream, kEpsRules);
  uint8_t h[kEpsHeaderSize];
  in.Read(h, kEpsHeaderSize);
  if (LoadU32LE(h) != kEpsMagic) Invalid(kEps);
  const uint32_t offset = LoadU32LE(h + 20);
  // The preview lies after the header; an offset into the header would read it again.
  if (offset < kEpsHeaderSize) Invalid(kEps);
  in.Skip(offset - kEpsHeaderSize);
  TTIFFReader::Decode(in.HandOver(), pixels);
}

}  // namespace kv::imaging
