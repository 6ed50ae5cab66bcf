// The TIFF and EPS readers.
#include "imaging/formats/TiffReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ReaderTools.h"
#include "imaging/formats/TiffDecoders.h"
#include "imaging/png/PngFilters.h"
#include "platform/ByteWriter.h"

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
// The header's first two bytes name the byte order; the version follows.
constexpr uint8_t kLittleEndianMark = 'I';  // "II"
constexpr uint8_t kBigEndianMark = 'M';     // "MM"
constexpr uint32_t kTiffVersion = 42;

// Every read of the TIFF data stays inside the stream: past it is the stream read error.
constexpr TByteRules kTiffRules = FormatRules(kTiff);
// The EPS header before the TIFF preview: 30 bytes, little-endian.
constexpr uint32_t kEpsHeaderSize = 30;
constexpr TByteRules kEpsRules = FormatRules(kEps);

// Values of the tags, by their TIFF 6.0 names. PhotometricInterpretation:
enum TPhotometric : uint32_t {
  kMinIsWhite = 0,
  kMinIsBlack = 1,
  kRGB = 2,
  kPalette = 3,
  kTransparencyMask = 4,
  kSeparated = 5,  // CMYK
  kYCbCr = 6,
  kCIELab = 8,
};
constexpr uint32_t kFillOrderHighestBitFirst = 1;  // FillOrder: where each byte's bits start
constexpr uint32_t kFillOrderLowestBitFirst = 2;
constexpr uint32_t kPlanarSeparate = 2;  // PlanarConfiguration: one plane a sample
constexpr uint32_t kNoPredictor = 1;     // Predictor
constexpr uint32_t kHorizontalDifferencing = 2;
constexpr uint32_t kResolutionInch = 2;  // ResolutionUnit
constexpr uint32_t kResolutionCentimetre = 3;
constexpr float kCentimetresPerInch = 2.54f;
constexpr uint32_t kUnassociatedAlpha = 2;  // ExtraSamples: 0 unspecified, 1 associated alpha
constexpr uint32_t kWholeImageStrip = 0xFFFFFFFFu;  // RowsPerStrip: one strip of every row
// The YCbCr defaults: subsampling 2 x 2, positioning centred, the coefficients of ITU-R BT.601.
constexpr uint8_t kDefaultSubsampling = 2;
constexpr uint32_t kCentredPositioning = 1;
// The JPEG colour and tables modes are pseudo-tags that no directory holds: their defaults, raw
// colour and both the quantisation and the Huffman tables in the JPEG tables.
constexpr uint32_t kJpegColorModeRaw = 0;
constexpr uint32_t kJpegTablesQuantAndHuffman = 3;

// The values of the Compression tag and the record's kinds they map to.
constexpr struct {
  uint32_t value;
  TCompressionType kind;
} kCompressionKinds[] = {
    {1, ctNone},             // none
    {2, ctFaxRLE},           // CCITT modified Huffman run-length
    {3, ctFaxCCITT3},        // CCITT group 3 fax
    {4, ctFaxCCITT4},        // CCITT group 4 fax
    {5, ctLZW},              // LZW
    {6, ctOJPEG},            // old-style JPEG
    {7, ctJPEG},             // JPEG
    {8, ctLZ77},             // deflate
    {32946, ctLZ77},         // deflate, as first registered
    {32947, ctDCS},          // Kodak DCS
    {34661, ctJBIG},         // JBIG
    {32766, ctNext},         // NeXT 2-bit run-length
    {32771, ctFaxRLEW},      // modified Huffman run-length, word-aligned
    {32773, ctPackedBits},   // PackBits
    {32809, ctThunderscan},  // ThunderScan
    {32895, ctIT8CTPAD},     // IT8 CT with padding
    {32896, ctIT8LW},        // IT8 line work
    {32897, ctIT8MP},        // IT8 monochrome picture
    {32898, ctIT8BL},        // IT8 binary line art
    {32908, ctPixarFilm},    // Pixar companded 10-bit log
    {32909, ctPixarLog},     // Pixar companded 11-bit log
};

