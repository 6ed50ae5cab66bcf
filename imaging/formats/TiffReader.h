// The TIFF reader and the EPS reader, which reads the TIFF preview of an encapsulated PostScript
// file. TIFF files of either byte order, in strips: uncompressed, PackBits, fax (group 3 in
// one and two dimensions, modified Huffman and its word-aligned form), deflate (with horizontal
// differencing), JPEG and ThunderScan; 1 to 16 bits a sample, planar or interleaved, palette,
// grey, RGB(A), CMYK, CIE L*a*b* and YCbCr (subsampled too). Tiles, LZW and the other
// compressions are refused, and so are pictures of more than kMaxImagePixels pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/Decoders.h"
#include "imaging/formats/ImageReader.h"
#include "platform/ByteReader.h"

namespace kv::imaging {

class TTIFFReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "TIF/TIFF";

  // The tags the reader reads, by their TIFF 6.0 names; the others are passed over.
  enum TTag : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometricInterpretation = 262,
    kFillOrder = 266,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kXResolution = 282,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kT4Options = 292,  // the group 3 fax options
    kResolutionUnit = 296,
    kPredictor = 317,
    kColorMap = 320,
    kTileWidth = 322,
    kTileLength = 323,
    kExtraSamples = 338,
    kJPEGTables = 347,
    kYCbCrCoefficients = 529,
    kYCbCrSubSampling = 530,
    kYCbCrPositioning = 531,
  };

  // One directory entry, in host byte order. A value of at most 4 bytes sits in Offset, its
  // elements from the lowest byte up; a longer one lies at Offset from the TIFF data's start.
  struct TIFDEntry {
    uint16_t Tag = 0;
    uint16_t DataType = 0;
    uint32_t DataLength = 0;  // the count of elements
    uint32_t Offset = 0;
  };

  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  // The TIFF data starts at the stream's position, where the stream is left on every path. A
  // file that is no TIFF, has no image `index`, or whose values lie beyond the stream gives
  // false.
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;

  // The directory of the image last read, sorted by tag.
  const std::vector<TIFDEntry>& Directory() const { return directory_; }
  bool FindTag(uint16_t tag, size_t& index) const;
  // A single BYTE, SHORT or LONG value; the value field as it is when the count is not 1; else
  // the default.
  uint32_t GetValue(uint16_t tag, uint32_t defaultValue) const;
  uint32_t GetValue(uint16_t tag, uint32_t defaultValue, uint32_t& count) const;
  // A single number of any numeric kind (rationals divided out).
  float GetFloatValue(TStream& stream, uint16_t tag, float defaultValue) const;
  // Every element of the entry (empty when the tag is absent). A value beyond the stream raises
  // the stream read error.
  std::vector<uint8_t> GetByteList(TStream& stream, uint16_t tag) const;
  std::vector<uint32_t> GetU32List(TStream& stream, uint16_t tag) const;
  std::vector<float> GetFloatList(TStream& stream, uint16_t tag) const;

  uint32_t YCbCrPositioning() const { return yCbCrPositioning_; }
  const std::vector<float>& YCbCrCoefficients() const { return yCbCrCoefficients_; }

 protected:
  // Empties the properties record and the directory.
  void ClearImage();

 private:
  // How the image's strips are laid out and what their rows convert from and to.
  struct TLayout;
  // Where the strips lie in the TIFF data, and their byte counts.
  struct TStripTable {
    std::vector<uint32_t> Offsets, Counts;
  };

  // The steps of decoding, in their order. Those before DecodeStrips refuse, with the format's
  // error, what they cannot go on with, and leave the pixels as they are.
  // The properties of image `index` from the stream's position (the base of every file offset):
  // false for a file that is no TIFF or has no such image; a value beyond the stream raises the
  // stream read error. The stream's position is left anywhere.
  bool ReadDirectory(TStream& stream, uint32_t index);
  // The layout the properties describe; a layout the reader does not decode is refused.
  TLayout ChooseLayout() const;
  // The colour manager from the file's samples to the pixels' rows; it refuses the samples it
  // has no converter for (subsampling factors among them).
  void SetUpColorManager(const TLayout& layout);
  // The strips' rows and the bytes of their decoded rows, from a layout the colour manager took.
  void SizeStrips(TLayout& layout) const;
  // The palette of indexed and grey pictures (none for the others).
  HPALETTE MakePalette(TStream& stream, const TLayout& layout) const;
  // The strips the picture needs, each of which lies in the stream.
  TStripTable ReadStripTable(TStream& stream, const TLayout& layout) const;
  std::unique_ptr<TDecoder> MakeDecoder(TStream& stream, const TLayout& layout) const;
  // The strips, read, decompressed, their predictor undone and converted row by row.
  void DecodeStrips(TStream& stream, const TLayout& layout, const TStripTable& table,
                    TDecoder& decoder, TPixelBuffer& pixels);
  // One plane of one strip into buffer, `expected` bytes (its rows, or units of rows): read
  // from `offset` of the TIFF data, its bits put in order and decompressed. raw is scratch.
  static void ReadStrip(TByteReader& strips, const TLayout& layout, uint32_t offset, uint32_t count,
                        TDecoder& decoder, uint64_t expected, std::vector<uint8_t>& buffer,
                        std::vector<uint8_t>& raw);
  // Horizontal differencing undone in a decoded strip of `rows` rows.
  static void UndoPredictor(const TLayout& layout, uint32_t rows, std::vector<uint8_t>& buffer);
  // A strip of subsampled YCbCr units to `rows` rows of whole Y, Cb, Cr pixels.
  static void ExpandSubsampled(const TLayout& layout, uint32_t rows,
                               const std::vector<uint8_t>& units, std::vector<uint8_t>& expanded);

  template <class T>
  std::vector<T> ReadList(TStream& stream, uint16_t tag) const;
  // The TIFF data: the stream from where the properties were read (the base of every file
  // offset) to its end. A read past it raises the stream read error.
  TByteReader Data(TStream& stream) const;

  int64_t base_ = 0;
  std::vector<TIFDEntry> directory_;
  uint32_t yCbCrPositioning_ = 1;
  std::vector<float> yCbCrCoefficients_{0.299f, 0.587f, 0.114f};
};

class TEPSReader : public TTIFFReader {
 public:
  static constexpr const char* kFormatName = "EPS";
  bool CanLoad(TStream& stream) override;
  using TImageReader::CanLoad;
  // The properties of the TIFF preview, the EPS header being at the stream's position, where
  // the stream is left on every path. A file without the EPS header or its preview gives false.
  bool ReadImageProperties(TStream& stream, uint32_t index) override;
  void Decode(TStream& stream, TPixelBuffer& pixels) override;
};

}  // namespace kv::imaging
