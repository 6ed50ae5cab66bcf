// The TIFF reader and the EPS reader, which reads the TIFF preview of an encapsulated PostScript
// file. TIFF files of either byte order, in strips: uncompressed, PackBits, fax (group 3
// one-dimensional, modified Huffman and its word-aligned form), deflate (with horizontal
// differencing), JPEG and ThunderScan; 1 to 16 bits a sample, planar or interleaved, palette,
// grey, RGB(A), CMYK, CIE L*a*b* and YCbCr (subsampled too). Tiles, LZW and the other
// compressions are refused, and so are pictures of more than kMaxImagePixels pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/ImageReader.h"
#include "platform/ByteReader.h"

namespace kv::imaging {

class TTIFFReader : public TImageReader {
 public:
  static constexpr const char* kFormatName = "TIF/TIFF";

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
  // The properties of image `index` from the stream's position (the base of every file offset):
  // false for a file that is no TIFF or has no such image; a value beyond the stream raises the
  // stream read error. The stream's position is left anywhere.
  bool ReadDirectory(TStream& stream, uint32_t index);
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