TCompressionType CompressionKind(uint32_t value) {
  for (const auto& c : kCompressionKinds)
    if (c.value == value) return c.kind;
  return ctUnknown;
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
    TByteWriter field;
    field.U32LE(e.Offset);
    data = field.Take();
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
        v = bigEndian ? LoadF32BE(p) : LoadF32LE(p);
        break;
      case tDOUBLE:
        v = bigEndian ? LoadF64BE(p) : LoadF64LE(p);
        break;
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
  const bool ii = h[0] == kLittleEndianMark && h[1] == kLittleEndianMark;
  const bool mm = h[0] == kBigEndianMark && h[1] == kBigEndianMark;
  return (ii || mm) && LoadU16(h + 2, mm) == kTiffVersion && int64_t(LoadU32(h + 4, mm)) < left;
}

void TTIFFReader::ClearImage() {
  imageProperties_ = TImageProperties();
  directory_.clear();
  yCbCrPositioning_ = kCentredPositioning;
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
  if (h[0] == kLittleEndianMark && h[1] == kLittleEndianMark)
    bigEndian = false;
  else if (h[0] == kBigEndianMark && h[1] == kBigEndianMark)
    bigEndian = true;
  else
    return false;
  if (bigEndian) p.Options |= ioBigEndian;
  p.Version = LoadU16(h + 2, bigEndian);
  p.FirstIFD = LoadU32(h + 4, bigEndian);
  if (p.Version != kTiffVersion) return false;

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
      // Each element in the file's byte order, placed little-endian from the lowest byte up.
      uint8_t field[4] = {};
      for (uint32_t i = 0; i < d.DataLength; ++i) {
        const uint8_t* v = e + 8 + i * uint32_t(size);
        uint8_t* to = field + i * uint32_t(size);
        if (size == 1)
          *to = *v;
        else if (size == 2)
          StoreU16LE(to, LoadU16BE(v));
        else
          StoreU32LE(to, LoadU32BE(v));
      }
      d.Offset = LoadU32LE(field);
    } else {
      d.Offset = LoadU32(e + 8, bigEndian);
    }
  }
  std::sort(directory_.begin(), directory_.end(),
            [](const TIFDEntry& a, const TIFDEntry& b) { return a.Tag < b.Tag; });

  p.Width = GetValue(kImageWidth, 0);
  p.Height = GetValue(kImageLength, 0);
  if (p.Width == 0 || p.Height == 0) return false;
  p.RowsPerStrip = GetU32List(stream, kRowsPerStrip);
  if (p.RowsPerStrip.empty() || p.RowsPerStrip[0] == kWholeImageStrip) p.RowsPerStrip = {p.Height};
  p.SamplesPerPixel = uint8_t(std::min<uint32_t>(GetValue(kSamplesPerPixel, 1), 255));
  const std::vector<uint32_t> bits = GetU32List(stream, kBitsPerSample);
  p.BitsPerSample = uint8_t(bits.empty() ? 1 : std::min<uint32_t>(bits[0], 255));
  p.TileWidth = GetValue(kTileWidth, 0);
  p.TileLength = GetValue(kTileLength, 0);
  if (p.TileWidth > 0 && p.TileLength > 0) p.Options |= ioTiled;
  const uint32_t photometric = GetValue(kPhotometricInterpretation, kMinIsWhite);
  const std::vector<uint32_t> extra = GetU32List(stream, kExtraSamples);
  p.HasAlpha = !extra.empty() && std::all_of(extra.begin(), extra.end(),
                                             [](uint32_t v) { return v <= kUnassociatedAlpha; });
  p.BitsPerPixel = uint8_t(std::min(int(p.BitsPerSample) * p.SamplesPerPixel, 255));
  p.Compression = CompressionKind(GetValue(kCompression, 0));
  switch (photometric) {
    case kMinIsWhite:
      p.ColorScheme = csG;
      p.Options |= ioMinIsWhite;
      break;
    case kMinIsBlack:
      p.ColorScheme = csG;
      break;
    case kRGB:
      p.ColorScheme = p.SamplesPerPixel < 4 ? csRGB : csRGBA;
      break;
    case kPalette:
      p.ColorScheme = csIndexed;
      break;
    case kSeparated:
      p.ColorScheme = csCMYK;
      break;
    case kYCbCr: {
      p.ColorScheme = csYCbCr;
      p.YCbCrSubSampling = GetByteList(stream, kYCbCrSubSampling);
      if (p.YCbCrSubSampling.size() < 2)
        p.YCbCrSubSampling = {kDefaultSubsampling, kDefaultSubsampling};
      p.YCbCrSubSampling.resize(2);
      yCbCrPositioning_ = GetValue(kYCbCrPositioning, kCentredPositioning);
      const std::vector<float> c = GetFloatList(stream, kYCbCrCoefficients);
      if (c.size() >= 3) yCbCrCoefficients_ = {c[0], c[1], c[2]};
      break;
    }
    case kCIELab:
      p.ColorScheme = csCIELab;
      break;
    case kTransparencyMask:
    default:
      p.ColorScheme = csUnknown;
  }
  p.JPEGColorMode = kJpegColorModeRaw;
  p.JPEGTablesMode = kJpegTablesQuantAndHuffman;
  p.PlanarConfig = GetValue(kPlanarConfiguration, 0);
  p.XResolution = GetFloatValue(stream, kXResolution, 0);
  p.YResolution = GetFloatValue(stream, kYResolution, 0);
  if (GetValue(kResolutionUnit, kResolutionInch) == kResolutionCentimetre) {
    p.XResolution *= kCentimetresPerInch;
    p.YResolution *= kCentimetresPerInch;
  }
  p.Predictor = GetValue(kPredictor, 0);
  if (GetValue(kFillOrder, kFillOrderHighestBitFirst) == kFillOrderLowestBitFirst)
    p.Options |= ioReversed;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

struct TTIFFReader::TLayout {
  uint32_t width = 0, height = 0;
  TCompressionType kind = ctNone;
  unsigned bitsPerSample = 0, samplesPerPixel = 0;
  bool bigEndian = false;
  bool reversed = false;  // bits of each byte from the lowest
  bool planar = false;    // one plane a sample (of more than one)
  unsigned planes = 1;
  bool jpeg = false, indexed = false, grey = false;
  // JPEG strips decode to one sample a pixel for grey and three otherwise.
  unsigned jpegComponents = 0;
  // YCbCr in units of subH x subV luma samples and one Cb and Cr (1 x 1 when not subsampled).
  bool subsampled = false;
  unsigned subH = 1, subV = 1;
  uint32_t predictor = kNoPredictor;
  TColorScheme source = csUnknown;  // what the decoded samples are
  bool alpha = false;               // the pixels keep an alpha channel
  uint8_t targetBits = 8;           // bits of a grey or indexed pixel
  uint32_t rowsPerStrip = 0, stripsPerPlane = 0;
  // Bytes of one decoded row of one plane (of a row of subsampling units when subsampled).
  uint64_t rowBytes = 0;

  TPixelFormat PixelFormat() const {
    if (grey || indexed) return targetBits == 1 ? pf1bit : targetBits == 4 ? pf4bit : pf8bit;
    return alpha ? pf32bit : pf24bit;
  }
};

TTIFFReader::TLayout TTIFFReader::ChooseLayout() const {
  const TImageProperties& p = imageProperties_;
  TLayout l;
  if (p.Options & ioTiled) NotSupported("Tiled images are", kTiff);
  l.width = p.Width;
  l.height = p.Height;
  if (uint64_t(l.width) * l.height > kMaxImagePixels)
    NotSupported("Images of more than " + std::to_string(kMaxImagePixels) + " pixels are", kTiff);
  l.kind = TCompressionType(p.Compression);
  switch (l.kind) {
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
      NotSupported(std::string("The compression scheme is ") + CompressionName(l.kind), kTiff);
  }
  const unsigned bps = l.bitsPerSample = p.BitsPerSample;
  const unsigned spp = l.samplesPerPixel = p.SamplesPerPixel;
  if (!(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16) || spp == 0)
    NotSupported(std::to_string(bps) + " bits per sample are", kTiff);
  const bool fax = l.kind == ctFaxCCITT3 || l.kind == ctFaxRLE || l.kind == ctFaxRLEW;
  if ((fax && (bps != 1 || spp != 1)) || (l.kind == ctThunderscan && (bps != 4 || spp != 1)) ||
      (l.kind == ctJPEG && bps != 8))
    NotSupported(std::to_string(bps) + "-bit samples with " + CompressionName(l.kind) + " are",
                 kTiff);
  if (p.ColorScheme == csUnknown)
    NotSupported("Photometric interpretation " +
                     std::to_string(GetValue(kPhotometricInterpretation, kMinIsWhite)) + " is",
                 kTiff);
  l.bigEndian = p.Options & ioBigEndian;
  l.reversed = p.Options & ioReversed;
  l.planar = p.PlanarConfig == kPlanarSeparate && spp > 1;
  l.planes = l.planar ? spp : 1;
  l.jpeg = l.kind == ctJPEG;
  l.indexed = p.ColorScheme == csIndexed;
  l.grey = p.ColorScheme == csG;
  // A sample count that differs from what JPEG strips decode to would size the rows unlike the
  // samples read from them.
  l.jpegComponents = l.grey ? 1 : 3;
  if (l.jpeg && spp != l.jpegComponents)
    NotSupported(std::to_string(spp) + " samples per pixel with JPEG are", kTiff);
  l.subsampled = p.ColorScheme == csYCbCr && !l.jpeg &&
                 (p.YCbCrSubSampling[0] != 1 || p.YCbCrSubSampling[1] != 1);
  if ((l.planar && (l.jpeg || l.subsampled)) || (l.indexed && spp != 1))
    NotSupported(std::to_string(spp) + " samples per pixel in this layout are", kTiff);
  l.predictor = l.kind == ctLZ77 ? p.Predictor : kNoPredictor;
  if (l.predictor > kHorizontalDifferencing)
    NotSupported("The predictor " + std::to_string(l.predictor) + " is", kTiff);
  if (l.predictor == kHorizontalDifferencing && bps != 8 && bps != 16)
    NotSupported("Horizontal differencing of " + std::to_string(bps) + "-bit samples is", kTiff);
  if (l.subsampled) {
    l.subH = p.YCbCrSubSampling[0];
    l.subV = p.YCbCrSubSampling[1];
  }
  if (l.subsampled && (bps != 8 || spp != 3))
    NotSupported("Subsampled YCbCr with " + std::to_string(bps) + "-bit samples is", kTiff);

  l.source = p.ColorScheme;
  if (l.grey && spp >= 2) l.source = csGA;
  if (l.jpeg && p.ColorScheme == csYCbCr) l.source = csRGB;  // libjpeg turns it to RGB
  l.alpha = p.HasAlpha && (l.source == csRGBA || l.source == csGA) && !l.grey;
  if (l.grey || l.indexed) l.targetBits = bps == 1 ? 1 : bps <= 4 ? 4 : 8;
  return l;
}

void TTIFFReader::SetUpColorManager(const TLayout& l) {
  TColorManager& cm = ColorManager();
  try {
    cm.SourceOptions = l.bigEndian ? coNeedByteSwap : 0;
    if (l.source == csCIELab) cm.SourceOptions |= coLabByteRange;
    cm.TargetOptions = 0;
    cm.SetSourceBitsPerSample(uint8_t(l.bitsPerSample));
    cm.SetSourceSamplesPerPixel(uint8_t(l.samplesPerPixel));
    cm.SetSourceColorScheme(l.source);
    if (l.subsampled || (imageProperties_.ColorScheme == csYCbCr && !l.jpeg)) {
      std::vector<float> coefficients(yCbCrCoefficients_.begin(), yCbCrCoefficients_.end());
      cm.SetYCbCrParameters(coefficients, uint8_t(l.subH), uint8_t(l.subV));
    }
    if (l.grey || l.indexed) {
      cm.SetTargetColorScheme(l.indexed ? csIndexed : csG);
      cm.SetTargetSamplesPerPixel(1);
      cm.SetTargetBitsPerSample(l.targetBits);
    } else {
      cm.SetTargetColorScheme(l.alpha ? csBGRA : csBGR);
      cm.SetTargetSamplesPerPixel(l.alpha ? 4 : 3);
      cm.SetTargetBitsPerSample(8);
    }
    // A trial pixel: a layout the manager has no converter for is refused here, before the
    // pixels change.
    uint64_t in[8] = {}, out[8] = {};
    std::vector<const void*> planes(l.planes, in);
    cm.ConvertRow(planes, out, 1);
  } catch (const EColorConversionError& e) {
    NotSupported(std::string("This colour format (") + e.what() + ") is", kTiff);
  }
}

void TTIFFReader::SizeStrips(TLayout& l) const {
  l.rowsPerStrip = std::min(std::max<uint32_t>(imageProperties_.RowsPerStrip[0], 1), l.height);
  l.stripsPerPlane = uint32_t((uint64_t(l.height) + l.rowsPerStrip - 1) / l.rowsPerStrip);
  l.rowBytes =
      l.jpeg ? uint64_t(l.width) * l.jpegComponents
      : l.subsampled
          ? (uint64_t(l.width) + l.subH - 1) / l.subH * (l.subH * l.subV + 2)
          : (uint64_t(l.width) * l.bitsPerSample * (l.planar ? 1 : l.samplesPerPixel) + 7) / 8;
}

HPALETTE TTIFFReader::MakePalette(TStream& stream, const TLayout& l) const {
  const unsigned bps = l.bitsPerSample;
  if (l.indexed) {
    if (bps > 8) NotSupported("Palettes of " + std::to_string(bps) + "-bit indexes are", kTiff);
    // Red, green and blue of every entry in turn, 16 bits each; their high bytes are kept.
    const std::vector<uint32_t> map = GetU32List(stream, kColorMap);
    const size_t n = size_t(1) << bps;
    if (map.size() < 3 * n) BadPalette(kTiff);
    auto table = std::make_shared<TLogPalette>();
    for (size_t i = 0; i < n; ++i)
      table->Entries.push_back(
          {uint8_t(map[i] >> 8), uint8_t(map[n + i] >> 8), uint8_t(map[2 * n + i] >> 8), 0});
    return table;
  }
  if (l.grey) {
    // A sample of 0 is black, or white in a min-is-white picture. Fax rows hold their white runs
    // as 0 bits, so that they show as the photometric value says.
    return GreyPalette(1 << std::min(bps, 8u), imageProperties_.Options & ioMinIsWhite);
  }
  return nullptr;
}

TTIFFReader::TStripTable TTIFFReader::ReadStripTable(TStream& stream, const TLayout& l) const {
  TStripTable t;
  t.Offsets = GetU32List(stream, kStripOffsets);
  t.Counts = GetU32List(stream, kStripByteCounts);
  // Uncompressed strips without their byte counts have the sizes their rows give, as for a
  // count of 0.
  if (t.Counts.empty() && l.kind == ctNone) t.Counts.assign(t.Offsets.size(), 0);
  if (t.Offsets.empty() || t.Offsets.size() != t.Counts.size()) ReadError(kTiff);
  // Every strip the image needs lies in the stream, or the pixels stay as they were.
  const uint64_t size = Data(stream).Size();
  for (uint64_t i = 0; i < uint64_t(l.stripsPerPlane) * l.planes; ++i) {
    if (i >= t.Offsets.size()) ReadError(kTiff);
    const uint64_t bytes = l.kind == ctNone && t.Counts[i] == 0 ? 0 : t.Counts[i];
    if (t.Offsets[i] > size || bytes > size - t.Offsets[i]) ReadError(kTiff);
  }
  return t;
}

std::unique_ptr<TDecoder> TTIFFReader::MakeDecoder(TStream& stream, const TLayout& l) const {
  switch (l.kind) {
    case ctPackedBits:
      return std::make_unique<TPackbitsRLEDecoder>();
    case ctLZ77:
      return std::make_unique<TLZ77Decoder>();
    case ctThunderscan:
      return std::make_unique<TThunderDecoder>(l.width);
    case ctJPEG: {
      size_t i;
      std::string tables;
      if (FindTag(kJPEGTables, i)) {
        const TIFDEntry& e = directory_[i];
        tables = e.DataLength <= 4 ? std::string() : Data(stream).BytesAt(e.Offset, e.DataLength);
      }
      return std::make_unique<TTIFFJPEGDecoder>(std::move(tables),
                                                imageProperties_.ColorScheme == csYCbCr);
    }
    case ctFaxCCITT3:
    case ctFaxRLE:
    case ctFaxRLEW: {
      const auto faxKind = l.kind == ctFaxCCITT3 ? TCCITTDecoder::fkGroup3
                           : l.kind == ctFaxRLE  ? TCCITTDecoder::fkRLE
                                                 : TCCITTDecoder::fkRLEW;
      // White runs come out as 0 bits whatever the photometric value: the grey palette shows
      // them as the picture's photometric value says.
      return std::make_unique<TCCITTDecoder>(faxKind, GetValue(kT4Options, 0), l.width);
    }
    default:
      return std::make_unique<TCopyDecoder>();
  }
}

void TTIFFReader::ReadStrip(TByteReader& strips, const TLayout& l, uint32_t offset, uint32_t count,
                            TDecoder& decoder, uint64_t expected, std::vector<uint8_t>& buffer,
                            std::vector<uint8_t>& raw) {
  // The LZ77 decoder writes every byte of the strip (zeros past its data); the others leave
  // what their data does not reach as it is, which must then read 0.
  if (l.kind == ctLZ77)
    buffer.resize(size_t(expected));
  else
    buffer.assign(size_t(expected), 0);
  uint64_t packed = count;
  strips.Seek(offset);
  if (l.kind == ctNone) {
    // Rows as they are, straight into the strip's buffer; an uncompressed strip's size is known.
    if (packed == 0) packed = expected;
    packed = std::min(packed, expected);
    strips.Read(buffer.data(), packed);
    if (l.reversed)
      for (uint64_t i = 0; i < packed; ++i) buffer[i] = ReverseBits(buffer[i]);
    return;
  }
  strips.Require(packed);
  raw.resize(size_t(packed));
  strips.Read(raw.data(), packed);
  if (l.reversed)
    for (uint8_t& c : raw) c = ReverseBits(c);
  const uint8_t* src = raw.data();
  uint8_t* dst = buffer.data();
  try {
    decoder.DecodeInit();
    decoder.Decode(src, dst, int64_t(raw.size()), int64_t(expected));
    decoder.DecodeEnd();
  } catch (const EGraphicCompression&) {
    Invalid(kTiff);
  }
}

void TTIFFReader::UndoPredictor(const TLayout& l, uint32_t rows, std::vector<uint8_t>& buffer) {
  if (l.predictor != kHorizontalDifferencing) return;
  if (l.subsampled) {
    // Subsampled strips hold rows of units, not of pixels. Writers difference them as libtiff
    // does: in pieces of a unit row divided by the vertical subsampling, three samples apart.
    // The pieces tile the strip's buffer, and none runs past it; a piece shorter than three
    // samples holds no difference.
    const uint64_t piece = std::max<uint64_t>(l.rowBytes / l.subV, 1);
    for (uint64_t at = 0; at < buffer.size(); at += piece) {
      const uint64_t n = std::min(piece, buffer.size() - at);
      if (n > 3) PngUndoSubInPlace(buffer.data() + at, size_t(n), 3);
    }
    return;
  }
  // Sample by sample of the same channel.
  const unsigned stride = l.planar ? 1 : l.samplesPerPixel;
  const uint64_t samples = uint64_t(l.width) * stride;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* line = buffer.data() + r * l.rowBytes;
    if (l.bitsPerSample == 8) {
      // The sums of PNG's Sub filter, a pixel at a time.
      PngUndoSubInPlace(line, size_t(samples), stride);
    } else {
      for (uint64_t i = stride; i < samples; ++i) {
        uint8_t* s = line + 2 * i;
        const uint8_t* before = s - 2 * stride;
        StoreU16(s, uint16_t(LoadU16(s, l.bigEndian) + LoadU16(before, l.bigEndian)), l.bigEndian);
      }
    }
  }
}

void TTIFFReader::ExpandSubsampled(const TLayout& l, uint32_t rows,
                                   const std::vector<uint8_t>& units,
                                   std::vector<uint8_t>& expanded) {
  const uint64_t lineBytes = uint64_t(l.width) * 3;
  const uint64_t unitRows = (rows + l.subV - 1) / l.subV;
  expanded.assign(size_t(lineBytes * rows), 0);
  const uint64_t unitsPerRow = (uint64_t(l.width) + l.subH - 1) / l.subH;
  const uint64_t unitSize = l.subH * l.subV + 2;
  for (uint64_t ur = 0; ur < unitRows; ++ur)
    for (uint64_t u = 0; u < unitsPerRow; ++u) {
      const uint8_t* unit = units.data() + (ur * unitsPerRow + u) * unitSize;
      const uint8_t cb = unit[l.subH * l.subV], cr = unit[l.subH * l.subV + 1];
      for (unsigned j = 0; j < l.subV; ++j)
        for (unsigned i = 0; i < l.subH; ++i) {
          const uint64_t y = ur * l.subV + j, x = u * l.subH + i;
          if (y >= rows || x >= l.width) continue;
          uint8_t* px = expanded.data() + y * lineBytes + x * 3;
          px[0] = unit[j * l.subH + i];
          px[1] = cb;
          px[2] = cr;
        }
    }
}

void TTIFFReader::DecodeStrips(TStream& stream, const TLayout& l, const TStripTable& table,
                               TDecoder& decoder, TPixelBuffer& pixels) {
  TByteReader strips = Data(stream);
  TColorManager& cm = ColorManager();
  const uint32_t w = l.width, h = l.height;
  Progress(psStarting, 0, kProgressText);
  std::vector<std::vector<uint8_t>> buffers(l.planes);
  std::vector<uint8_t> expanded, raw;
  std::vector<const void*> sources(l.planes);
  uint32_t row = 0;
  uint8_t lastPercent = 0;
  for (uint32_t strip = 0; row < h; ++strip) {
    const uint32_t rows = std::min(l.rowsPerStrip, h - row);
    const uint64_t unitRows = (rows + l.subV - 1) / l.subV;
    const uint64_t expected = l.rowBytes * unitRows;
    for (unsigned plane = 0; plane < l.planes; ++plane) {
      const uint64_t index = uint64_t(plane) * l.stripsPerPlane + strip;
      if (index >= table.Offsets.size()) ReadError(kTiff);
      ReadStrip(strips, l, table.Offsets[index], table.Counts[index], decoder, expected,
                buffers[plane], raw);
      if (l.jpeg) {
        const int components = static_cast<TTIFFJPEGDecoder&>(decoder).OutputComponents();
        if (components != 0 && unsigned(components) != l.jpegComponents) Invalid(kTiff);
      }
      UndoPredictor(l, rows, buffers[plane]);
    }
    // Subsampled units to whole pixels of Y, Cb, Cr.
    const uint8_t* rowsStart = buffers[0].data();
    uint64_t lineBytes = l.rowBytes;
    if (l.subsampled) {
      ExpandSubsampled(l, rows, buffers[0], expanded);
      rowsStart = expanded.data();
      lineBytes = uint64_t(w) * 3;
    }
    // The colours, row by row.
    for (uint32_t r = 0; r < rows; ++r, ++row) {
      for (unsigned plane = 0; plane < l.planes; ++plane)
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

void TTIFFReader::Decode(TStream& stream, TPixelBuffer& pixels) {
  if (!ReadDirectory(stream, 0)) Invalid(kTiff);
  TLayout layout = ChooseLayout();
  SetUpColorManager(layout);
  SizeStrips(layout);
  HPALETTE palette = MakePalette(stream, layout);
  const TStripTable table = ReadStripTable(stream, layout);
  const std::unique_ptr<TDecoder> decoder = MakeDecoder(stream, layout);
  // Nothing is refused from here on before the pixels change.
  pixels.Recycle(int(layout.width), int(layout.height), layout.PixelFormat());
  pixels.SetPalette(std::move(palette));
  DecodeStrips(stream, layout, table, *decoder, pixels);
}

// ---------------------------------------------------------------------------------------------
// EPS

namespace {

constexpr uint32_t kEpsMagic = 0xC6D3D0C5u;
// Where the header holds the TIFF preview's offset and length.
constexpr size_t kEpsPreviewOffsetAt = 20;
constexpr size_t kEpsPreviewLengthAt = 24;

}  // namespace

bool TEPSReader::CanLoad(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  const std::string head = Peek(stream, kEpsHeaderSize);
  if (left <= kEpsHeaderSize || head.size() != kEpsHeaderSize) return false;
  const uint8_t* h = Bytes(head);
  // The preview may begin right after the header, as decoding allows.
  return LoadU32LE(h) == kEpsMagic && LoadU32LE(h + kEpsPreviewOffsetAt) >= kEpsHeaderSize &&
         LoadU32LE(h + kEpsPreviewLengthAt) > 0;
}

bool TEPSReader::ReadImageProperties(TStream& stream, uint32_t index) {
  ClearImage();
  const int64_t start = stream.Position();
  const std::string head = Peek(stream, kEpsHeaderSize);
  if (head.size() != kEpsHeaderSize) return false;
  const uint8_t* h = Bytes(head);
  const uint32_t offset = LoadU32LE(h + kEpsPreviewOffsetAt);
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
  const uint32_t offset = LoadU32LE(h + kEpsPreviewOffsetAt);
  // The preview lies after the header; an offset into the header would read it again.
  if (offset < kEpsHeaderSize) Invalid(kEps);
  in.Skip(offset - kEpsHeaderSize);
  TTIFFReader::Decode(in.HandOver(), pixels);
}

}  // namespace kv::imaging
